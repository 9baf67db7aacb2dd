// String functions: each check in its order, what the destination holds afterwards (narrow and wide alike),
// tokenising, line input, and the two error classifiers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bounds_checked.h"

namespace {

using namespace std::literals;

// The widest real capacity in the table is 40 units at offset 0, so at least 8 units of filler
// remain behind a destination to show a write past its end.
constexpr size_t kArenaUnits = 48;
// Destinations are offsets, so a null pointer needs a value that can never be an offset into the
// arena.
constexpr size_t kNullDest = SIZE_MAX;
// The limit differs between char and wchar_t, so the shared table holds this marker and Resolve
// puts in the real number for the unit type under test.
constexpr size_t kAboveLimit = SIZE_MAX - 1;  // stands for the unit's limit + 1
// Occurs in no case text, so a stray terminator or copied character in an untouched unit shows up
// in the comparison.
constexpr char kFiller = '#';

// Names the operation without its unit type, so one table can drive the narrow and the wide
// functions through Family.
enum class Op { kCopy, kCopyCounted, kConcat, kConcatCounted };

// Tells RunCases where the source pointer comes from: a separate buffer, null, or the arena
// itself, which is how overlap is set up.
struct Src {
    enum Kind { kText, kNull, kArena } kind;
    const char* text;  // kText
    size_t off;        // kArena: offset into the arena
};
Src Text(const char* t) {
    return {Src::kText, t, 0};
}
Src Null() {
    return {Src::kNull, nullptr, 0};
}
Src InArena(size_t off) {
    // The offset counts from the start of the arena, not from the destination: with dest 4,
    // InArena(1) starts three units before it.
    return {Src::kArena, nullptr, off};
}

// The arena starts as kFiller everywhere with `init` (terminators spelled out) copied to its start. After the
// call it must be: unchanged for ERANGE and EINVAL; unchanged but for dest[0] = 0 for the _CLEARED codes;
// unchanged but for `want` and its terminator written at dest for 0.
struct Case {
    const char* what;
    Op op;
    // A string_view with its own length, because the text may hold terminators in the middle:
    // "abc\0de\0"sv is 7 units, while a plain C string would end after "abc". Without a
    // spelled-out terminator, filler follows directly and no terminator exists in the arena after
    // that text.
    std::string_view init;
    size_t dest;  // offset, or kNullDest
    size_t destSize;
    Src src;
    // Passed on for the two counted operations; the other two ignore it.
    size_t count;
    int expected;
    // The whole string expected at dest, including the old text for an append. It is read when
    // expected is EOK and is null in the error cases.
    const char* want;
};

// Some cases break two rules at once to pin the order of checks: a null destination with capacity
// 0 gives ERANGE, so capacity is judged first. Overlap depends on the units really copied, not on
// the capacity: in "abcdefg" with dest 0 and capacity 8, the source at 4 needs 4 units and writes
// 0 to 3, which is fine, while the source at 3 needs 5 and would write over unit 3. Appending a
// string to itself is expected to give ERANGE_CLEARED although 3 + 3 + 1 units would fit in 8.
const Case kCases[] = {
    // strcpy_s
    {"copy that fits", Op::kCopy, ""sv, 0, 4, Text("abc"), 0, EOK, "abc"},
    {"copy one unit short", Op::kCopy, "zz\0"sv, 0, 3, Text("abc"), 0, ERANGE_CLEARED, nullptr},
    {"copy with capacity 0", Op::kCopy, "zz\0"sv, 0, 0, Text("a"), 0, ERANGE, nullptr},
    {"copy with capacity above the limit", Op::kCopy, "zz\0"sv, 0, kAboveLimit, Text("a"), 0, ERANGE, nullptr},
    {"copy from null", Op::kCopy, "zz\0"sv, 0, 4, Null(), 0, EINVAL_CLEARED, nullptr},
    {"copy to null", Op::kCopy, ""sv, kNullDest, 4, Text("a"), 0, EINVAL, nullptr},
    {"copy to null with capacity 0", Op::kCopy, ""sv, kNullDest, 0, Text("a"), 0, ERANGE, nullptr},
    {"copy of the empty string", Op::kCopy, "zz\0"sv, 0, 1, Text(""), 0, EOK, ""},
    {"copy onto itself", Op::kCopy, "abc\0"sv, 0, 8, InArena(0), 0, EOK, "abc"},
    {"copy onto itself without a terminator in reach", Op::kCopy, "abcdefgh"sv, 0, 8, InArena(0), 0, ERANGE_CLEARED,
     nullptr},
    {"copy to a destination inside the source", Op::kCopy, "abc\0"sv, 2, 6, InArena(0), 0, EOVERLAP_CLEARED, nullptr},
    {"copy from a source inside the destination", Op::kCopy, "abcdefg\0"sv, 0, 8, InArena(3), 0, EOVERLAP_CLEARED,
     nullptr},
    {"copy from right after the destination's units", Op::kCopy, "abcdefg\0"sv, 0, 8, InArena(4), 0, EOK, "efg"},
    {"copy to right after the source's units", Op::kCopy, "abc\0"sv, 4, 4, InArena(0), 0, EOK, "abc"},
    {"31 characters, the longest inline copy", Op::kCopy, ""sv, 0, 32, Text("0123456789012345678901234567890"), 0, EOK,
     "0123456789012345678901234567890"},
    {"32 characters", Op::kCopy, ""sv, 1, 33, Text("01234567890123456789012345678901"), 0, EOK,
     "01234567890123456789012345678901"},
    {"40 characters into 40 units", Op::kCopy, "zz\0"sv, 0, 40, Text("0123456789012345678901234567890123456789"), 0,
     ERANGE_CLEARED, nullptr},

    // strncpy_s
    {"counted copy cut by the count", Op::kCopyCounted, ""sv, 0, 5, Text("abcdef"), 4, EOK, "abcd"},
    {"counted copy whose count reaches the capacity", Op::kCopyCounted, "zz\0"sv, 0, 5, Text("abcdef"), 5,
     ERANGE_CLEARED, nullptr},
    {"counted copy of a short source with a large count", Op::kCopyCounted, ""sv, 0, 5, Text("abc"), 10, EOK, "abc"},
    {"counted copy that just fits", Op::kCopyCounted, ""sv, 0, 5, Text("abcd"), 9, EOK, "abcd"},
    {"counted copy of count 0 empties the destination", Op::kCopyCounted, "zz\0"sv, 0, 5, Text("abc"), 0, EOK, ""},
    {"counted copy with the count above the limit", Op::kCopyCounted, "zz\0"sv, 0, 5, Text("abc"), kAboveLimit,
     ERANGE_CLEARED, nullptr},
    {"counted copy from null comes before the count", Op::kCopyCounted, "zz\0"sv, 0, 5, Null(), kAboveLimit,
     EINVAL_CLEARED, nullptr},
    {"counted copy to null", Op::kCopyCounted, ""sv, kNullDest, 5, Text("abc"), 3, EINVAL, nullptr},
    {"counted copy with capacity 0", Op::kCopyCounted, "zz\0"sv, 0, 0, Text("abc"), 0, ERANGE, nullptr},
    {"counted copy onto itself keeps the first count characters", Op::kCopyCounted, "abcdef\0"sv, 0, 10, InArena(0), 3,
     EOK, "abc"},
    {"counted copy to a destination inside the source", Op::kCopyCounted, "abcdef\0"sv, 2, 8, InArena(0), 3,
     EOVERLAP_CLEARED, nullptr},
    {"counted copy from right after the written units", Op::kCopyCounted, "abcdef\0"sv, 0, 8, InArena(3), 2, EOK, "de"},

    // strcat_s
    {"append that fits", Op::kConcat, "abc\0"sv, 0, 8, Text("de"), 0, EOK, "abcde"},
    {"append that fills the last unit", Op::kConcat, "abcde\0"sv, 0, 8, Text("de"), 0, EOK, "abcdede"},
    {"append one unit short", Op::kConcat, "abcdef\0"sv, 0, 8, Text("de"), 0, ERANGE_CLEARED, nullptr},
    {"append to an unterminated destination", Op::kConcat, "abcdefgh"sv, 0, 8, Text("de"), 0, EINVAL_CLEARED, nullptr},
    {"append a string to itself", Op::kConcat, "abc\0"sv, 0, 8, InArena(0), 0, ERANGE_CLEARED, nullptr},
    {"append an unterminated string to itself", Op::kConcat, "abcdefgh"sv, 0, 8, InArena(0), 0, EINVAL_CLEARED,
     nullptr},
    {"append from null", Op::kConcat, "abc\0"sv, 0, 8, Null(), 0, EINVAL_CLEARED, nullptr},
    {"append to null", Op::kConcat, ""sv, kNullDest, 8, Text("a"), 0, EINVAL, nullptr},
    {"append with capacity 0", Op::kConcat, "abc\0"sv, 0, 0, Text("a"), 0, ERANGE, nullptr},
    {"append the empty string", Op::kConcat, "abc\0"sv, 0, 4, Text(""), 0, EOK, "abc"},
    {"append from the destination's free units", Op::kConcat, "abc\0de\0"sv, 0, 8, InArena(4), 0, EOVERLAP_CLEARED,
     nullptr},
    {"append from right after an unterminated destination", Op::kConcat, "abcdefgh\0"sv, 0, 8, InArena(8), 0,
     EINVAL_CLEARED, nullptr},
    {"append from a source that runs into the destination", Op::kConcat, "wxyzabc\0"sv, 4, 8, InArena(1), 0,
     EOVERLAP_CLEARED, nullptr},
    {"append from a source that ends before the destination", Op::kConcat, "xy\0zabc\0"sv, 4, 8, InArena(0), 0, EOK,
     "abcxy"},

    // strncat_s
    {"counted append cut by the count", Op::kConcatCounted, "abc\0"sv, 0, 8, Text("defgh"), 2, EOK, "abcde"},
    {"counted append with the count above the limit", Op::kConcatCounted, "abc\0"sv, 0, 8, Text("defgh"), kAboveLimit,
     ERANGE_CLEARED, nullptr},
    {"counted append that fills the last unit", Op::kConcatCounted, "abc\0"sv, 0, 8, Text("defgh"), 4, EOK, "abcdefg"},
    {"counted append one unit short", Op::kConcatCounted, "abc\0"sv, 0, 8, Text("defgh"), 5, ERANGE_CLEARED, nullptr},
    {"counted append of count 0", Op::kConcatCounted, "abc\0"sv, 0, 8, Text("defgh"), 0, EOK, "abc"},
    {"counted append to an unterminated destination", Op::kConcatCounted, "abcdefgh"sv, 0, 8, Text("d"), 1,
     EINVAL_CLEARED, nullptr},
    {"counted append from a source that runs into an unterminated destination", Op::kConcatCounted, "wxyzabcd"sv, 4, 4,
     InArena(1), 5, EOVERLAP_CLEARED, nullptr},
    {"counted append of a string to itself", Op::kConcatCounted, "abc\0"sv, 0, 8, InArena(0), 1, ERANGE_CLEARED,
     nullptr},
};

// Per unit type: the functions under test and the unit's limit.
template <typename CharT>
struct Family;

// The primary template has no definition, so RunCases with a unit type other than the two
// specialised here does not compile.
template <>
struct Family<char> {
    static constexpr size_t kLimit = SEC_BYTE_MAX;
    static int Call(Op op, char* d, size_t n, const char* s, size_t count) {
        switch (op) {
            case Op::kCopy:
                return strcpy_s(d, n, s);
            case Op::kCopyCounted:
                return strncpy_s(d, n, s, count);
            case Op::kConcat:
                return strcat_s(d, n, s);
            case Op::kConcatCounted:
                return strncat_s(d, n, s, count);
        }
        // Reached by none of the four operations; -1 equals no expected result in the table, so a
        // new Op without a branch here would fail its cases.
        return -1;
    }
};

template <>
struct Family<wchar_t> {
    static constexpr size_t kLimit = SEC_WCHAR_MAX;
    // Capacities and counts are in wchar_t units, not bytes, which lets the table's numbers serve
    // both families unchanged.
    static int Call(Op op, wchar_t* d, size_t n, const wchar_t* s, size_t count) {
        switch (op) {
            case Op::kCopy:
                return wcscpy_s(d, n, s);
            case Op::kCopyCounted:
                return wcsncpy_s(d, n, s, count);
            case Op::kConcat:
                return wcscat_s(d, n, s);
            case Op::kConcatCounted:
                return wcsncat_s(d, n, s, count);
        }
        return -1;
    }
};

// Converts unit by unit, which is enough for the ASCII texts used here. No terminator is added, so
// a caller that needs one passes a view of strlen + 1 characters.
template <typename CharT>
std::vector<CharT> Units(std::string_view text) {
    return std::vector<CharT>(text.begin(), text.end());
}

// The init text is copied without a bounds check and must not be longer than kArenaUnits.
template <typename CharT>
std::vector<CharT> InitialArena(std::string_view init) {
    std::vector<CharT> arena(kArenaUnits, static_cast<CharT>(kFiller));
    for (size_t i = 0; i < init.size(); ++i) {
        arena[i] = static_cast<CharT>(init[i]);
    }
    return arena;
}

// The sum is made in size_t, so a limit constant of a narrower type cannot wrap around when 1 is
// added.
size_t Resolve(size_t value, size_t limit) {
    return value == kAboveLimit ? limit + 1 : value;
}

template <typename CharT>
void RunCases() {
    for (const auto& tc : kCases) {
        SCOPED_TRACE(tc.what);
        auto arena = InitialArena<CharT>(tc.init);
        // Taken before the call and then edited to what the call should leave. For ERANGE and
        // EINVAL no branch below edits it, which demands an untouched arena.
        auto expected = arena;
        // Sized to exactly the string and its terminator, and kept alive in this scope because src
        // points into it during the call.
        std::vector<CharT> text = tc.src.kind == Src::kText
                                      ? Units<CharT>(std::string_view(tc.src.text, strlen(tc.src.text) + 1))
                                      : std::vector<CharT>();
        // The arena is never resized after this, so pointers into it stay valid for the call and
        // the comparison.
        CharT* dest = tc.dest == kNullDest ? nullptr : arena.data() + tc.dest;
        const CharT* src = tc.src.kind == Src::kText    ? text.data()
                           : tc.src.kind == Src::kArena ? arena.data() + tc.src.off
                                                        : nullptr;
        size_t destSize = Resolve(tc.destSize, Family<CharT>::kLimit);
        size_t count = Resolve(tc.count, Family<CharT>::kLimit);

        EXPECT_EQ(tc.expected, Family<CharT>::Call(tc.op, dest, destSize, src, count));
        // The _CLEARED codes lie at 128 and above, the plain errno values below. A case with a
        // cleared code must have a real destination, because kNullDest would be used as an index
        // here.
        if (tc.expected >= 128) {
            expected[tc.dest] = 0;
        } else if (tc.expected == EOK) {
            // The terminator is the last unit that may change; the rest of the capacity is not
            // padded. Appending "de" to "abc" with capacity 8 writes up to unit 5, and units 6 and
            // 7 must still hold filler.
            auto want = Units<CharT>(std::string_view(tc.want, strlen(tc.want) + 1));
            std::copy(want.begin(), want.end(), expected.begin() + tc.dest);
        }
        // Comparing the whole arena also catches damage in front of the destination and changes to
        // a source that lives in the arena.
        EXPECT_EQ(expected, arena);
    }
}

TEST(StringCopyAndConcat, NarrowChecksInOrderAndLeavesTheDocumentedDestination) {
    RunCases<char>();
}
TEST(StringCopyAndConcat, WideChecksInOrderAndLeavesTheDocumentedDestination) {
    RunCases<wchar_t>();
}

TEST(StringCopyAndConcat, WideCapacityLimitIsTheWideCharacterLimit) {
    wchar_t buf[4] = L"zz";
    EXPECT_EQ(ERANGE, wcscpy_s(buf, SEC_WCHAR_MAX + size_t{1}, L"a"));
    EXPECT_EQ(ERANGE_CLEARED, wcsncpy_s(buf, 4, L"a", SEC_WCHAR_MAX + size_t{1}));
    EXPECT_EQ(L'\0', buf[0]);
    // The limit itself is still an accepted capacity. It far exceeds the real buffer, which works
    // because three characters and a terminator fill exactly the 4 units and nothing is written
    // beyond them.
    EXPECT_EQ(EOK, wcsncpy_s(buf, SEC_WCHAR_MAX, L"abc", 3));
    EXPECT_STREQ(L"abc", buf);
    // A narrow capacity above the wide limit is still valid.
    char narrow[4];
    EXPECT_EQ(EOK, strcpy_s(narrow, SEC_WCHAR_MAX + size_t{1}, "abc"));
    EXPECT_STREQ("abc", narrow);
}

// strcpy_s may measure its source a 64-byte line at a time, from the line the source starts in: a terminator at
// every place in a line and in the lines after it, zero bytes before the source in its line, and capacities just
// short of the string, just enough and roomy. Expected results come from strlen and memcmp.
TEST(StrcpyS, FindsTheTerminatorAtEveryPlaceInALineAndStopsAtTheCapacity) {
    constexpr size_t kLine = 64;
    // From the last place in a line, 63 + 200 = 263 puts the terminator in the fourth line after
    // the one the source starts in.
    constexpr size_t kLongest = 200;
    constexpr char kStale = '~';
    // The alignment makes `at` the source's true offset within a line. The furthest terminator is
    // at byte 263, well inside the 384 bytes.
    alignas(64) static char text[kLine * 6];
    // The largest capacity passed is 200 + 64 = 264, so the capacity stated to the function is
    // always really there.
    static char dest[kLine * 6];
    for (size_t at = 0; at < kLine; ++at) {
        for (size_t len = 0; len <= kLongest; ++len) {
            // Clearing everything supplies both the terminator and the zero bytes in front of the
            // source. With `at` 5 and `len` 3, bytes 0 to 4 are zeros that must not be taken for
            // the end, which is at byte 8.
            memset(text, 0, sizeof text);
            memset(text + at, 'q', len);
            const char* src = text + at;
            ASSERT_EQ(len, strlen(src));
            for (size_t capacity : {len, len + 1, len + kLine}) {
                // For an empty string the first capacity is 0, which is refused by a different
                // rule (ERANGE, nothing cleared) and is covered by the table above.
                if (capacity == 0) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << "at " << at << " len " << len << " capacity " << capacity);
                memset(dest, kStale, sizeof dest);
                int result = strcpy_s(dest, capacity, src);
                if (capacity > len) {
                    // ASSERT ends the test at the first mismatch, so a broken length search does
                    // not report thousands of combinations.
                    ASSERT_EQ(EOK, result);
                    ASSERT_EQ(0, memcmp(dest, src, len + 1));
                    // With the exact capacity this is the first byte outside the destination; with
                    // the roomy one it shows that the free space is not padded.
                    ASSERT_EQ(kStale, dest[len + 1]);
                } else {
                    ASSERT_EQ(ERANGE_CLEARED, result);
                    ASSERT_EQ('\0', dest[0]);
                    // Shows that a refused copy clears the first unit and leaves no partly copied
                    // text behind it.
                    ASSERT_EQ(kStale, dest[1]);
                }
            }
        }
    }
}

