// reject: all
#include "bounds_checked.h"

int CopySome(const char* src) {
    char dst[8];
    int r = strncpy_s(dst, 9, src, 4);
    return r + dst[0];
}
