// reject: all
#include "bounds_checked.h"

int Move(const char* src) {
    char dst[8];
    int r = memmove_s(dst, sizeof(dst) + 1, src, 4);
    return r + dst[0];
}
