// Memory functions: the result of each check in its order, what the destination holds afterwards, exact byte
// counts of the inline copies and fills at every alignment, overlapping moves, and that no access leaves the
// bounds the arguments give.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_mem_guard.h"

namespace {

using CopyFn = int (*)(void*, size_t, const void*, size_t);
using FillFn = int (*)(void*, size_t, int, size_t);

// Far larger than the buffers behind it, so an entry that cleared or filled this whole capacity
// would run out of the arena. The calls that pass it expect either a refusal without a write or an
// access limited to the count.
constexpr size_t kAboveByteMax = 0x80000000u;
constexpr unsigned char kStale = 0xEE;

struct NamedCopy {
    const char* name;
    CopyFn fn;
    bool trustsAnySize;  // the ...OptTc entries accept destSize above the limit for a valid request
};
struct NamedFill {
    const char* name;
    FillFn fn;
    bool trustsAnySize;
};

// The table loops pick up a new row by themselves, but the alignment test in FastPaths names the
// first three rows by index and must be extended by hand.
const NamedCopy kCopies[] = {
    {"memcpy_s", memcpy_s, false},
    {"memcpy_sOptAsm", memcpy_sOptAsm, false},
    {"memcpy_sOptTc", memcpy_sOptTc, true},
};
const NamedFill kFills[] = {
    {"memset_s", memset_s, false},
    {"memset_sOptAsm", memset_sOptAsm, false},
    {"memset_sOptTc", memset_sOptTc, true},
};

// A 64-byte arena: bytes 0..31 start stale (the destination side), bytes 32..63 hold a counting pattern (the
// source side). Offsets below are into the arena; kNull stands for a null pointer.
constexpr long kNull = -1;
constexpr size_t kArena = 64;

// The source half holds each byte's own offset, 0x20 to 0x3F, which is neither stale, zero nor
// 'A', so copied, cleared and untouched bytes can be told apart.
struct Arena {
    alignas(16) unsigned char bytes[kArena];
    Arena() {
        memset(bytes, kStale, 32);
        for (size_t i = 32; i < kArena; ++i) {
            bytes[i] = static_cast<unsigned char>(i);
        }
    }
    // Offset 0 is a real position, which is why the null marker is negative.
    unsigned char* At(long offset) { return offset == kNull ? nullptr : bytes + offset; }
};

// Selects how ExpectedArena builds its model. kZeroed covers destSize bytes, while kCopied, kMoved
// and kFilled cover count bytes. kCopied and kMoved are computed alike; the two names only tell
// the reader whether the ranges overlap.
enum class After { kUntouched, kZeroed, kCopied, kMoved, kFilled };

// For kZeroed rows dest + destSize must stay within the 64 bytes, because the model really clears
// that much. In other rows destSize is only a claim handed to the entry and may be huge.
struct CopyCase {
    const char* what;
    long dest;
    size_t destSize;
    long src;
    size_t count;
    int expected;
    After after;
};

// Expected arena after a case, built with the C library on a fresh arena.
Arena ExpectedArena(long dest, size_t destSize, long src, size_t count, After after, int c = 0) {
    Arena arena;
    // A row with a null destination has to be kUntouched, since the other branches pass the
    // pointer straight to the C library.
    switch (after) {
        case After::kUntouched:
            break;
        case After::kZeroed:
            memset(arena.At(dest), 0, destSize);
            break;
        case After::kCopied:
        case After::kMoved:
            memmove(arena.At(dest), arena.At(src), count);
            break;
        case After::kFilled:
            memset(arena.At(dest), c, count);
            break;
    }
    return arena;
}

void ExpectArena(const Arena& actual, const Arena& expected) {
    // Covers the full arena, so a write outside the destination or into the source fails as well.
    EXPECT_EQ(0, memcmp(actual.bytes, expected.bytes, kArena));
}

// Cases every copy entry answers alike.
const CopyCase kCopyCases[] = {
    {"capacity 0 is refused before anything else", 0, 0, 32, 0, ERANGE, After::kUntouched},
    {"capacity 0 with a null source", 0, 0, kNull, 4, ERANGE, After::kUntouched},
    {"capacity above the limit with a null destination", kNull, kAboveByteMax, 32, 4, ERANGE, After::kUntouched},
    {"null destination", kNull, 8, 32, 4, EINVAL, After::kUntouched},
    {"null destination comes before a count that does not fit", kNull, 8, 32, 9, EINVAL, After::kUntouched},
    {"null destination and null source", kNull, 8, kNull, 4, EINVAL, After::kUntouched},
    {"null source clears the whole capacity", 0, 8, kNull, 4, EINVAL_CLEARED, After::kZeroed},
    {"null source clears even for count 0", 0, 8, kNull, 0, EINVAL_CLEARED, After::kZeroed},
    {"null source comes before a count that does not fit", 0, 8, kNull, 9, EINVAL_CLEARED, After::kZeroed},
    {"count one above the capacity", 0, 8, 32, 9, ERANGE_CLEARED, After::kZeroed},
    {"count that does not fit, overlapping", 0, 16, 4, 17, ERANGE_CLEARED, After::kZeroed},
    {"count 0 copies nothing", 0, 8, 32, 0, EOK, After::kUntouched},
    {"equal pointers copy nothing", 0, 16, 0, 8, EOK, After::kUntouched},
    {"source above, overlapping", 0, 16, 4, 8, EOVERLAP_CLEARED, After::kZeroed},
    {"source below, overlapping", 4, 16, 0, 8, EOVERLAP_CLEARED, After::kZeroed},
    {"source above by one byte", 0, 16, 1, 2, EOVERLAP_CLEARED, After::kZeroed},
    {"source directly after the destination range", 0, 16, 8, 8, EOK, After::kCopied},
    {"destination directly after the source range", 40, 16, 32, 8, EOK, After::kCopied},
    {"ordinary copy", 0, 16, 32, 16, EOK, After::kCopied},
    {"ordinary copy at the largest capacity", 3, SEC_BYTE_MAX, 41, 21, EOK, After::kCopied},
};

// The rows that break two rules at once fix the order: capacity, null destination, null source,
// fit, then overlap. For example, destination 0 with capacity 16, source 4 and count 17 both
// overlaps and does not fit, and must give ERANGE_CLEARED. Overlap is judged by the count and not
// the capacity: source 8 with count 8 is copied although it lies inside a capacity of 16.
TEST(MemcpyS, ChecksInOrderAndLeavesTheDestinationAsDocumented) {
    for (const auto& entry : kCopies) {
        for (const auto& tc : kCopyCases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + tc.what);
            // A fresh arena for each call, because many rows clear or overwrite the previous
            // contents.
            Arena arena;
            EXPECT_EQ(tc.expected, entry.fn(arena.At(tc.dest), tc.destSize, arena.At(tc.src), tc.count));
            ExpectArena(arena, ExpectedArena(tc.dest, tc.destSize, tc.src, tc.count, tc.after));
        }
    }
}

