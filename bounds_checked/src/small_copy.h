// Copies and fills of a few bytes without a library call, for the whole library: the memory and string functions,
// the formatted-output sink and the fast-path entries.
//
// Every access is a fixed-size __builtin_memcpy into or out of a local value, which compilers turn into plain
// loads and stores that are valid at any alignment (split where the target wants aligned ones) and that
// sanitizers check as exactly the bytes named: nothing before the first byte or past the last is read or written.
#ifndef BOUNDS_CHECKED_SMALL_COPY_H
#define BOUNDS_CHECKED_SMALL_COPY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "bounds_checked.h"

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
    static_assert(Max <= 256, "larger counts belong to the C library");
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
// Builds for the x86-64 baseline store 16 bytes at a time, while nearly every machine they run on stores 32, as
// the C library does there. For fills above 128 bytes the halved stores pay for the processor test and the call;
// for copies, and for shorter fills, the portable path measured faster (bench/NOTES.md). FillWide is FillEnds over
// 32-byte blocks, compiled for AVX2 and called only where the processor has it; no 32-byte value crosses a
// function of the baseline's calling convention.
namespace small_copy {

typedef unsigned char WideBlock __attribute__((vector_size(32)));

template <size_t... I>
__attribute__((target("avx2"), always_inline)) inline void FillWideEnds(unsigned char* to, unsigned char c, size_t n,
                                                                        std::index_sequence<I...>) {
    constexpr size_t kSpan = sizeof...(I) * sizeof(WideBlock);
    WideBlock pattern = WideBlock{} + c;
    (__builtin_memcpy(to + I * sizeof(WideBlock), &pattern, sizeof(WideBlock)), ...);
    (__builtin_memcpy(to + n - kSpan + I * sizeof(WideBlock), &pattern, sizeof(WideBlock)), ...);
}

// 128 < n <= 256 bytes; returns EOK, as FillBytes does.
__attribute__((target("avx2"))) inline int FillWide(unsigned char* to, unsigned char c, size_t n) {
    FillWideEnds(to, c, n, std::make_index_sequence<4>{});
    return EOK;
}

// Read from the compiler runtime's processor model, which its constructor fills in before any of this library's
// run; until then (all zero) the portable path serves.
inline bool HasWideBlocks() {
    return __builtin_cpu_supports("avx2");
}

}  // namespace small_copy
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

// The fast-path entries promise a fixed sequence per count: exact pieces of 16, 8, 4, 2 and 1 bytes, never an
// overlapping cover, with aligned accesses when both addresses are 8-byte aligned. Their tables hold one function
// per count, built from the same loads and stores; an entry ends with `return table[...](...)`, a jump into the
// table, so each function returns EOK.
constexpr size_t kPerCountCopyMax = 64;  // largest copy the fast paths do inline
constexpr size_t kPerCountFillMax = 32;  // largest fill the fast paths do inline
constexpr uintptr_t kWordAlignMask = 7;

using PerCountCopyFn = int (*)(unsigned char* dest, const unsigned char* src);
using PerCountFillFn = int (*)(unsigned char* dest, unsigned char value);

inline bool BothWordAligned(const void* a, const void* b) {
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & kWordAlignMask) == 0;
}

inline bool WordAligned(const void* a) {
    return (reinterpret_cast<uintptr_t>(a) & kWordAlignMask) == 0;
}

