// Copies and fills of a few bytes without a library call, for the whole library: the memory and string functions,
// the formatted-output sink and the fast-path entries' per-count tables.
//
// Every access is a fixed-size __builtin_memcpy into or out of a local value, which compilers turn into plain
// loads and stores that are valid at any alignment (split where the target wants aligned ones) and that
// sanitizers check as exactly the bytes named: nothing before the first byte or past the last is read or written.
#ifndef BOUNDS_CHECKED_SMALL_COPY_H
#define BOUNDS_CHECKED_SMALL_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "bounds_checked.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace otp {

namespace small_copy {

// The widest block every target moves in one register: SSE2 and NEON are baseline on the two 64-bit targets.
typedef unsigned char Block __attribute__((vector_size(16)));

template <typename T>
inline T Load(const unsigned char* p) {
    T value;
    __builtin_memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
inline void Store(unsigned char* p, T value) {
    __builtin_memcpy(p, &value, sizeof(T));
}

template <typename T>
inline T Splat(unsigned char c) {
    T value;
    __builtin_memset(&value, c, sizeof(T));
    return value;
}

// n bytes, K * sizeof(T) <= n <= 2 * K * sizeof(T), as K blocks from the start and K from the end, which overlap
// where n is short of the full 2 * K. Every block is loaded before the first store, so the ranges may overlap.
template <typename T, size_t... I>
__attribute__((always_inline)) inline void MoveEnds(unsigned char* to, const unsigned char* from, size_t n,
                                                    std::index_sequence<I...>) {
    constexpr size_t kSpan = sizeof...(I) * sizeof(T);
    const unsigned char* fromTail = from + n - kSpan;
    unsigned char* toTail = to + n - kSpan;
    T head[] = {Load<T>(from + I * sizeof(T))...};
    T tail[] = {Load<T>(fromTail + I * sizeof(T))...};
    (Store(to + I * sizeof(T), head[I]), ...);
    (Store(toTail + I * sizeof(T), tail[I]), ...);
}

template <typename T, size_t K>
__attribute__((always_inline)) inline void MoveEnds(unsigned char* to, const unsigned char* from, size_t n) {
    MoveEnds<T>(to, from, n, std::make_index_sequence<K>{});
}

// The same cover of n bytes, every block set to `pattern`.
template <typename T, size_t... I>
__attribute__((always_inline)) inline void FillEnds(unsigned char* to, T pattern, size_t n, std::index_sequence<I...>) {
    unsigned char* toTail = to + n - sizeof...(I) * sizeof(T);
    (Store(to + I * sizeof(T), pattern), ...);
    (Store(toTail + I * sizeof(T), pattern), ...);
}

template <typename T, size_t K>
__attribute__((always_inline)) inline void FillEnds(unsigned char* to, unsigned char c, size_t n) {
    FillEnds<T>(to, Splat<T>(c), n, std::make_index_sequence<K>{});
}

}  // namespace small_copy

// The largest count MoveUpTo and FillUpTo take: beyond it the C library's loops win.
constexpr size_t kInlineBytesMax = 256;

namespace small_copy {

// K blocks of T from each end of a range.
template <typename T, size_t K>
struct Cover {
    using Type = T;
    static constexpr size_t kBlocks = K;
};

// Calls cover(Cover<T, K>{}) for a count n, 4 <= n <= Max, or tiny() for n below 4. A count in (T, 2T] takes two
// covers of T bytes, so a power of two is stored once, not twice over; a caller that never passes more than Max
// skips the classes above it.
template <size_t Max, typename CoverOp, typename TinyOp>
__attribute__((always_inline)) inline void BySize(size_t n, CoverOp cover, TinyOp tiny) {
    static_assert(Max <= kInlineBytesMax, "larger counts belong to the C library");
    if (Max > 128 && n > 128) {
        return cover(Cover<Block, 8>{});
    }
    if (Max > 64 && n > 64) {
        return cover(Cover<Block, 4>{});
    }
    if (Max > 32 && n > 32) {
        return cover(Cover<Block, 2>{});
    }
    if (Max > 16 && n >= 16) {
        return cover(Cover<Block, 1>{});
    }
    if (n >= 8) {
        return cover(Cover<uint64_t, 1>{});
    }
    if (n >= 4) {
        return cover(Cover<uint32_t, 1>{});
    }
    tiny();
}

}  // namespace small_copy

// Moves n <= Max bytes; the ranges may overlap. Forced inline, like everything it uses: compilers otherwise call
// it, and the call is a measurable part of a short copy (bench/NOTES.md).
template <size_t Max>
__attribute__((always_inline)) inline void MoveUpTo(unsigned char* to, const unsigned char* from, size_t n) {
    small_copy::BySize<Max>(
        n,
        [=](auto cover) __attribute__((always_inline)) {
            using C = decltype(cover);
            small_copy::MoveEnds<typename C::Type, C::kBlocks>(to, from, n);
        },
        [=]() __attribute__((always_inline)) {
            if (n != 0) {
                // 1 to 3 bytes: first, middle and last cover them all.
                unsigned char first = from[0];
                unsigned char middle = from[n / 2];
                unsigned char last = from[n - 1];
                to[0] = first;
                to[n / 2] = middle;
                to[n - 1] = last;
            }
        });
}

// Sets n <= Max bytes to c, in the same size classes.
template <size_t Max>
__attribute__((always_inline)) inline void FillUpTo(unsigned char* to, unsigned char c, size_t n) {
    small_copy::BySize<Max>(
        n,
        [=](auto cover) __attribute__((always_inline)) {
            using C = decltype(cover);
            small_copy::FillEnds<typename C::Type, C::kBlocks>(to, c, n);
        },
        [=]() __attribute__((always_inline)) {
            if (n != 0) {
                to[0] = c;
                to[n / 2] = c;
                to[n - 1] = c;
            }
        });
}

// The output sink's short pieces: digits, prefixes, padding, most literal runs and strings.
constexpr size_t kShortCopyMax = 32;
constexpr size_t kShortFillMax = 16;

// Copies n <= kShortCopyMax bytes.
inline void CopyShort(unsigned char* to, const unsigned char* from, size_t n) {
    MoveUpTo<kShortCopyMax>(to, from, n);
}

// Fills n <= kShortFillMax bytes with c.
inline void FillShort(unsigned char* to, unsigned char c, size_t n) {
    FillUpTo<kShortFillMax>(to, c, n);
}

namespace fmt {
using otp::CopyShort;
using otp::FillShort;
}  // namespace fmt

#if defined(__x86_64__) && !defined(__AVX2__)
#include <cpuid.h>

// Builds for the x86-64 baseline store 16 bytes at a time, while nearly every machine they run on stores 32 or 64,
// as the C library does there. On the Intel machine the portable path was tuned on, only fills above 128 bytes
// paid for the processor test and the call (FillWide below); AMD's processors get entries of their own, chosen by
// the loader (memory.cpp, strings.cpp; bench/NOTES.md).
namespace small_copy {

typedef unsigned char WideBlock __attribute__((vector_size(32)));
// A whole cache line in one register, for processors with AVX-512, where the C library moves 64 bytes at a time.
typedef unsigned char LineBlock __attribute__((vector_size(64)));

// MoveEnds and FillEnds for the vectors the baseline lacks. No target of their own: they are inlined into the
// functions compiled for AVX2 or AVX-512 that use them, and no such value crosses a function of the baseline's
// calling convention.
template <typename B, size_t... I>
__attribute__((always_inline)) inline void MoveBlockEnds(unsigned char* to, const unsigned char* from, size_t n,
                                                         std::index_sequence<I...>) {
    constexpr size_t kSpan = sizeof...(I) * sizeof(B);
    B head[sizeof...(I)];
    B tail[sizeof...(I)];
    (__builtin_memcpy(&head[I], from + I * sizeof(B), sizeof(B)), ...);
    (__builtin_memcpy(&tail[I], from + n - kSpan + I * sizeof(B), sizeof(B)), ...);
    (__builtin_memcpy(to + I * sizeof(B), &head[I], sizeof(B)), ...);
    (__builtin_memcpy(to + n - kSpan + I * sizeof(B), &tail[I], sizeof(B)), ...);
}

template <typename B, size_t K>
__attribute__((always_inline)) inline void MoveBlockEnds(unsigned char* to, const unsigned char* from, size_t n) {
    MoveBlockEnds<B>(to, from, n, std::make_index_sequence<K>{});
}

template <typename B, size_t... I>
__attribute__((always_inline)) inline void FillBlockEnds(unsigned char* to, unsigned char c, size_t n,
                                                         std::index_sequence<I...>) {
    constexpr size_t kSpan = sizeof...(I) * sizeof(B);
    B pattern = B{} + c;
    (__builtin_memcpy(to + I * sizeof(B), &pattern, sizeof(B)), ...);
    (__builtin_memcpy(to + n - kSpan + I * sizeof(B), &pattern, sizeof(B)), ...);
}

template <typename B, size_t K>
__attribute__((always_inline)) inline void FillBlockEnds(unsigned char* to, unsigned char c, size_t n) {
    FillBlockEnds<B>(to, c, n, std::make_index_sequence<K>{});
}

// 128 < n <= 256 bytes; returns EOK, as FillBytes does.
__attribute__((target("avx2"))) inline int FillWide(unsigned char* to, unsigned char c, size_t n) {
    FillBlockEnds<WideBlock, 4>(to, c, n);
    return EOK;
}

// The bytes of a count up to 64 as a mask of 64-byte lanes.
inline uint64_t LaneMask(size_t n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// Up to 64 bytes in one masked load and one masked store: lanes outside the mask are neither read nor written,
// and cannot fault. The load comes first, so the ranges may overlap. It serves the counts below the 64-byte
// class: one path of a few instructions where the classes of 32, 16, 8 and 4 bytes took four more tests.
__attribute__((target("avx512f,avx512bw"))) inline void MoveMasked(unsigned char* to, const unsigned char* from,
                                                                   size_t n) {
    const __mmask64 mask = LaneMask(n);
    _mm512_mask_storeu_epi8(to, mask, _mm512_maskz_loadu_epi8(mask, from));
}

// MoveUpTo and FillUpTo with vector blocks above 32 bytes, for the entries the loader picks on AMD's processors,
// inline there, compiled for AVX2 (Top = WideBlock) or AVX-512 (Top = LineBlock): 32-byte blocks up to 64 bytes
// (a copy of the AVX-512 build: one masked block), Top blocks above. The entries pass as `above` (`large` for fills) a
// jump to a function of their own signature, so that no path first moves the arguments into memcpy's order.
//
// A copy's time there went with the 64-byte lines of code its path runs through more than with its loads and
// stores (two lines fast, three slow: bench/NOTES.md). So a copy of up to 128 bytes is served here, with one class
// for 64 to 128 bytes that is the straight path after the checks (as in the C library, whose 64-byte blocks serve
// the same counts), and larger ones go to above(), TransferBytesAboveWide in a function of its own.
template <typename Top, typename AboveOp>
__attribute__((always_inline)) inline int TransferBytesWide(void* to, const void* from, size_t n, AboveOp above) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // A 64-byte block covers 64 bytes exactly; two 32-byte blocks from each end would store them twice.
    constexpr size_t kMiddleFrom = sizeof(Top) == 64 ? 64 : 65;
    if (__builtin_expect(n > 128, 0)) {
        return above();
    }
    if (__builtin_expect(n >= kMiddleFrom, 1)) {
        MoveBlockEnds<Top, 64 / sizeof(Top)>(d, s, n);
    } else if constexpr (sizeof(Top) == 64) {
        MoveMasked(d, s, n);
    } else if (__builtin_expect(n > 32, 1)) {
        MoveBlockEnds<WideBlock, 1>(d, s, n);
    } else {
        MoveUpTo<32>(d, s, n);
    }
    return EOK;
}

// The rest of such a copy, n > 128: inline up to kInlineBytesMax, large() beyond.
template <typename Top, typename LargeOp>
__attribute__((always_inline)) inline int TransferBytesAboveWide(void* to, const void* from, size_t n, LargeOp large) {
    if (n > kInlineBytesMax) {
        return large();
    }
    MoveBlockEnds<Top, 128 / sizeof(Top)>(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), n);
    return EOK;
}

template <typename Top, typename LargeOp>
__attribute__((always_inline)) inline int FillBytesWide(void* to, int c, size_t n, LargeOp large) {
    auto* d = static_cast<unsigned char*>(to);
    auto value = static_cast<unsigned char>(c);
    if (__builtin_expect(n > kInlineBytesMax, 0)) {
        return large();
    }
    if (n <= 64) {
        if (n > 32) {
            FillBlockEnds<WideBlock, 1>(d, value, n);
        } else {
            FillUpTo<32>(d, value, n);
        }
    } else if (n <= 128) {
        FillBlockEnds<Top, 64 / sizeof(Top)>(d, value, n);
    } else {
        FillBlockEnds<Top, 128 / sizeof(Top)>(d, value, n);
    }
    return EOK;
}

// Asked of the processor itself: __builtin_cpu_supports needs the compiler runtime's processor model, which not
// every runtime carries (zig's has none). AVX2 counts only where the system saves the 32-byte registers. Calls no
// function and keeps no state, so the loader's resolvers may ask it before anything of the process is set up.
inline bool ProcessorHasWideBlocks() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6u) != 0x6u)  // SSE and AVX state
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

