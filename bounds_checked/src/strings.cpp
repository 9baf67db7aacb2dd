// Interim string functions; replaced by the full implementation.
#include <cstring>

#include "bounds_checked.h"

extern "C" __attribute__((visibility("default"))) int strcpy_s(char* strDest, size_t destMax, const char* strSrc) {
    if (destMax == 0 || destMax > SEC_BYTE_MAX) return ERANGE;
    if (strDest == nullptr) return EINVAL;
    if (strSrc == nullptr) {
        strDest[0] = '\0';
        return EINVAL_CLEARED;
    }
    size_t len = strnlen(strSrc, destMax);
    if (len >= destMax) {
        strDest[0] = '\0';
        return ERANGE_CLEARED;
    }
    memmove(strDest, strSrc, len + 1);
    return EOK;
}
