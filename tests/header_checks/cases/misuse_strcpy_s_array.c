// reject: all
#include "bounds_checked.h"

int CopyText(void) {
    char dst[8];
    int r = strcpy_s(dst, 16, "0123456789");
    return r + dst[0];
}