// ---- strtok_s / wcstok_s ----

template <typename CharT>
std::vector<std::string> Tokens(const char* text, const char* delimiters) {
    // A writable copy, because the tokeniser overwrites delimiters with terminators.
    std::vector<CharT> buffer = Units<CharT>(std::string_view(text, strlen(text) + 1));
    std::vector<CharT> delims = Units<CharT>(std::string_view(delimiters, strlen(delimiters) + 1));
    std::vector<std::string> tokens;
    CharT* context = nullptr;
    CharT* token = buffer.data();
    // Bounds the loop in case the function never returns null; 64 tokens would then match no
    // expected list.
    for (int guard = 0; guard < 64; ++guard) {
        CharT* next;
        if constexpr (std::is_same_v<CharT, char>) {
            next = strtok_s(token, delims.data(), &context);
        } else {
            next = wcstok_s(token, delims.data(), &context);
        }
        // The string is passed once; later calls pass null and continue from the context.
        token = nullptr;
        if (next == nullptr) {
            // The context rests on the string's terminator once the string is used up.
            EXPECT_TRUE(context != nullptr && *context == 0);
            break;
        }
        // Narrowing the characters lets both unit types be compared with one list of expected
        // tokens; it holds for ASCII text.
        tokens.emplace_back(next, next + std::char_traits<CharT>::length(next));
    }
    return tokens;
}

