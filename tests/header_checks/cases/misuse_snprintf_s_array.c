// The destination's size is wrong even though the count would fit.
// reject: all
#include "bounds_checked.h"

int FormatSome(int value) {
    char dst[8];
    int r = snprintf_s(dst, 64, 7, "%d", value);
    return r + dst[0];
}
