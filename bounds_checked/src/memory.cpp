// Interim memory functions: argument checks and results as the library contract fixes them, without the fast
// paths. Replaced by the full implementation.
#include <cstdint>
#include <cstring>

#include "bounds_checked.h"

namespace {
bool Overlaps(const void* a, size_t aLen, const void* b, size_t bLen) {
    auto pa = reinterpret_cast<uintptr_t>(a);
    auto pb = reinterpret_cast<uintptr_t>(b);
    return (pa < pb + bLen) && (pb < pa + aLen);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int memcpy_s(void* dest, size_t destSize, const void* src,
                                                               size_t count) {
    if (destSize == 0 || destSize > SEC_BYTE_MAX) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (src == nullptr) {
        memset(dest, 0, destSize);
        return EINVAL_CLEARED;
    }
    if (count > destSize) {
        memset(dest, 0, destSize);
        return ERANGE_CLEARED;
    }
    if (count == 0 || dest == src) return EOK;
    if (Overlaps(dest, count, src, count)) {
        memset(dest, 0, destSize);
        return EOVERLAP_CLEARED;
    }
    memcpy(dest, src, count);
    return EOK;
}

extern "C" __attribute__((visibility("default"))) int memmove_s(void* dest, size_t destSize, const void* src,
                                                                size_t count) {
    if (destSize == 0 || destSize > SEC_BYTE_MAX) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (src == nullptr) {
        memset(dest, 0, destSize);
        return EINVAL_CLEARED;
    }
    if (count > destSize) {
        memset(dest, 0, destSize);
        return ERANGE_CLEARED;
    }
    if (count != 0) memmove(dest, src, count);
    return EOK;
}

extern "C" __attribute__((visibility("default"))) int memset_s(void* dest, size_t destSize, int c, size_t count) {
    if (destSize == 0 || destSize > SEC_BYTE_MAX) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (count > destSize) {
        memset(dest, c, destSize);
        return ERANGE_CLEARED;
    }
    memset(dest, c, count);
    return EOK;
}
