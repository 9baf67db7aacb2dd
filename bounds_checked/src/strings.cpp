// Copies: strcpy_s, strncpy_s, their wide twins, and the two error classifiers. The narrow strcpy_s decides the
// ordinary case with one test, measures once and copies in one pass, inline when short.
#include <cstring>

#include "bounds_checked.h"
#include "small_copy.h"
#include "str_common.h"

#if defined(OTP_ENTRIES_BY_PROCESSOR)
#include <immintrin.h>
#endif

namespace otp {
namespace {

template <typename CharT>
int CopyString(CharT* dest, size_t destSize, const CharT* src) {
    int result = CheckStringArgs(dest, destSize, src);
    if (result != EOK) {
        return result;
    }
    size_t n = BoundedLength(src, destSize);
    if (n == destSize) {
        return ClearedWith(dest, ERANGE_CLEARED);
    }
    if (dest == src) {
        return EOK;
    }
    if (StringRangesMeet(dest, src, n + 1)) {
        return ClearedWith(dest, EOVERLAP_CLEARED);
    }
    return CopyBytes(dest, src, (n + 1) * sizeof(CharT));
}

// Length of the part of `src` that strncpy_s takes, or destSize when the source does not end within the
// capacity and the count does not cut it first (a range error).
template <typename CharT>
size_t CountedCopyLength(const CharT* src, size_t destSize, size_t count) {
    return count < destSize ? BoundedLength(src, count) : BoundedLength(src, destSize);
}

template <typename CharT>
int CopyStringCounted(CharT* dest, size_t destSize, const CharT* src, size_t count) {
    int result = CheckCountedStringArgs(dest, destSize, src, count);
    if (result != EOK) {
        return result;
    }
    if (count == 0) {
        return ClearedWith(dest, EOK);
    }
    size_t len = CountedCopyLength(src, destSize, count);
    if (len == destSize) {
        return ClearedWith(dest, ERANGE_CLEARED);
    }
    // Copying a string onto itself keeps its first `len` units: the count still limits the result.
    if (dest != src) {
        if (StringRangesMeet(dest, src, len + 1)) {
            return ClearedWith(dest, EOVERLAP_CLEARED);
        }
        memcpy(dest, src, len * sizeof(CharT));
    }
    dest[len] = 0;
    return EOK;
}

// The arguments of an ordinary strcpy_s: capacity in range, distinct non-null pointers. With these the source
// alone decides the rest, in the order of the full checks: it must end within the capacity, and its n + 1 units
// must not meet the destination's.
inline bool IsOrdinaryStrcpy(const char* dest, size_t destSize, const char* src) {
    return destSize - 1 < kByteMax && dest != nullptr && src != nullptr && dest != src;
}

// strcpy_s with arguments that failed that test; out of line, so the ordinary path keeps no frame for it.
__attribute__((cold, noinline)) int ClassifyStrcpy(char* dest, size_t destSize, const char* src) {
    return CopyString(dest, destSize, src);
}

}  // namespace
}  // namespace otp

namespace otp {
namespace {

BOUNDS_CHECKED_HOT_ENTRY int StrcpyPortable(char* dest, size_t destSize, const char* src) {
    if (__builtin_expect(!IsOrdinaryStrcpy(dest, destSize, src), 0)) {
        return ClassifyStrcpy(dest, destSize, src);
    }
    // One measurement: the terminator within the capacity, or none.
    const char* end = StringUnits<char>::FindTerminator(src, destSize);
    if (end == nullptr) {
        return ClearedWith(dest, ERANGE_CLEARED);
    }
    size_t units = static_cast<size_t>(end - src) + 1;
    if (StringRangesMeet(dest, src, units)) {
        return ClearedWith(dest, EOVERLAP_CLEARED);
    }
    return CopyBytes(dest, src, units);
}

}  // namespace
}  // namespace otp

