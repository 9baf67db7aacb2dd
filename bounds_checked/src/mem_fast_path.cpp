// The fast-path entries: the same results as memcpy_s / memset_s, but small ordinary requests are carried out
// inline, sparing the library call that dominates a copy of a few bytes.
#include <cstring>

#include "bounds_checked.h"
#include "mem_checks.h"
#include "small_copy.h"

namespace otp {
namespace {

// Both return EOK; a small request ends in its table function (a jump, not a call).
inline int CopyOrdinary(void* dest, const void* src, size_t count) {
    if (count <= kPerCountCopyMax) {
        return CopyPerCount(static_cast<unsigned char*>(dest), static_cast<const unsigned char*>(src), count);
    }
    memcpy(dest, src, count);
    return EOK;
}

// The inline counts are tested first, in one comparison, so that a fill that goes to memset runs straight
// through to the call.
inline int FillOrdinary(void* dest, int c, size_t count) {
    if (CountFromOneTo(count, kPerCountFillMax)) {
        return FillPerCount(static_cast<unsigned char*>(dest), c, count);
    }
    if (__builtin_expect(count != 0, 1)) {
        memset(dest, c, count);
    }
    return EOK;
}

// The ...OptTc entries trust any capacity the caller gives; only the classification of a failed request applies
// the limit.
inline bool IsOrdinaryCopyAnySize(const void* dest, size_t destSize, const void* src, size_t count) {
    return dest != nullptr && src != nullptr && count <= destSize && RangesApart(dest, src, count);
}

inline bool IsOrdinaryFillAnySize(const void* dest, size_t destSize, size_t count) {
    return dest != nullptr && count <= destSize;
}

}  // namespace
}  // namespace otp

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memcpy_sOptAsm(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryCopy(dest, destSize, src, count), 1)) {
        return otp::CopyOrdinary(dest, src, count);
    }
    return otp::ClassifyCopy(dest, destSize, src, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memcpy_sOptTc(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryCopyAnySize(dest, destSize, src, count), 1)) {
        return otp::CopyOrdinary(dest, src, count);
    }
    return otp::ClassifyCopy(dest, destSize, src, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memset_sOptAsm(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryFill(dest, destSize, count), 1)) {
        return otp::FillOrdinary(dest, c, count);
    }
    return otp::ClassifyFill(dest, destSize, c, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memset_sOptTc(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryFillAnySize(dest, destSize, count), 1)) {
        return otp::FillOrdinary(dest, c, count);
    }
    return otp::ClassifyFill(dest, destSize, c, count);
}
