// Pieces the string functions share: the unit limits, bounded length measurement and the common first checks.
#ifndef BOUNDS_CHECKED_STR_COMMON_H
#define BOUNDS_CHECKED_STR_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "bounds_checked.h"
#include "mem_checks.h"

namespace otp {

template <typename CharT>
struct StringUnits;

template <>
struct StringUnits<char> {
    static constexpr size_t kMax = kByteMax;

    // Units before the terminator, at most `bound`. memchr, like strnlen, examines no byte at or past the bound
    // and stops at the first match (its whole aligned blocks never leave the page of a byte it may read); with
    // glibc it is the faster of the two for the lengths that matter, and both beat any byte-exact inline scan
    // (bench/NOTES.md).
    static size_t BoundedLength(const char* s, size_t bound) {
        const char* end = FindTerminator(s, bound);
        return end == nullptr ? bound : static_cast<size_t>(end - s);
    }

    // The terminator within the first `bound` bytes, or null when there is none there.
    static const char* FindTerminator(const char* s, size_t bound) {
        return static_cast<const char*>(memchr(s, '\0', bound));
    }
};

template <>
struct StringUnits<wchar_t> {
    static constexpr size_t kMax = kWcharMax;

    static size_t BoundedLength(const wchar_t* s, size_t bound) { return wcsnlen(s, bound); }
};

template <typename CharT>
size_t BoundedLength(const CharT* s, size_t bound) {
    return StringUnits<CharT>::BoundedLength(s, bound);
}

template <typename CharT>
bool CapacityInRange(size_t destSize) {
    return destSize != 0 && destSize <= StringUnits<CharT>::kMax;
}

// The checks every copy and concatenation starts with: capacity, destination, source. Returns EOK when the call
// may go on; a null source clears the destination.
template <typename CharT>
int CheckStringArgs(CharT* dest, size_t destSize, const CharT* src) {
    if (!CapacityInRange<CharT>(destSize)) {
        return ERANGE;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (src == nullptr) {
        dest[0] = 0;
        return EINVAL_CLEARED;
    }
    return EOK;
}

// The counted functions then refuse a count above the limit.
template <typename CharT>
int CheckCountedStringArgs(CharT* dest, size_t destSize, const CharT* src, size_t count) {
    int result = CheckStringArgs(dest, destSize, src);
    if (result == EOK && count > StringUnits<CharT>::kMax) {
        dest[0] = 0;
        return ERANGE_CLEARED;
    }
    return result;
}

// Every failure after the destination is known to be valid leaves it an empty string.
template <typename CharT>
int ClearedWith(CharT* dest, int result) {
    dest[0] = 0;
    return result;
}

// True when `units` units starting at `lower` reach `upper` (lower < upper): the overlap rule of the strings,
// "lower + units - 1 >= upper", in byte differences so that nothing can wrap.
template <typename CharT>
bool Reaches(const CharT* lower, const CharT* upper, size_t units) {
    return reinterpret_cast<uintptr_t>(upper) - reinterpret_cast<uintptr_t>(lower) < units * sizeof(CharT);
}

// The `units` units read at `src` and the `units` written at `dest` share one (dest != src).
template <typename CharT>
bool StringRangesMeet(const CharT* dest, const CharT* src, size_t units) {
    return reinterpret_cast<uintptr_t>(src) < reinterpret_cast<uintptr_t>(dest) ? Reaches(src, dest, units)
                                                                                : Reaches(dest, src, units);
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_STR_COMMON_H