TEST(MemcpyS, CapacityAboveTheLimitIsRefusedExceptByTheTrustingEntries) {
    for (const auto& entry : kCopies) {
        SCOPED_TRACE(entry.name);
        Arena arena;
        int expected = entry.trustsAnySize ? EOK : ERANGE;
        EXPECT_EQ(expected, entry.fn(arena.At(0), kAboveByteMax, arena.At(32), 8));
        // The capacity passed here is 0 because neither kCopied nor kUntouched reads it.
        ExpectArena(arena, ExpectedArena(0, 0, 32, 8, entry.trustsAnySize ? After::kCopied : After::kUntouched));

        // A failing request with such a capacity is classified as any other: the capacity check comes first.
        Arena failing;
        // Neither call may clear, even in the trusting entry: the first has a null source and the
        // second an overlap, both of which would clear a capacity within the limit, but here that
        // would write far past the arena. One untouched arena therefore serves as the model for
        // both.
        EXPECT_EQ(ERANGE, entry.fn(failing.At(0), kAboveByteMax, nullptr, 8));
        EXPECT_EQ(ERANGE, entry.fn(failing.At(0), SIZE_MAX, failing.At(4), 8));
        ExpectArena(failing, Arena());
    }
}

TEST(MemmoveS, AllowsOverlapAndOtherwiseChecksLikeMemcpyS) {
    // The first two rows repeat the overlaps that memcpy_s refuses with EOVERLAP_CLEARED. The
    // third moves 32..62 to 33..63, ending exactly at the arena's last byte, so a forward
    // byte-by-byte copy would smear the first value over the rest.
    const CopyCase cases[] = {
        {"source above, overlapping", 0, 16, 4, 8, EOK, After::kMoved},
        {"source below, overlapping", 4, 16, 0, 8, EOK, After::kMoved},
        {"whole capacity onto itself shifted by one", 33, 31, 32, 31, EOK, After::kMoved},
        {"capacity 0", 0, 0, 32, 0, ERANGE, After::kUntouched},
        {"capacity above the limit", 0, kAboveByteMax, 32, 4, ERANGE, After::kUntouched},
        {"null destination", kNull, 8, 32, 4, EINVAL, After::kUntouched},
        {"null source", 0, 8, kNull, 4, EINVAL_CLEARED, After::kZeroed},
        {"count above the capacity", 0, 8, 4, 9, ERANGE_CLEARED, After::kZeroed},
        {"count 0", 0, 8, 4, 0, EOK, After::kUntouched},
        {"equal pointers", 0, 8, 0, 8, EOK, After::kUntouched},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Arena arena;
        EXPECT_EQ(tc.expected, memmove_s(arena.At(tc.dest), tc.destSize, arena.At(tc.src), tc.count));
        ExpectArena(arena, ExpectedArena(tc.dest, tc.destSize, tc.src, tc.count, tc.after));
    }
}