#if defined(OTP_ENTRIES_BY_PROCESSOR)
// On AMD's processors with AVX-512 strcpy_s has a build of its own, chosen once by the loader: it finds the
// terminator inline, a 64-byte line at a time, and copies with 64-byte blocks, where the portable build calls
// memchr and copies 16 bytes at a time (bench/NOTES.md). Every other processor keeps the portable build.
namespace otp {
namespace {

constexpr uintptr_t kLineBytes = 64;

// The terminator within the first `bound` bytes of s, or null, as memchr finds it. The lines are aligned, so none
// leaves the page of a byte the search may read: the first holds s[0], and a line is read only when the bytes
// before it held no terminator and it starts within the bound, so its first byte is one of the string's. Bytes
// before s or past the terminator in a line read are never looked at.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline const char* FindTerminatorByLines(const char* s,
                                                                                                    size_t bound) {
    uintptr_t at = reinterpret_cast<uintptr_t>(s);
    const auto* line = reinterpret_cast<const __m512i*>(at & ~(kLineBytes - 1));
    __m512i block = _mm512_load_si512(line);
    uint64_t zeros = _mm512_testn_epi8_mask(block, block) >> (at & (kLineBytes - 1));
    size_t first = 0;  // where bit 0 of `zeros` lies, from s
    size_t seen = kLineBytes - (at & (kLineBytes - 1));
    while (zeros == 0) {
        if (seen >= bound) {
            return nullptr;
        }
        ++line;
        block = _mm512_load_si512(line);
        zeros = _mm512_testn_epi8_mask(block, block);
        first = seen;
        seen += kLineBytes;
    }
    size_t index = first + static_cast<size_t>(__builtin_ctzll(zeros));
    return index < bound ? s + index : nullptr;
}

__attribute__((noinline)) int CopyLongString(char* dest, const char* src, size_t units) {
    memcpy(dest, src, units);
    return EOK;
}

__attribute__((target("avx512f,avx512bw"), noinline)) int CopyStringAbove128(char* dest, const char* src,
                                                                             size_t units) {
    return small_copy::TransferBytesAboveWide<small_copy::LineBlock>(dest, src, units,
                                                                     [=] { return CopyLongString(dest, src, units); });
}

__attribute__((target("avx512f,avx512bw"))) BOUNDS_CHECKED_HOT_ENTRY int StrcpyLine(char* dest, size_t destSize,
                                                                                    const char* src) {
    if (__builtin_expect(!IsOrdinaryStrcpy(dest, destSize, src), 0)) {
        return ClassifyStrcpy(dest, destSize, src);
    }
    const char* end = FindTerminatorByLines(src, destSize);
    if (end == nullptr) {
        return ClearedWith(dest, ERANGE_CLEARED);
    }
    size_t units = static_cast<size_t>(end - src) + 1;
    if (StringRangesMeet(dest, src, units)) {
        return ClearedWith(dest, EOVERLAP_CLEARED);
    }
    return small_copy::TransferBytesWide<small_copy::LineBlock>(dest, src, units,
                                                                [=] { return CopyStringAbove128(dest, src, units); });
}

}  // namespace
}  // namespace otp

using StrcpyEntry = int (*)(char*, size_t, const char*);

extern "C" StrcpyEntry OtpResolveStrcpyS() {
    return otp::small_copy::EntryForProcessor<StrcpyEntry>(otp::StrcpyPortable, otp::StrcpyPortable, otp::StrcpyLine);
}

extern "C" int strcpy_s(char* dest, size_t destSize, const char* src) __attribute__((ifunc("OtpResolveStrcpyS")));
// Protected for the reason memcpy_s, memmove_s and memset_s are (memory.cpp).
__asm__(".protected strcpy_s");
#else
extern "C" BOUNDS_CHECKED_HOT_ENTRY int strcpy_s(char* dest, size_t destSize, const char* src) {
    return otp::StrcpyPortable(dest, destSize, src);
}
#endif

extern "C" int wcscpy_s(wchar_t* dest, size_t destSize, const wchar_t* src) {
    return otp::CopyString(dest, destSize, src);
}

extern "C" int strncpy_s(char* dest, size_t destSize, const char* src, size_t count) {
    return otp::CopyStringCounted(dest, destSize, src, count);
}

extern "C" int wcsncpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    return otp::CopyStringCounted(dest, destSize, src, count);
}

// The classifiers only judge whether the source fits; they never copy and never look for overlap.
extern "C" int strcpy_error(char* dest, size_t destSize, const char* src) {
    int result = otp::CheckStringArgs(dest, destSize, src);
    if (result != EOK || src[0] == '\0') {
        return result;
    }
    if (otp::BoundedLength(src, destSize) < destSize) {
        return EOK;
    }
    return otp::ClearedWith(dest, ERANGE_CLEARED);
}

extern "C" int strncpy_error(char* dest, size_t destSize, const char* src, size_t count) {
    int result = otp::CheckCountedStringArgs(dest, destSize, src, count);
    if (result != EOK) {
        return result;
    }
    if (count == 0) {
        return otp::ClearedWith(dest, EOK);
    }
    if (src[0] == '\0') {
        return EOK;
    }
    // The source uses up the capacity before it ends and before the count runs out.
    if (count >= destSize && otp::BoundedLength(src, destSize) == destSize) {
        return otp::ClearedWith(dest, ERANGE_CLEARED);
    }
    return EOK;
}
