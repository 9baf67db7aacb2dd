// The fast-path entries: the same results as memcpy_s / memset_s, but small ordinary requests are carried out
// inline, sparing the library call that dominates a copy of a few bytes.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "bounds_checked.h"
#include "mem_checks.h"
#include "small_copy.h"

namespace otp {
namespace {

// The fast-path entries promise a fixed sequence per count: exact pieces of 16, 8, 4, 2 and 1 bytes, never an
// overlapping cover, with aligned accesses when both addresses are 8-byte aligned. Their tables hold one function
// per count, built from the small-copy helper's loads and stores; an entry ends with `return table[...](...)`, a jump
// into the table, so each function returns EOK.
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

namespace per_count {

// The piece of W bytes: a block, or the unsigned integer of that size.
template <size_t W>
using PieceOf = std::conditional_t<
    W == 16, small_copy::Block,
    std::conditional_t<W == 8, uint64_t,
                       std::conditional_t<W == 4, uint32_t, std::conditional_t<W == 2, uint16_t, uint8_t>>>>;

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
        using T = PieceOf<decltype(width)::value>;
        small_copy::Store(d + at, small_copy::Load<T>(s + at));
    });
}

template <size_t N>
inline void FillPieces(unsigned char* d, unsigned char c) {
    ForEachPiece<N>([d, c](auto width, size_t at) {
        using T = PieceOf<decltype(width)::value>;
        small_copy::Store(d + at, small_copy::Splat<T>(c));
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

}  // namespace per_count

// Entry k copies or fills k + 1 bytes; index only after checking 1 <= size <= the table's length.
constexpr std::array<PerCountCopyFn, kPerCountCopyMax> kCopyAlignedTable =
    per_count::MakeTable<per_count::CopyAlignedOp, PerCountCopyFn>(std::make_index_sequence<kPerCountCopyMax>{});
constexpr std::array<PerCountCopyFn, kPerCountCopyMax> kCopyUnalignedTable =
    per_count::MakeTable<per_count::CopyUnalignedOp, PerCountCopyFn>(std::make_index_sequence<kPerCountCopyMax>{});
constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillZeroTable =
    per_count::MakeTable<per_count::FillAlignedOf<0>::Op, PerCountFillFn>(std::make_index_sequence<kPerCountFillMax>{});
constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillOnesTable =
    per_count::MakeTable<per_count::FillAlignedOf<0xFF>::Op, PerCountFillFn>(
        std::make_index_sequence<kPerCountFillMax>{});
constexpr std::array<PerCountFillFn, kPerCountFillMax> kFillAnyTable =
    per_count::MakeTable<per_count::FillAnyOp, PerCountFillFn>(std::make_index_sequence<kPerCountFillMax>{});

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
