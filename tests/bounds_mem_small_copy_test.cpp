// The inline copies and fills of the small-copy helper, each routine called directly so that the portable path
// runs also where the entries would take the AVX2 fill: exactly the requested bytes change, equal to what the C
// library's memmove and memset leave, for every count each routine takes, at every alignment and (for moves)
// every overlap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "small_copy.h"

namespace {

// Stale bytes kept on both sides of a destination. With toAt at most 7, a range that starts at
// kSlack + toAt in a buffer of n + 2 * kSlack still has at least 33 bytes behind it, so a write
// that runs over by up to that many lands where the comparison sees it.
constexpr size_t kSlack = 40;
// Differs from the three fill values used below, so a byte a fill skipped or wrote by mistake
// cannot pass for a correct one.
constexpr unsigned char kStale = 0xEE;

using MoveFn = void (*)(unsigned char*, const unsigned char*, size_t);
using FillFn = void (*)(unsigned char*, unsigned char, size_t);

// Fixes the template's limit, which gives the table a plain function of type FillFn to point at.
void FillWithPortable(unsigned char* to, unsigned char c, size_t n) {
    otp::FillUpTo<otp::kInlineBytesMax>(to, c, n);
}

void MoveWithPortable(unsigned char* to, const unsigned char* from, size_t n) {
    otp::MoveUpTo<otp::kInlineBytesMax>(to, from, n);
}

void FillThroughEntryPath(unsigned char* to, unsigned char c, size_t n) {
    otp::FillBytes(to, c, n);
}

// What a routine needs of the processor beyond the build's baseline.
enum class Needs { kNothing, kAvx2, kAvx512 };

#if defined(__x86_64__) && !defined(__AVX2__)
// The vector routines of the entries the loader picks on AMD's processors, 32-byte and 64-byte blocks; called
// only where the processor has what they need, each class by the routine the entries use for it; every count they
// take is below the large case.
__attribute__((target("avx2"))) void MoveWithWide(unsigned char* to, const unsigned char* from, size_t n) {
    using otp::small_copy::WideBlock;
    // A count of 128 still goes to TransferBytesWide; 129 is the first for TransferBytesAboveWide.
    // The wrapper drops the result, since the tests judge only the bytes.
    if (n > 128) {
        otp::small_copy::TransferBytesAboveWide<WideBlock>(to, from, n, [] { return EOK; });
    } else {
        otp::small_copy::TransferBytesWide<WideBlock>(to, from, n, [] { return EOK; });
    }
}

// The attribute lets this one function use AVX2 while the rest of the build keeps its baseline. On
// a processor without AVX2 the call could die on an illegal instruction, so its table row must
// carry Needs::kAvx2.
__attribute__((target("avx2"))) void FillWithWide(unsigned char* to, unsigned char c, size_t n) {
    otp::small_copy::FillBytesWide<otp::small_copy::WideBlock>(to, c, n, [] { return EOK; });
}

__attribute__((target("avx512f,avx512bw"))) void MoveWithLines(unsigned char* to, const unsigned char* from, size_t n) {
    using otp::small_copy::LineBlock;
    if (n > 128) {
        otp::small_copy::TransferBytesAboveWide<LineBlock>(to, from, n, [] { return EOK; });
    } else {
        otp::small_copy::TransferBytesWide<LineBlock>(to, from, n, [] { return EOK; });
    }
}

__attribute__((target("avx512f,avx512bw"))) void FillWithLines(unsigned char* to, unsigned char c, size_t n) {
    otp::small_copy::FillBytesWide<otp::small_copy::LineBlock>(to, c, n, [] { return EOK; });
}
#endif

// One row per routine under test. `largest` is inclusive: the loops run up to and with it, so it
// must not exceed what the routine accepts.
struct NamedMove {
    const char* name;
    MoveFn fn;
    size_t largest;
    Needs needs;
};
struct NamedFill {
    const char* name;
    FillFn fn;
    size_t largest;
    Needs needs;
};

// The name only labels failures. For the two vector rows a failure with n above 128 comes from
// TransferBytesAboveWide, whatever the label says.
const NamedMove kMoves[] = {
    {"MoveUpTo", MoveWithPortable, otp::kInlineBytesMax, Needs::kNothing},
    {"CopyShort", otp::CopyShort, otp::kShortCopyMax, Needs::kNothing},
#if defined(__x86_64__) && !defined(__AVX2__)
    {"TransferBytesWide<WideBlock>", MoveWithWide, otp::kInlineBytesMax, Needs::kAvx2},
    {"TransferBytesWide<LineBlock>", MoveWithLines, otp::kInlineBytesMax, Needs::kAvx512},
#endif
};
const NamedFill kFills[] = {
    {"FillUpTo", FillWithPortable, otp::kInlineBytesMax, Needs::kNothing},
    {"FillBytes", FillThroughEntryPath, otp::kInlineBytesMax, Needs::kNothing},
    {"FillShort", otp::FillShort, otp::kShortFillMax, Needs::kNothing},
#if defined(__x86_64__) && !defined(__AVX2__)
    {"FillBytesWide<WideBlock>", FillWithWide, otp::kInlineBytesMax, Needs::kAvx2},
    {"FillBytesWide<LineBlock>", FillWithLines, otp::kInlineBytesMax, Needs::kAvx512},
#endif
};

// Asks the processor at run time when the vector rows are compiled in; kNothing takes the default
// branch. In other builds the tables hold only kNothing rows. A row that cannot run is skipped
// silently, so a pass does not show that it ran.
bool Runs(Needs needs) {
#if defined(__x86_64__) && !defined(__AVX2__)
    switch (needs) {
        case Needs::kAvx2:
            return otp::small_copy::HasWideBlocks();
        case Needs::kAvx512:
            return otp::small_copy::HasLineBlocks();
        default:
            return true;
    }
#else
    return needs == Needs::kNothing;
#endif
}

// Counts up in steps of 31 modulo 256: 7, 38, 69 and so on. Since 31 is odd, 256 neighbouring
// bytes are all different, so a copy from a slightly wrong offset changes the result.
std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

TEST(SmallCopy, MovesExactlyTheCountAtEveryAlignment) {
    for (const auto& move : kMoves) {
        if (!Runs(move.needs))
            continue;
        for (size_t n = 0; n <= move.largest; ++n) {
            for (size_t toAt = 0; toAt < 8; ++toAt) {
                for (size_t fromAt = 0; fromAt < 8; ++fromAt) {
                    SCOPED_TRACE(testing::Message() << move.name << " n " << n << " to+" << toAt << " from+" << fromAt);
                    std::vector<unsigned char> from = Pattern(n + kSlack);
                    std::vector<unsigned char> to(n + 2 * kSlack, kStale);
                    std::vector<unsigned char> expected = to;
                    memmove(expected.data() + kSlack + toAt, from.data() + fromAt, n);
                    move.fn(to.data() + kSlack + toAt, from.data() + fromAt, n);
                    // Compares the whole buffer, slack included. The assertion ends the test at
                    // the first mismatch, which keeps one broken routine from reporting thousands
                    // of combinations.
                    ASSERT_EQ(expected, to);
                }
            }
        }
    }
}

TEST(SmallCopy, MovesOverlappingRangesAtEveryDistance) {
    for (const auto& move : kMoves) {
        if (!Runs(move.needs))
            continue;
        for (size_t n = 1; n <= move.largest; ++n) {
            // The source slides from one byte clear below the destination to one byte clear above
            // it. For n = 4 the destination is 5..8; the first source is 0..3, the last 10..13,
            // and equal pointers come up at 5.
            const size_t to = n + 1;
            for (size_t from = 0; from <= 2 * n + 2; ++from) {
                SCOPED_TRACE(testing::Message() << move.name << " n " << n << " from " << from << " to " << to);
                // The highest source ends at 3 * n + 2, so both ranges stay inside the buffer at
                // every step.
                std::vector<unsigned char> actual = Pattern(3 * n + 4);
                std::vector<unsigned char> expected = actual;
                memmove(expected.data() + to, expected.data() + from, n);
                move.fn(actual.data() + to, actual.data() + from, n);
                ASSERT_EQ(expected, actual);
            }
        }
    }
}

TEST(SmallCopy, FillsExactlyTheCountAtEveryAlignment) {
    for (const auto& fill : kFills) {
        if (!Runs(fill.needs))
            continue;
        for (size_t n = 0; n <= fill.largest; ++n) {
            for (size_t toAt = 0; toAt < 8; ++toAt) {
                for (unsigned char c : {0x00, 0xFF, 0x5A}) {
                    // int{c} prints the value as a number instead of a raw character.
                    SCOPED_TRACE(testing::Message()
                                 << fill.name << " n " << n << " to+" << toAt << " value " << int{c});
                    std::vector<unsigned char> to(n + 2 * kSlack, kStale);
                    std::vector<unsigned char> expected = to;
                    memset(expected.data() + kSlack + toAt, c, n);
                    fill.fn(to.data() + kSlack + toAt, c, n);
                    ASSERT_EQ(expected, to);
                }
            }
        }
    }
}

}  // namespace