// `c` stays an int so that rows can pass values outside a byte, such as 0x1C3, which must be
// stored as 0xC3, and -1, stored as 0xFF.
struct FillCase {
    const char* what;
    long dest;
    size_t destSize;
    int c;
    size_t count;
    int expected;
    After after;
};

// Two answers differ from the copies: capacity 0 with count 0 succeeds when the destination is not
// null, and a count that does not fit writes the fill value over the capacity, not zeros, although
// the result is still ERANGE_CLEARED.
TEST(MemsetS, ChecksInOrderAndFillsTheCapacityOnOverflow) {
    const FillCase cases[] = {
        {"capacity 0 and count 0 is a valid empty fill", 0, 0, 'A', 0, EOK, After::kUntouched},
        {"capacity 0 with a count", 0, 0, 'A', 1, ERANGE, After::kUntouched},
        {"null destination with capacity 0", kNull, 0, 'A', 0, ERANGE, After::kUntouched},
        {"null destination", kNull, 8, 'A', 4, EINVAL, After::kUntouched},
        {"count above the capacity fills the capacity with the value", 0, 8, 'A', 9, ERANGE_CLEARED, After::kFilled},
        {"ordinary fill", 0, 8, 'A', 5, EOK, After::kFilled},
        {"only the low 8 bits of the value are stored", 0, 32, 0x1C3, 32, EOK, After::kFilled},
        {"zero fill", 0, 32, 0, 17, EOK, After::kFilled},
        {"all-ones fill", 0, 32, 0xFF, 31, EOK, After::kFilled},
        {"minus one fills with 0xFF", 1, 31, -1, 30, EOK, After::kFilled},
        {"count 0 writes nothing", 0, 8, 'A', 0, EOK, After::kUntouched},
        {"fill at the largest capacity", 0, SEC_BYTE_MAX, 'z', 20, EOK, After::kFilled},
    };
    for (const auto& entry : kFills) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + tc.what);
            Arena arena;
            EXPECT_EQ(tc.expected, entry.fn(arena.At(tc.dest), tc.destSize, tc.c, tc.count));
            // On overflow the entry fills only what it was told exists: with capacity 8 and count
            // 9 the model holds 8 bytes of 'A'. In the other rows the count is the length, and
            // kUntouched ignores it.
            size_t filled = tc.expected == ERANGE_CLEARED ? tc.destSize : tc.count;
            ExpectArena(arena, ExpectedArena(tc.dest, 0, 0, filled, tc.after, tc.c));
        }
    }
}

