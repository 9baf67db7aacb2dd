// reject: all
#include <stdarg.h>

#include "bounds_checked.h"

int Engine(const char* format, va_list args) {
    char dst[8];
    int r = SecVsnprintfImpl(dst, 12, format, args);
    return r + dst[0];
}