// AVX-512 with byte operations, where the system saves the 64-byte registers too; as free of calls and state.
inline bool ProcessorHasLineBlocks() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!ProcessorHasWideBlocks())
        return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned kLineState = 0xE6u;  // SSE, AVX, the mask registers and both halves of the 512-bit state
    if ((low & kLineState) != kLineState)
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0;
}

// The same, asked once.
inline bool HasWideBlocks() {
    static const bool has = ProcessorHasWideBlocks();
    return has;
}

inline bool HasLineBlocks() {
    static const bool has = ProcessorHasLineBlocks();
    return has;
}

// Whether the processor is AMD's (leaf 0's vendor text "AuthenticAMD"); as free of calls and state as the above.
inline bool ProcessorIsAmd() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0, &a, &b, &c, &d) != 0 && b == 0x68747541u && d == 0x69746E65u && c == 0x444D4163u;
}

// Of an entry's builds, the one for this processor: on AMD's with AVX2 the 32-byte blocks, with AVX-512 too the
// 64-byte ones (the C library's own choice there); every other processor keeps the portable entry, which the
// Intel figures were taken with (bench/NOTES.md). For the loader's resolvers, which run while the library is
// relocated, before any constructor and before its other relocations are sure to be done: it asks the processor
// directly and calls nothing outside the library.
template <typename Entry>
inline Entry EntryForProcessor(Entry portable, Entry wide, Entry line) {
    if (!ProcessorIsAmd() || !ProcessorHasWideBlocks()) {
        return portable;
    }
    return ProcessorHasLineBlocks() ? line : wide;
}

}  // namespace small_copy
#endif

