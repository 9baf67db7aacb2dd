// reject: all
#include <stdarg.h>

#include "bounds_checked.h"

int FormatList(const char* format, va_list args) {
    char dst[8];
    int r = vsnprintf_truncated_s(dst, 9, format, args);
    return r + dst[0];
}
