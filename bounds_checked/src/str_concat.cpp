// Concatenation: strcat_s, strncat_s and their wide twins.
#include <cstdint>
#include <cstring>

#include "bounds_checked.h"
#include "str_common.h"

namespace otp {
namespace {

// The overlap test of a concatenation: the destination's text plus the appended part against the source. On
// overlap, a destination without a terminator that ends at or before the source is reported as such.
template <typename CharT>
int ClassifyConcatOverlap(CharT* dest, size_t destSize, const CharT* src, size_t destLen, size_t srcLen) {
    auto d = reinterpret_cast<uintptr_t>(dest);
    auto s = reinterpret_cast<uintptr_t>(src);
    bool meets = false;
    if (d < s) {
        meets = Reaches<CharT>(dest, src, destLen + srcLen + 1);
    } else if (s < d) {
        meets = Reaches<CharT>(src, dest, srcLen + 1);
    }
    if (!meets) {
        return EOK;
    }
    bool textEndsBeforeSource = d < s && !Reaches<CharT>(dest, src, destLen);
    if (textEndsBeforeSource && destLen == destSize) {
        return ClearedWith(dest, EINVAL_CLEARED);
    }
    return ClearedWith(dest, EOVERLAP_CLEARED);
}

// `counted` selects strncat_s: the appended part is the source cut to `count` units, then a terminator.
template <typename CharT>
int Concat(CharT* dest, size_t destSize, const CharT* src, size_t count, bool counted) {
    int result = counted ? CheckCountedStringArgs(dest, destSize, src, count) : CheckStringArgs(dest, destSize, src);
    if (result != EOK) {
        return result;
    }
    size_t destLen = BoundedLength(dest, destSize);
    size_t srcLen = 0;
    if (counted) {
        srcLen = BoundedLength(src, count);
    } else if (destLen < destSize) {
        srcLen = BoundedLength(src, destSize - destLen);
    }
    result = ClassifyConcatOverlap(dest, destSize, src, destLen, srcLen);
    if (result != EOK) {
        return result;
    }
    // Both lengths are at most the limit, so the sum cannot wrap.
    if (dest == src || destLen + srcLen >= destSize) {
        return ClearedWith(dest, destLen == destSize ? EINVAL_CLEARED : ERANGE_CLEARED);
    }
    memcpy(dest + destLen, src, srcLen * sizeof(CharT));
    dest[destLen + srcLen] = 0;
    return EOK;
}

}  // namespace
}  // namespace otp

extern "C" int strcat_s(char* dest, size_t destSize, const char* src) {
    return otp::Concat(dest, destSize, src, 0, false);
}

extern "C" int wcscat_s(wchar_t* dest, size_t destSize, const wchar_t* src) {
    return otp::Concat(dest, destSize, src, 0, false);
}

extern "C" int strncat_s(char* dest, size_t destSize, const char* src, size_t count) {
    return otp::Concat(dest, destSize, src, count, true);
}

extern "C" int wcsncat_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    return otp::Concat(dest, destSize, src, count, true);
}
