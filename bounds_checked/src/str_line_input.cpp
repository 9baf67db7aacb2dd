// gets_s: one line of standard input, without its line ending.
#include <cstdio>

#include "bounds_checked.h"
#include "str_common.h"

extern "C" char* gets_s(char* dest, size_t destSize) {
    if (dest == nullptr || !otp::CapacityInRange<char>(destSize)) {
        return nullptr;
    }
    // destSize <= SEC_BYTE_MAX, which is INT_MAX: the conversion is exact.
    if (fgets(dest, static_cast<int>(destSize), stdin) == nullptr) {
        return nullptr;
    }
    size_t len = otp::BoundedLength(dest, destSize);
    while (len > 0 && (dest[len - 1] == '\r' || dest[len - 1] == '\n')) {
        dest[--len] = '\0';
    }
    return dest;
}
