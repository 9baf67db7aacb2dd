// reject: all
#include "bounds_checked.h"

int Format(const char* text) {
    char dst[8];
    int r = sprintf_s(dst, 64, "%s", text);
    return r + dst[0];
}
