// reject: all
#include "bounds_checked.h"

int Append(const char* src) {
    char dst[8] = "ab";
    int r = strcat_s(dst, 32, src);
    return r + dst[0];
}
