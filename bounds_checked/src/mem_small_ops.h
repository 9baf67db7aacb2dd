// Inline copies and fills of small fixed sizes, one function per size gathered in tables indexed by the size.
// They move exactly the requested bytes (never a byte before or after) and never call the C library: each access
// is a fixed-size __builtin_memcpy, which the compiler always turns into plain loads and stores. Each table
// function returns EOK, so that an entry can end with `return table[...](...)`: a jump into the table, not a
// second call level under the entry's own.
#ifndef BOUNDS_CHECKED_MEM_SMALL_OPS_H
#define BOUNDS_CHECKED_MEM_SMALL_OPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bounds_checked.h"

namespace otp {

constexpr size_t kInlineCopyMax = 64;  // largest copy the fast paths do inline
constexpr size_t kInlineFillMax = 32;  // largest fill the fast paths do inline
constexpr uintptr_t kWordAlignMask = 7;

using SmallCopyFn = int (*)(unsigned char* dest, const unsigned char* src);
using SmallFillFn = int (*)(unsigned char* dest, unsigned char value);

inline bool BothWordAligned(const void* a, const void* b) {
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & kWordAlignMask) == 0;
}

inline bool WordAligned(const void* a) {
    return (reinterpret_cast<uintptr_t>(a) & kWordAlignMask) == 0;
}

namespace small_ops {

template <size_t W>
inline void Move(unsigned char* d, const unsigned char* s) {
    __builtin_memcpy(d, s, W);
}

template <size_t W>
inline void Store(unsigned char* d, uint64_t pattern) {
    __builtin_memcpy(d, &pattern, W);
}

// Offsets of the pieces of an N-byte block after its whole 16-byte units: 8, 4, 2 and 1 byte as N needs.
template <size_t N>
struct Tail {
    static constexpr size_t kEight = N / 16 * 16;
    static constexpr size_t kFour = kEight + (N & 8);
    static constexpr size_t kTwo = kFour + (N & 4);
    static constexpr size_t kOne = kTwo + (N & 2);
};

template <size_t... I>
inline void MoveBlocks([[maybe_unused]] unsigned char* d, [[maybe_unused]] const unsigned char* s,
                       std::index_sequence<I...>) {
    (Move<16>(d + I * 16, s + I * 16), ...);
}

// Exactly N bytes: whole 16-byte pieces, then 8, 4, 2 and 1 byte as N needs. Every access is a fixed-size move
// that is valid at any alignment; on targets that need aligned accesses the compiler splits those it cannot prove
// aligned.
template <size_t N>
inline void CopyPieces(unsigned char* d, const unsigned char* s) {
    using T = Tail<N>;
    MoveBlocks(d, s, std::make_index_sequence<N / 16>{});
    if constexpr ((N & 8) != 0) {
        Move<8>(d + T::kEight, s + T::kEight);
    }
    if constexpr ((N & 4) != 0) {
        Move<4>(d + T::kFour, s + T::kFour);
    }
    if constexpr ((N & 2) != 0) {
        Move<2>(d + T::kTwo, s + T::kTwo);
    }
    if constexpr ((N & 1) != 0) {
        Move<1>(d + T::kOne, s + T::kOne);
    }
}

// N bytes between two 8-byte aligned addresses: the compiler is told so and picks aligned wide accesses.
template <size_t N>
void CopyAligned(unsigned char* dest, const unsigned char* src) {
    CopyPieces<N>(static_cast<unsigned char*>(__builtin_assume_aligned(dest, 8)),
                  static_cast<const unsigned char*>(__builtin_assume_aligned(src, 8)));
}

// N bytes at any alignment.
template <size_t N>
void CopyUnaligned(unsigned char* dest, const unsigned char* src) {
    CopyPieces<N>(dest, src);
}

template <size_t... I>
inline void StoreBlocks([[maybe_unused]] unsigned char* d, [[maybe_unused]] uint64_t pattern,
                        std::index_sequence<I...>) {
    if constexpr (sizeof...(I) != 0) {
        unsigned char block[16];
        __builtin_memcpy(block, &pattern, 8);
        __builtin_memcpy(block + 8, &pattern, 8);
        (__builtin_memcpy(d + I * 16, block, 16), ...);
    }
}

// Exactly N bytes of `pattern`'s repeated byte: whole 16-byte pieces, then 8, 4, 2 and 1 byte as N needs.
template <size_t N>
inline void FillPieces(unsigned char* d, uint64_t pattern) {
    using T = Tail<N>;
    StoreBlocks(d, pattern, std::make_index_sequence<N / 16>{});
    if constexpr ((N & 8) != 0) {
        Store<8>(d + T::kEight, pattern);
    }
    if constexpr ((N & 4) != 0) {
        Store<4>(d + T::kFour, pattern);
    }
    if constexpr ((N & 2) != 0) {
        Store<2>(d + T::kTwo, pattern);
    }
    if constexpr ((N & 1) != 0) {
        Store<1>(d + T::kOne, pattern);
    }
}

// N bytes at an 8-byte aligned address, all set to the bytes of `Pattern` (all-zero or all-one words).
template <size_t N, uint64_t Pattern>
void FillAligned(unsigned char* dest, unsigned char /*value*/) {
    FillPieces<N>(static_cast<unsigned char*>(__builtin_assume_aligned(dest, 8)), Pattern);
}

// N bytes of one value at any alignment: the value repeated across a word.
template <size_t N>
void FillAny(unsigned char* d, unsigned char value) {
    FillPieces<N>(d, value * uint64_t{0x0101010101010101});
}

template <template <size_t> class Op, typename Fn, size_t... I>
constexpr std::array<Fn, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {{&Op<I + 1>::Run...}};
}