template <typename CharT>
void RunTokenCases() {
    // A run of delimiters counts as one gap, also at either end, so ",,," gives no token at all.
    // An empty delimiter set leaves the string whole.
    const struct {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {",,a,b,,c,", ",", {"a", "b", "c"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"a,b", "", {"a,b"}},
        {"one two;three", " ;", {"one", "two", "three"}},
        {"solo", ",", {"solo"}},
        {"x  y ", " ", {"x", "y"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string("'") + tc.text + "' by '" + tc.delimiters + "'");
        EXPECT_EQ(tc.tokens, Tokens<CharT>(tc.text, tc.delimiters));
    }
}

TEST(Strtok, SplitsOnAnyDelimiterAndSkipsEmptyTokens) {
    RunTokenCases<char>();
    RunTokenCases<wchar_t>();
}

// The two strings are split in turns, which would go wrong if the position were kept in shared
// state as strtok keeps it.
TEST(Strtok, KeepsItsPositionInTheCallersContext) {
    char first[] = "a,b";
    char second[] = "x;y";
    char* c1 = nullptr;
    char* c2 = nullptr;
    EXPECT_STREQ("a", strtok_s(first, ",", &c1));
    EXPECT_STREQ("x", strtok_s(second, ";", &c2));
    EXPECT_EQ(first + 2, c1);  // just after the overwritten delimiter
    EXPECT_STREQ("b", strtok_s(nullptr, ",", &c1));
    EXPECT_STREQ("y", strtok_s(nullptr, ";", &c2));
    // Compares all 4 bytes, since a string comparison would end at the terminator that replaced
    // the comma.
    EXPECT_EQ(0, memcmp(first, "a\0b", 4));
    EXPECT_EQ(nullptr, strtok_s(nullptr, ",", &c1));
    // Asking again after the end must give null again, not start over or run past the terminator.
    EXPECT_EQ(nullptr, strtok_s(nullptr, ",", &c1));
}

TEST(Strtok, NullArgumentsGiveNull) {
    char text[] = "a,b";
    char* context = nullptr;
    EXPECT_EQ(nullptr, strtok_s(text, nullptr, &context));
    EXPECT_EQ(nullptr, strtok_s(text, ",", nullptr));
    // Relies on the refused call above having left the context null; a position stored there would
    // give this call a string to continue with.
    EXPECT_EQ(nullptr, strtok_s(nullptr, ",", &context));  // no string and no position yet
    // A call that had started to split would have turned the comma into a terminator.
    EXPECT_STREQ("a,b", text);
    wchar_t wide[] = L"a,b";
    wchar_t* wideContext = nullptr;
    EXPECT_EQ(nullptr, wcstok_s(wide, nullptr, &wideContext));
    EXPECT_EQ(nullptr, wcstok_s(nullptr, L",", &wideContext));
    EXPECT_EQ(nullptr, wcstok_s(wide, L",", nullptr));
}

// ---- gets_s ----

class GetsS : public ::testing::Test {
protected:
    // Makes `input` the process's standard input.
    void Feed(const std::string& input) {
        // Must be a writable array, as mkstemp replaces the X characters with the name it chose.
        char path[] = "/tmp/gets_s_input_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(input.size()), write(fd, input.data(), input.size()));
        close(fd);
        // Reopens the existing stdin stream, so gets_s reads the file without being told of it,
        // and buffered input or an end-of-file mark from an earlier test is dropped.
        ASSERT_NE(nullptr, freopen(path, "r", stdin));
        // The name can go at once: the open stream keeps the data readable until it is closed.
        unlink(path);
    }
};

TEST_F(GetsS, StripsTrailingLineEndsAndLeavesTheRestOfALongLine) {
    Feed("abc\r\nabc\r\nx\n\r\na\rb\r\r\n\r\ntail");
    char buf[10];
    EXPECT_EQ(buf, gets_s(buf, 10));
    EXPECT_STREQ("abc", buf);
    // Capacity 3 holds two characters and the terminator, so "c\r\n" stays in the stream for the
    // next call.
    EXPECT_EQ(buf, gets_s(buf, 3));
    EXPECT_STREQ("ab", buf);
    EXPECT_EQ(buf, gets_s(buf, 10));  // what the short read left of the line
    EXPECT_STREQ("c", buf);
    EXPECT_EQ(buf, gets_s(buf, 10));
    EXPECT_STREQ("x", buf);
    EXPECT_EQ(buf, gets_s(buf, 10));  // "\r\n" alone
    EXPECT_STREQ("", buf);
    // The input here is "a\rb\r\r\n": the three line-end characters at the end are removed, while
    // the one between the letters stays.
    EXPECT_EQ(buf, gets_s(buf, 10));  // only the trailing run goes
    EXPECT_STREQ("a\rb", buf);
    // An empty line gives the buffer with an empty string, unlike the end of input, which gives
    // null.
    EXPECT_EQ(buf, gets_s(buf, 10));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(buf, gets_s(buf, 10));  // last line without a line end
    EXPECT_STREQ("tail", buf);
    EXPECT_EQ(nullptr, gets_s(buf, 10));
}

TEST_F(GetsS, RefusesBadArgumentsWithoutReading) {
    Feed("line\n");
    char buf[8] = "keep";
    EXPECT_EQ(nullptr, gets_s(nullptr, 8));
    EXPECT_EQ(nullptr, gets_s(buf, 0));
    EXPECT_EQ(nullptr, gets_s(buf, SEC_BYTE_MAX + size_t{1}));
    EXPECT_STREQ("keep", buf);
    // The line is still complete, which proves that the three refused calls consumed no input.
    EXPECT_EQ(buf, gets_s(buf, 8));
    EXPECT_STREQ("line", buf);
}

TEST_F(GetsS, EmptyInputGivesNull) {
    Feed("");
    char buf[8] = "keep";
    EXPECT_EQ(nullptr, gets_s(buf, 8));
}

// ---- strcpy_error / strncpy_error ----

TEST(CopyErrorClassifiers, ClassifyWithoutCopyingOrLookingForOverlap) {
    const struct {
        const char* what;
        bool counted;
        size_t destSize;
        const char* src;  // nullptr: null source; "@" : the destination itself shifted by one
        size_t count;
        int expected;
        // Kept apart from the result code, because a count of 0 empties the destination and still
        // returns EOK.
        bool cleared;
    } cases[] = {
        {"capacity 0", false, 0, "a", 0, ERANGE, false},
        {"capacity above the limit", false, kAboveLimit, "a", 0, ERANGE, false},
        {"null source", false, 8, nullptr, 0, EINVAL_CLEARED, true},
        {"empty source", false, 8, "", 0, EOK, false},
        {"source that fits is not copied", false, 4, "abc", 0, EOK, false},
        {"source one unit too long", false, 3, "abc", 0, ERANGE_CLEARED, true},
        {"overlap is not reported", false, 16, "@", 0, EOK, false},
        {"counted: count above the limit", true, 5, "abc", kAboveLimit, ERANGE_CLEARED, true},
        {"counted: null source before the count", true, 5, nullptr, kAboveLimit, EINVAL_CLEARED, true},
        {"counted: count 0 empties the destination", true, 5, "abc", 0, EOK, true},
        {"counted: empty source", true, 5, "", 3, EOK, false},
        {"counted: cut by the count", true, 5, "abcdef", 4, EOK, false},
        {"counted: count reaches the capacity", true, 5, "abcdef", 5, ERANGE_CLEARED, true},
        {"counted: count beyond the capacity", true, 5, "abcdef", 10, ERANGE_CLEARED, true},
        {"counted: short source, large count", true, 5, "abc", 10, EOK, false},
        {"counted: overlap is not reported", true, 16, "@", 3, EOK, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        char dest[16] = "stale text";
        // A snapshot of all 16 bytes, so that a classifier that copied anything would be noticed
        // even when it returns EOK.
        char before[16];
        memcpy(before, dest, sizeof(dest));
        // Null is tested first because a string_view may not be built from a null pointer. For "@"
        // the source is "tale text" inside the destination, 9 characters that fit, so EOK shows
        // the overlap was passed over.
        const char* src = tc.src == nullptr ? nullptr : std::string_view(tc.src) == "@" ? dest + 1 : tc.src;
        size_t destSize = Resolve(tc.destSize, SEC_BYTE_MAX);
        size_t count = Resolve(tc.count, SEC_BYTE_MAX);
        int got = tc.counted ? strncpy_error(dest, destSize, src, count) : strcpy_error(dest, destSize, src);
        EXPECT_EQ(tc.expected, got);
        if (tc.cleared) {
            before[0] = '\0';
        }
        EXPECT_EQ(0, memcmp(before, dest, sizeof(dest)));
    }
    // The null destination is checked outside the table, whose loop passes a real buffer in every
    // case.
    EXPECT_EQ(EINVAL, strcpy_error(nullptr, 4, "a"));
    EXPECT_EQ(EINVAL, strncpy_error(nullptr, 4, "a", 1));
}

}  // namespace
