// Inline copies and fills of small fixed sizes, one function per size gathered in tables indexed by the size.
// They move exactly the requested bytes (never a byte before or after) and never call the C library: each access
// is a fixed-size __builtin_memcpy, which the compiler always turns into plain loads and stores.
#ifndef BOUNDS_CHECKED_MEM_SMALL_OPS_H
#define BOUNDS_CHECKED_MEM_SMALL_OPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace otp {

constexpr size_t kInlineCopyMax = 64;  // largest copy the fast paths do inline
constexpr size_t kInlineFillMax = 32;  // largest fill the fast paths do inline
constexpr uintptr_t kWordAlignMask = 7;

using SmallCopyFn = void (*)(unsigned char* dest, const unsigned char* src);
using SmallFillFn = void (*)(unsigned char* dest, unsigned char value);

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

// Offsets of the tail pieces after the whole words of an N-byte block: 4, then 2, then 1 byte as N needs.
template <size_t N>
struct Tail {
    static constexpr size_t kFour = N / 8 * 8;
    static constexpr size_t kTwo = kFour + (N & 4);
    static constexpr size_t kOne = kTwo + (N & 2);
};

template <size_t... I>
inline void MoveWords([[maybe_unused]] unsigned char* d, [[maybe_unused]] const unsigned char* s,
                      std::index_sequence<I...>) {
    (Move<8>(d + I * 8, s + I * 8), ...);
}

template <size_t... I>
inline void StoreWords([[maybe_unused]] unsigned char* d, [[maybe_unused]] uint64_t pattern,
                       std::index_sequence<I...>) {
    (Store<8>(d + I * 8, pattern), ...);
}

// N bytes between two 8-byte aligned addresses: whole aligned words, then the aligned tail pieces.
template <size_t N>
void CopyAligned(unsigned char* dest, const unsigned char* src) {
    auto* d = static_cast<unsigned char*>(__builtin_assume_aligned(dest, 8));
    auto* s = static_cast<const unsigned char*>(__builtin_assume_aligned(src, 8));
    MoveWords(d, s, std::make_index_sequence<N / 8>{});
    if constexpr ((N & 4) != 0)
        Move<4>(d + Tail<N>::kFour, s + Tail<N>::kFour);
    if constexpr ((N & 2) != 0)
        Move<2>(d + Tail<N>::kTwo, s + Tail<N>::kTwo);
    if constexpr ((N & 1) != 0)
        Move<1>(d + Tail<N>::kOne, s + Tail<N>::kOne);
}

// N bytes at an 8-byte aligned address, all set to the bytes of `Pattern` (all-zero or all-one words).
template <size_t N, uint64_t Pattern>
void FillAligned(unsigned char* dest, unsigned char /*value*/) {
    auto* d = static_cast<unsigned char*>(__builtin_assume_aligned(dest, 8));
    StoreWords(d, Pattern, std::make_index_sequence<N / 8>{});
    if constexpr ((N & 4) != 0)
        Store<4>(d + Tail<N>::kFour, Pattern);
    if constexpr ((N & 2) != 0)
        Store<2>(d + Tail<N>::kTwo, Pattern);
    if constexpr ((N & 1) != 0)
        Store<1>(d + Tail<N>::kOne, Pattern);
}

template <size_t... I>
void CopyBytesOf(unsigned char* d, const unsigned char* s, std::index_sequence<I...>) {
    (Move<1>(d + I, s + I), ...);
}

template <size_t... I>
void FillBytesOf(unsigned char* d, unsigned char value, std::index_sequence<I...>) {
    ((d[I] = value), ...);
}

// Byte-granular forms for addresses of any alignment; unrolled rather than looped so that the compiler cannot
// turn them back into a library call.
template <size_t N>
void CopyBytes(unsigned char* dest, const unsigned char* src) {
    CopyBytesOf(dest, src, std::make_index_sequence<N>{});
}

template <size_t N>
void FillBytes(unsigned char* dest, unsigned char value) {
    FillBytesOf(dest, value, std::make_index_sequence<N>{});
}

template <template <size_t> class Op, typename Fn, size_t... I>
constexpr std::array<Fn, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {{&Op<I + 1>::Run...}};
}

template <size_t N>
struct CopyAlignedOp {
    static void Run(unsigned char* d, const unsigned char* s) { CopyAligned<N>(d, s); }
};
template <size_t N>
struct CopyBytesOp {
    static void Run(unsigned char* d, const unsigned char* s) { CopyBytes<N>(d, s); }
};
template <size_t N>
struct FillZeroOp {
    static void Run(unsigned char* d, unsigned char v) { FillAligned<N, 0>(d, v); }
};
template <size_t N>
struct FillOnesOp {
    static void Run(unsigned char* d, unsigned char v) { FillAligned<N, ~uint64_t{0}>(d, v); }
};
template <size_t N>
struct FillBytesOp {
    static void Run(unsigned char* d, unsigned char v) { FillBytes<N>(d, v); }
};

}  // namespace small_ops

// Entry k copies or fills k + 1 bytes; index only after checking 1 <= size <= the table's length.
inline constexpr std::array<SmallCopyFn, kInlineCopyMax> kCopyAlignedTable =
    small_ops::MakeTable<small_ops::CopyAlignedOp, SmallCopyFn>(std::make_index_sequence<kInlineCopyMax>{});
inline constexpr std::array<SmallCopyFn, kInlineCopyMax> kCopyBytesTable =
    small_ops::MakeTable<small_ops::CopyBytesOp, SmallCopyFn>(std::make_index_sequence<kInlineCopyMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillZeroTable =
    small_ops::MakeTable<small_ops::FillZeroOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillOnesTable =
    small_ops::MakeTable<small_ops::FillOnesOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});
inline constexpr std::array<SmallFillFn, kInlineFillMax> kFillBytesTable =
    small_ops::MakeTable<small_ops::FillBytesOp, SmallFillFn>(std::make_index_sequence<kInlineFillMax>{});

// Copies `count` bytes, 1 <= count <= kInlineCopyMax, without a library call.
inline void CopySmall(unsigned char* dest, const unsigned char* src, size_t count) {
    const auto& table = BothWordAligned(dest, src) ? kCopyAlignedTable : kCopyBytesTable;
    table[count - 1](dest, src);
}

// Fills `count` bytes, 1 <= count <= kInlineFillMax, with the low byte of `c`, without a library call. Only the
// exact values 0 and 0xFF at an aligned address take the word tables.
inline void FillSmall(unsigned char* dest, int c, size_t count) {
    auto value = static_cast<unsigned char>(c);
    if (WordAligned(dest) && c == 0) {
        kFillZeroTable[count - 1](dest, value);
    } else if (WordAligned(dest) && c == 0xFF) {
        kFillOnesTable[count - 1](dest, value);
    } else {
        kFillBytesTable[count - 1](dest, value);
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_MEM_SMALL_OPS_H