// Where the loader chooses between builds of memcpy_s, memmove_s, memset_s and strcpy_s (GNU indirect functions,
// resolved once when the library is relocated): x86-64 builds for the baseline on glibc that no sanitizer
// instruments. A sanitizer's runtime is not set up yet when resolvers run, and it instruments them; sanitizer
// builds keep the one portable entry (the tests reach the vector routines directly).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OTP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OTP_SANITIZED 1
#endif
#endif
#if defined(__x86_64__) && !defined(__AVX2__) && defined(__GLIBC__) && !defined(OTP_SANITIZED)
#define OTP_ENTRIES_BY_PROCESSOR 1
#endif

// The copies, moves and fills of the ordinary memory and string functions: inline up to kInlineBytesMax bytes,
// the C library above. CopyBytes wants ranges that do not overlap; MoveBytes takes any. Each returns EOK, so that
// an entry can end in it and what it calls becomes a jump.
template <bool MayOverlap>
__attribute__((always_inline)) inline int TransferBytes(void* to, const void* from, size_t n) {
    if (n > kInlineBytesMax) {
        if (MayOverlap) {
            memmove(to, from, n);
        } else {
            memcpy(to, from, n);
        }
        return EOK;
    }
    MoveUpTo<kInlineBytesMax>(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), n);
    return EOK;
}

__attribute__((always_inline)) inline int CopyBytes(void* to, const void* from, size_t n) {
    return TransferBytes<false>(to, from, n);
}

__attribute__((always_inline)) inline int MoveBytes(void* to, const void* from, size_t n) {
    return TransferBytes<true>(to, from, n);
}

__attribute__((always_inline)) inline int FillBytes(void* to, int c, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    auto value = static_cast<unsigned char>(c);
    if (n > kInlineBytesMax) {
        memset(d, c, n);
        return EOK;
    }
#if defined(__x86_64__) && !defined(__AVX2__)
    if (n > 128 && __builtin_expect(small_copy::HasWideBlocks(), 1)) {
        return small_copy::FillWide(d, value, n);
    }
#endif
    FillUpTo<kInlineBytesMax>(d, value, n);
    return EOK;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SMALL_COPY_H
