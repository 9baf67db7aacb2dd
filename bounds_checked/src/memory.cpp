// memcpy_s, memmove_s, memset_s, their wide twins and the version query. A valid call is decided by one combined
// test and goes straight to the C library; the ordered error classification runs only when that test fails.
#include <cstring>

#include "bounds_checked.h"
#include "mem_checks.h"

namespace otp {

int CheckCopyArgs(void* dest, size_t destSize, const void* src, size_t count) {
    if (destSize == 0 || destSize > kByteMax) {
        return ERANGE;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (src == nullptr) {
        memset(dest, 0, destSize);
        return EINVAL_CLEARED;
    }
    if (count > destSize) {
        memset(dest, 0, destSize);
        return ERANGE_CLEARED;
    }
    return EOK;
}

int ClassifyCopy(void* dest, size_t destSize, const void* src, size_t count) {
    int result = CheckCopyArgs(dest, destSize, src, count);
    if (result != EOK || count == 0 || dest == src) {
        return result;
    }
    if (!RangesApart(dest, src, count)) {
        memset(dest, 0, destSize);
        return EOVERLAP_CLEARED;
    }
    // A request that failed the ordinary test never gets here; should one, it is still served, not refused.
    memcpy(dest, src, count);
    return EOK;
}

int ClassifyFill(void* dest, size_t destSize, int c, size_t count) {
    if (destSize == 0 || destSize > kByteMax) {
        return ERANGE;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (count > destSize) {
        memset(dest, c, destSize);
        return ERANGE_CLEARED;
    }
    memset(dest, c, count);
    return EOK;
}

namespace {

int MoveChecked(void* dest, size_t destSize, const void* src, size_t count) {
    int result = CheckCopyArgs(dest, destSize, src, count);
    if (result != EOK || count == 0 || dest == src) {
        return result;
    }
    memmove(dest, src, count);
    return EOK;
}

int CopyChecked(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(IsOrdinaryCopy(dest, destSize, src, count), 1)) {
        memcpy(dest, src, count);
        return EOK;
    }
    return ClassifyCopy(dest, destSize, src, count);
}

// The wide entries check their own capacity limit and the fit, then hand the byte sizes to the narrow rules.
// Both products stay below SEC_BYTE_MAX because both counts are at most SEC_WCHAR_MAX here.
template <int (*ByteOp)(void*, size_t, const void*, size_t)>
int WideChecked(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    if (destSize == 0 || destSize > kWcharMax) {
        return ERANGE;
    }
    if (count > destSize) {
        if (dest == nullptr) {
            return ERANGE;
        }
        memset(dest, 0, destSize * sizeof(wchar_t));
        return ERANGE_CLEARED;
    }
    return ByteOp(dest, destSize * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

constexpr char kVersionText[] = "1.1.16";
constexpr unsigned short kVersionNumber = 0x0510;

}  // namespace
}  // namespace otp

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memcpy_s(void* dest, size_t destSize, const void* src, size_t count) {
    return otp::CopyChecked(dest, destSize, src, count);
}

extern "C" __attribute__((visibility("default"))) int memmove_s(void* dest, size_t destSize, const void* src,
                                                                size_t count) {
    return otp::MoveChecked(dest, destSize, src, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memset_s(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryFill(dest, destSize, count), 1)) {
        memset(dest, c, count);
        return EOK;
    }
    return otp::ClassifyFill(dest, destSize, c, count);
}

extern "C" __attribute__((visibility("default"))) int wmemcpy_s(wchar_t* dest, size_t destSize, const wchar_t* src,
                                                                size_t count) {
    return otp::WideChecked<otp::CopyChecked>(dest, destSize, src, count);
}

extern "C" __attribute__((visibility("default"))) int wmemmove_s(wchar_t* dest, size_t destSize, const wchar_t* src,
                                                                 size_t count) {
    return otp::WideChecked<otp::MoveChecked>(dest, destSize, src, count);
}

extern "C" __attribute__((visibility("default"))) const char* GetOvSecureCVersion(unsigned short* outVersion) {
    if (outVersion != nullptr) {
        *outVersion = otp::kVersionNumber;
    }
    return otp::kVersionText;
}
