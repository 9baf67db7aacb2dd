// A size copied from the wrong buffer: 16 for an 8-byte array.
// reject: all
#include "bounds_checked.h"

int Copy(const char* src) {
    char dst[8];
    int r = memcpy_s(dst, 16, src, 12);
    return r + dst[0];
}