TEST(MemsetS, CapacityAboveTheLimitIsRefusedExceptByTheTrustingEntry) {
    for (const auto& entry : kFills) {
        SCOPED_TRACE(entry.name);
        Arena arena;
        EXPECT_EQ(entry.trustsAnySize ? EOK : ERANGE, entry.fn(arena.At(0), kAboveByteMax, 'x', 4));
        // A refused call is modelled as a fill of 0 bytes, which leaves the arena as it started.
        ExpectArena(arena, ExpectedArena(0, 0, 0, entry.trustsAnySize ? 4 : 0, After::kFilled, 'x'));
        // The limit is checked before the null destination, so the result is ERANGE and not
        // EINVAL, for the trusting entry too.
        EXPECT_EQ(ERANGE, entry.fn(nullptr, kAboveByteMax, 'x', 4));
    }
}

struct WideCase {
    const char* what;
    long dest;  // offsets in wide characters into a 16-unit arena; units 8..15 hold the source text
    // Counted in wide characters. The row with 0x20000000 stands for 0x80000000 bytes where
    // wchar_t takes 4 bytes, the same size as kAboveByteMax.
    size_t destSize;
    long src;
    size_t count;
    int expected;
    After after;
};

// The order differs from the byte copies here: with a null destination, count 5 against capacity 4
// is ERANGE, where memcpy_s answers EINVAL to the like request.
TEST(WmemcpyS, CountsInWideCharactersAndChecksFitBeforeNullDestination) {
    using WideFn = int (*)(wchar_t*, size_t, const wchar_t*, size_t);
    const WideCase cases[] = {
        {"count above the capacity with a null destination is a range error", kNull, 4, 8, 5, ERANGE,
         After::kUntouched},
        {"null destination with a fitting count", kNull, 4, 8, 3, EINVAL, After::kUntouched},
        {"capacity above the wide limit", 0, 0x20000000, 8, 1, ERANGE, After::kUntouched},
        {"capacity 0", 0, 0, 8, 0, ERANGE, After::kUntouched},
        {"count above the capacity clears every unit", 0, 4, 8, 5, ERANGE_CLEARED, After::kZeroed},
        {"null source clears every unit", 0, 4, kNull, 2, EINVAL_CLEARED, After::kZeroed},
        {"ordinary copy", 0, 8, 8, 8, EOK, After::kCopied},
        {"copy at the largest wide capacity", 1, SEC_WCHAR_MAX, 9, 3, EOK, After::kCopied},
    };
    // Copy and move can share the rows because none of them overlaps; the ordinary copy of 8 units
    // from 8 to 0 only touches. A row with overlapping ranges would need separate expectations.
    const struct {
        const char* name;
        WideFn fn;
    } entries[] = {{"wmemcpy_s", wmemcpy_s}, {"wmemmove_s", wmemmove_s}};
    for (const auto& entry : entries) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + tc.what);
            wchar_t arena[16];
            wchar_t expected[16];
            for (int i = 0; i < 16; ++i) {
                // Units 0..7 become '?' and units 8..15 the letters 'i' to 'p', identically in
                // both arrays, so the model starts from the state the entry sees.
                arena[i] = expected[i] = i < 8 ? L'?' : L'a' + i;
            }
            auto at = [&arena](long offset) { return offset == kNull ? nullptr : arena + offset; };
            EXPECT_EQ(tc.expected, entry.fn(at(tc.dest), tc.destSize, at(tc.src), tc.count));
            if (tc.after == After::kZeroed) {
                // memset counts bytes, hence the factor; the whole capacity is cleared, not just
                // the count.
                memset(expected + tc.dest, 0, tc.destSize * sizeof(wchar_t));
            } else if (tc.after == After::kCopied) {
                wmemmove(expected + tc.dest, expected + tc.src, tc.count);
            }
            EXPECT_EQ(0, wmemcmp(arena, expected, 16));
        }
    }
}