template <size_t N>
struct CopyAlignedOp {
    static int Run(unsigned char* d, const unsigned char* s) {
        CopyAligned<N>(d, s);
        return EOK;
    }
};
template <size_t N>
struct CopyUnalignedOp {
    static int Run(unsigned char* d, const unsigned char* s) {
        CopyUnaligned<N>(d, s);
        return EOK;
    }
};
template <size_t N>
struct FillZeroOp {
    static int Run(unsigned char* d, unsigned char v) {
        FillAligned<N, 0>(d, v);
        return EOK;
    }
};
template <size_t N>
struct FillOnesOp {
    static int Run(unsigned char* d, unsigned char v) {
        FillAligned<N, ~uint64_t{0}>(d, v);
        return EOK;
    }
};
template <size_t N>
struct FillAnyOp {
    static int Run(unsigned char* d, unsigned char v) {
        FillAny<N>(d, v);
        return EOK;
    }
};

}  // namespace small_ops

// Entry k copies or fills k + 1 bytes; index only after checking 1 <= size <= the table's length.
inline constexpr std::array<SmallCopyFn, kInlineCopyMax> kCopyAlignedTable =
    small_ops::MakeTable<small_ops::CopyAlignedOp, SmallCopyFn>(std::make_index_sequence<kInlineCopyMax>{});
inline constexpr std::array<SmallCopyFn, kInlineCopyMax> kCopyUnalignedTable =
    small_ops::MakeTable<small_ops::CopyUnalignedOp, SmallCopyFn>(std::make_index_sequence<kInlineCopyMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillZeroTable =
    small_ops::MakeTable<small_ops::FillZeroOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillOnesTable =
    small_ops::MakeTable<small_ops::FillOnesOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillAnyTable =
    small_ops::MakeTable<small_ops::FillAnyOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});

// Copies `count` bytes, 1 <= count <= kInlineCopyMax, without a library call; returns EOK.
inline int CopySmall(unsigned char* dest, const unsigned char* src, size_t count) {
    const auto& table = BothWordAligned(dest, src) ? kCopyAlignedTable : kCopyUnalignedTable;
    return table[count - 1](dest, src);
}

// Fills `count` bytes, 1 <= count <= kInlineFillMax, with the low byte of `c`, without a library call. Only the
// exact values 0 and 0xFF at an aligned address take the word tables. Returns EOK.
inline int FillSmall(unsigned char* dest, int c, size_t count) {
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

#endif  // BOUNDS_CHECKED_MEM_SMALL_OPS_H