namespace small_copy {

template <size_t W>
struct PieceOf;
template <>
struct PieceOf<16> {
    using Type = Block;
};
template <>
struct PieceOf<8> {
    using Type = uint64_t;
};
template <>
struct PieceOf<4> {
    using Type = uint32_t;
};
template <>
struct PieceOf<2> {
    using Type = uint16_t;
};
template <>
struct PieceOf<1> {
    using Type = uint8_t;
};

template <size_t W>
using Width = std::integral_constant<size_t, W>;

template <typename Op, size_t... I>
inline void ForBlocks(Op& op, std::index_sequence<I...>) {
    (op(Width<16>{}, I * 16), ...);
}

// Calls op(width, offset) for the pieces of an N-byte range: whole 16-byte blocks, then 8, 4, 2 and 1 byte as N
// needs.
template <size_t N, typename Op>
inline void ForEachPiece(Op op) {
    constexpr size_t kEight = N / 16 * 16;
    constexpr size_t kFour = kEight + (N & 8);
    constexpr size_t kTwo = kFour + (N & 4);
    constexpr size_t kOne = kTwo + (N & 2);
    ForBlocks(op, std::make_index_sequence<N / 16>{});
    if constexpr ((N & 8) != 0) {
        op(Width<8>{}, kEight);
    }
    if constexpr ((N & 4) != 0) {
        op(Width<4>{}, kFour);
    }
    if constexpr ((N & 2) != 0) {
        op(Width<2>{}, kTwo);
    }
    if constexpr ((N & 1) != 0) {
        op(Width<1>{}, kOne);
    }
}

template <size_t N>
inline void CopyPieces(unsigned char* d, const unsigned char* s) {
    ForEachPiece<N>([d, s](auto width, size_t at) {
        using T = typename PieceOf<decltype(width)::value>::Type;
        Store(d + at, Load<T>(s + at));
    });
}

template <size_t N>
inline void FillPieces(unsigned char* d, unsigned char c) {
    ForEachPiece<N>([d, c](auto width, size_t at) {
        using T = typename PieceOf<decltype(width)::value>::Type;
        Store(d + at, Splat<T>(c));
    });
}

// Between two 8-byte aligned addresses the compiler is told so and picks aligned wide accesses; on targets that
// need aligned accesses it splits the others.
template <size_t N>
struct CopyAlignedOp {
    static int Run(unsigned char* d, const unsigned char* s) {
        CopyPieces<N>(static_cast<unsigned char*>(__builtin_assume_aligned(d, 8)),
                      static_cast<const unsigned char*>(__builtin_assume_aligned(s, 8)));
        return EOK;
    }
};
template <size_t N>
struct CopyUnalignedOp {
    static int Run(unsigned char* d, const unsigned char* s) {
        CopyPieces<N>(d, s);
        return EOK;
    }
};
// An aligned fill of a constant value: all-zero or all-one words.
template <unsigned char Value>
struct FillAlignedOf {
    template <size_t N>
    struct Op {
        static int Run(unsigned char* d, unsigned char /*value*/) {
            FillPieces<N>(static_cast<unsigned char*>(__builtin_assume_aligned(d, 8)), Value);
            return EOK;
        }
    };
};
template <size_t N>
struct FillAnyOp {
    static int Run(unsigned char* d, unsigned char value) {
        FillPieces<N>(d, value);
        return EOK;
    }
};

template <template <size_t> class Op, typename Fn, size_t... I>
constexpr std::array<Fn, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {{&Op<I + 1>::Run...}};
}

}  // namespace small_copy

// Entry k copies or fills k + 1 bytes; index only after checking 1 <= size <= the table's length.
inline constexpr std::array<PerCountCopyFn, kPerCountCopyMax> kCopyAlignedTable =
    small_copy::MakeTable<small_copy::CopyAlignedOp, PerCountCopyFn>(std::make_index_sequence<kPerCountCopyMax>{});
inline constexpr std::array<PerCountCopyFn, kPerCountCopyMax> kCopyUnalignedTable =
    small_copy::MakeTable<small_copy::CopyUnalignedOp, PerCountCopyFn>(std::make_index_sequence<kPerCountCopyMax>{});
inline constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillZeroTable =
    small_copy::MakeTable<small_copy::FillAlignedOf<0>::Op, PerCountFillFn>(
        std::make_index_sequence<kPerCountFillMax>{});
inline constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillOnesTable =
    small_copy::MakeTable<small_copy::FillAlignedOf<0xFF>::Op, PerCountFillFn>(
        std::make_index_sequence<kPerCountFillMax>{});
inline constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillAnyTable =
    small_copy::MakeTable<small_copy::FillAnyOp, PerCountFillFn>(std::make_index_sequence<kPerCountFillMax>{});

// Copies `count` bytes, 1 <= count <= kPerCountCopyMax, by its table; returns EOK.
inline int CopyPerCount(unsigned char* dest, const unsigned char* src, size_t count) {
    const auto& table = BothWordAligned(dest, src) ? kCopyAlignedTable : kCopyUnalignedTable;
    return table[count - 1](dest, src);
}

// Fills `count` bytes, 1 <= count <= kPerCountFillMax, with the low byte of `c` by its table. Only the exact
// values 0 and 0xFF at an aligned address take the word tables. Returns EOK.
inline int FillPerCount(unsigned char* dest, int c, size_t count) {
    auto value = static_cast<unsigned char>(c);
    if (WordAligned(dest) && c == 0) {
        return kFillZeroTable[count - 1](dest, value);
    }
    if (WordAligned(dest) && c == 0xFF) {
        return kFillOnesTable[count - 1](dest, value);
    }
    return kFillAnyTable[count - 1](dest, value);
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SMALL_COPY_H