TEST(WmemcpyS, OverlapIsRefusedByCopyAndAllowedByMove) {
    // Fifteen letters and the terminator fill the 16 units exactly.
    wchar_t copyArena[16] = L"abcdefghijklmno";
    // Source units 2..5 share 2 and 3 with destination units 0..3. The refusal clears the full
    // capacity of 8, and the check of unit 8 shows that it stops there.
    EXPECT_EQ(EOVERLAP_CLEARED, wmemcpy_s(copyArena, 8, copyArena + 2, 4));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(L'\0', copyArena[i]);
    }
    EXPECT_EQ(L'i', copyArena[8]);

    wchar_t moveArena[16] = L"abcdefghijklmno";
    EXPECT_EQ(EOK, wmemmove_s(moveArena, 8, moveArena + 2, 4));
    // Only the four moved units change: "cdef" lands in front, and units 4..7 keep "efgh" although
    // they belong to the capacity.
    EXPECT_EQ(0, wmemcmp(moveArena, L"cdefefghijklmno", 16));
    // Ranges that touch are apart for the copy.
    EXPECT_EQ(EOK, wmemcpy_s(copyArena + 4, 4, copyArena + 8, 4));
}

TEST(GetOvSecureCVersion, ReturnsTheTextAndStoresTheNumberWhenAsked) {
    // The pointer is optional; the text must come back without it.
    EXPECT_STREQ("1.1.16", GetOvSecureCVersion(nullptr));
    unsigned short version = 0;
    EXPECT_STREQ("1.1.16", GetOvSecureCVersion(&version));
    EXPECT_EQ(0x0510, version);
}

// Counts 0 to 80 one by one, then those around each size class of the inline copies and fills up to past the
// largest (256 bytes), at every alignment pair: exactly `count` bytes change, equal to the C library's result, and
// the bytes around stay as they were.
constexpr size_t kLargestTestedCount = 300;

// Yields 0..80, then 95..97, 127..129, 191..193, 255..257 and 300, without repeats. Zero is
// included, so a test must either expect the copies to refuse it, as a capacity equal to the count
// is then 0 too, or skip it.
std::vector<size_t> TestedCounts() {
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 80; ++count) {
        counts.push_back(count);
    }
    for (size_t edge : {96, 128, 192, 256}) {
        for (size_t count = edge - 1; count <= edge + 1; ++count) {
            counts.push_back(count);
        }
    }
    counts.push_back(kLargestTestedCount);
    return counts;
}

