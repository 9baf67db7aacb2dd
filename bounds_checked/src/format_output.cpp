// Interim formatted output over the platform's vsnprintf; replaced by the library's own engine.
#include <cstdio>

#include "bounds_checked.h"

extern "C" __attribute__((visibility("default"))) int snprintf_s(char* strDest, size_t destMax, size_t count,
                                                                 const char* format, ...) {
    if (strDest == nullptr || format == nullptr || destMax == 0 || destMax > SEC_BYTE_MAX) {
        if (strDest != nullptr && destMax > 0 && destMax <= SEC_BYTE_MAX)
            strDest[0] = '\0';
        return -1;
    }
    size_t limit = count < destMax ? count + 1 : destMax;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(strDest, limit, format, args);
    va_end(args);
    if (n < 0) {
        strDest[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) >= limit) {
        if (count < destMax)
            return -1;  // truncated to count characters
        strDest[0] = '\0';
        return -1;
    }
    return n;
}