TEST(FastPaths, CopyAndFillExactlyTheCountAtEveryAlignment) {
    constexpr size_t kSlack = 16;
    // The furthest source starts at 16 + 7 and ends at 323 of 332 bytes. Destinations get kSlack
    // more, which leaves at least 25 stale bytes behind the range.
    constexpr size_t kRoom = kSlack + kLargestTestedCount + 16;
    const NamedCopy kMove = {"memmove_s", memmove_s, false};
    for (size_t count : TestedCounts()) {
        for (size_t destMisalign = 0; destMisalign < 8; ++destMisalign) {
            for (size_t srcMisalign = 0; srcMisalign < 8; ++srcMisalign) {
                SCOPED_TRACE(testing::Message()
                             << "count " << count << " dest+" << destMisalign << " src+" << srcMisalign);
                alignas(8) unsigned char src[kRoom];
                for (size_t i = 0; i < sizeof(src); ++i) {
                    src[i] = static_cast<unsigned char>(i * 7 + 1);
                }
                // The array is aligned to 8 and kSlack is a multiple of 8, so srcMisalign is the
                // pointer's true distance from an 8-byte boundary. The destination works the same
                // way.
                const unsigned char* from = src + kSlack + srcMisalign;
                for (const auto* entry : {&kCopies[0], &kCopies[1], &kCopies[2], &kMove}) {
                    alignas(8) unsigned char dest[kRoom + kSlack];
                    alignas(8) unsigned char expected[sizeof(dest)];
                    memset(dest, kStale, sizeof(dest));
                    memset(expected, kStale, sizeof(expected));
                    unsigned char* to = dest + kSlack + destMisalign;
                    memcpy(expected + kSlack + destMisalign, from, count);
                    // The capacity equals the count, the tightest request that still fits. For
                    // count 0 that makes it a capacity of 0, which the copies refuse but the fills
                    // below accept.
                    EXPECT_EQ(count == 0 ? ERANGE : EOK, entry->fn(to, count, from, count)) << entry->name;
                    EXPECT_EQ(0, memcmp(dest, expected, sizeof(dest))) << entry->name;
                }
                if (srcMisalign != 0) {
                    continue;  // fills have no source
                }
                // 0xFF and -1 must store the same byte, though they reach the entry as different
                // ints; this catches a fill that spreads the value without first cutting it to 8
                // bits.
                for (int c : {0, 0xFF, -1, int{'q'}}) {
                    for (const auto& entry : kFills) {
                        alignas(8) unsigned char dest[kRoom + kSlack];
                        alignas(8) unsigned char expected[sizeof(dest)];
                        memset(dest, kStale, sizeof(dest));
                        memset(expected, kStale, sizeof(expected));
                        memset(expected + kSlack + destMisalign, c, count);
                        EXPECT_EQ(EOK, entry.fn(dest + kSlack + destMisalign, count, c, count)) << entry.name;
                        EXPECT_EQ(0, memcmp(dest, expected, sizeof(dest))) << entry.name << " value " << c;
                    }
                }
            }
        }
    }
}

// memmove_s of every tested count with the source at every distance from one past the count below the
// destination to one past it above: the arena ends as the C library's memmove leaves it.
TEST(MemmoveS, MovesOverlappingRangesAtEveryDistance) {
    constexpr size_t kLargest = kLargestTestedCount;
    constexpr size_t kArenaBytes = 3 * kLargest + 8;
    for (size_t count : TestedCounts()) {
        if (count == 0) {
            continue;
        }
        // Leaves room below for the largest count and its one-byte gap: for count 300 the source
        // runs from 1 to 603 and ends at most at 903 of the 908 bytes, so dest - count - 1 cannot
        // wrap below zero.
        const size_t dest = kLargest + 2;
        for (size_t src = dest - count - 1; src <= dest + count + 1; ++src) {
            SCOPED_TRACE(testing::Message()
                         << "count " << count << " source at " << src << ", destination at " << dest);
            std::vector<unsigned char> actual(kArenaBytes);
            for (size_t i = 0; i < actual.size(); ++i) {
                // 13 is odd, so 256 neighbouring bytes are all different and a shifted move shows.
                actual[i] = static_cast<unsigned char>(i * 13 + 5);
            }
            std::vector<unsigned char> expected = actual;
            memmove(expected.data() + dest, expected.data() + src, count);
            ASSERT_EQ(EOK, memmove_s(actual.data() + dest, count, actual.data() + src, count));
            ASSERT_EQ(expected, actual);
        }
    }
}

// memcpy_s of every tested count between ranges that just touch (copied, as memcpy leaves them) or share one byte
// (refused, the whole capacity cleared), the source below and above, with the capacity exactly the count and one
// more: the overlap and fit rules at every size class of the inline copies.
TEST(MemcpyS, CopiesTouchingRangesAndRefusesThoseThatShareAByteAtEveryCount) {
    constexpr size_t kLargest = kLargestTestedCount;
    constexpr size_t kArenaBytes = 3 * kLargest + 8;
    const size_t dest = kLargest + 2;
    for (const auto& entry : kCopies) {
        for (size_t count : TestedCounts()) {
            if (count == 0) {
                continue;
            }
            // The spare byte of the larger capacity has to survive a successful copy and be
            // cleared on a refusal.
            for (size_t destSize : {count, count + 1}) {
                // Two touching sources, below and above, then two sharing one byte. For count 4
                // and destination 302..305 they start at 298, 306, 299 and 305; the third shares
                // byte 302, the fourth byte 305.
                for (size_t src : {dest - count, dest + count, dest - count + 1, dest + count - 1}) {
                    if (src == dest) {
                        continue;  // a count of 1 shares its byte only as the same pointer, which copies nothing
                    }
                    SCOPED_TRACE(testing::Message() << entry.name << " count " << count << " capacity " << destSize
                                                    << " source at " << src << ", destination at " << dest);
                    std::vector<unsigned char> actual(kArenaBytes);
                    for (size_t i = 0; i < actual.size(); ++i) {
                        actual[i] = static_cast<unsigned char>(i * 13 + 5);
                    }
                    std::vector<unsigned char> expected = actual;
                    // Uses the count, as the entries must: with a capacity of count + 1, a source
                    // at dest + count begins inside the capacity and is still copied.
                    bool apart = src + count <= dest || dest + count <= src;
                    if (apart) {
                        memcpy(expected.data() + dest, expected.data() + src, count);
                    } else {
                        memset(expected.data() + dest, 0, destSize);
                    }
                    ASSERT_EQ(apart ? EOK : EOVERLAP_CLEARED,
                              entry.fn(actual.data() + dest, destSize, actual.data() + src, count));
                    ASSERT_EQ(expected, actual);
                }
            }
        }
    }
}

// With both objects exactly `count` bytes and bordered by memory the process may not touch, every entry copies,
// fills and clears without a stray access, for every tested count.
TEST(FastPaths, NeverTouchABytePastTheBound) {
    for (size_t count : TestedCounts()) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        otp_test::ForEachGuardedPair(count, count, [count](unsigned char* dest, unsigned char* src) {
            for (size_t i = 0; i < count; ++i) {
                // The cast wraps the value for longer counts: index 208 gives 0x100, stored as 0.
                src[i] = static_cast<unsigned char>(0x30 + i);
            }
            for (const auto& entry : kCopies) {
                EXPECT_EQ(count == 0 ? ERANGE : EOK, entry.fn(dest, count, src, count)) << entry.name;
                EXPECT_EQ(0, memcmp(dest, src, count)) << entry.name;
                // Clearing on a count that does not fit stays within the capacity too.
                EXPECT_EQ(count == 0 ? ERANGE : ERANGE_CLEARED, entry.fn(dest, count, src, count + 1));
            }
            EXPECT_EQ(count == 0 ? ERANGE : EOK, memmove_s(dest, count, src, count));
            for (const auto& entry : kFills) {
                // Neighbouring values differ, so each nonempty fill has to replace what the one
                // before it left.
                for (int c : {0, 0xFF, int{'q'}}) {
                    EXPECT_EQ(EOK, entry.fn(dest, count, c, count)) << entry.name;
                    for (size_t i = 0; i < count; ++i) {
                        ASSERT_EQ(static_cast<unsigned char>(c), dest[i]) << entry.name;
                    }
                    // The overflowing fill writes up to the last permitted byte and no further;
                    // for count 0 it is capacity 0 with count 1, a plain ERANGE.
                    EXPECT_EQ(count == 0 ? ERANGE : ERANGE_CLEARED, entry.fn(dest, count, c, count + 1));
                }
            }
        });
    }
}

}  // namespace
