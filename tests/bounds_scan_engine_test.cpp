// The narrow scanning engine over string sources: what each conversion stores, what it returns (including the
// engine's own SCAN_EOF and SCAN_ERROR) and where in the input it stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bounds_checked.h"
#include "format_input.h"

namespace {

// The tables expect this when the input runs out before a first field or literal is satisfied, as
// with "" or "-" under "%d", or "a" under "a b".
constexpr int kScanEof = -1;
// Kept apart from a plain mismatch, which returns the number of fields assigned so far: "ac" under
// "ab" gives 0, while "x" under "%%" gives this.
constexpr int kScanError = -2;

// Runs SecInputS over `input` and reports the text left unread.
struct StringScan {
    std::string rest;

    // Builds a new source on each call, so one StringScan can run several scans and only `rest`
    // carries over, overwritten each time. The arguments pass through an ellipsis unchecked: their
    // types must match the format, and this is why the tests write buffer sizes as unsigned values
    // such as 8U.
    int operator()(const char* input, const char* format, ...) {
        otp::ScanSource source{};
        source.mode = otp::SRC_STRING;
        source.cur = reinterpret_cast<const unsigned char*>(input);
        source.left = strlen(input);
        va_list args;
        va_start(args, format);
        const int result = SecInputS(&source, format, args);
        va_end(args);
        // The scan has advanced `cur` and lowered `left` through the pointer it was given, so the
        // two now describe the unread tail. The copy goes by length and not by a terminator.
        rest.assign(reinterpret_cast<const char*>(source.cur), source.left);
        return result;
    }
};

// An 8-byte destination pre-filled with 0xAA, so a test sees exactly how many bytes a conversion stored.
struct Slot {
    unsigned char bytes[8];
    Slot() { memset(bytes, 0xAA, sizeof(bytes)); }
    // The value of the low `width` bytes, and whether the bytes above them were left alone.
    uint64_t Low(size_t width) const {
        // Starts at zero so that the bytes above `width` count as zero. The copy fills the lowest
        // addresses first, which are the low-order bytes only on a little-endian machine. `width`
        // must not exceed 8.
        uint64_t value = 0;
        memcpy(&value, bytes, width);
        return value;
    }
    // Width 0 checks the whole slot, which is how a row that stores nothing is verified; width 8
    // leaves nothing to check and yields true.
    bool UntouchedFrom(size_t width) const {
        for (size_t i = width; i < sizeof(bytes); ++i) {
            if (bytes[i] != 0xAA)
                return false;
        }
        return true;
    }
};

struct IntegerCase {
    const char* input;
    const char* format;
    int result;
    size_t width;    // bytes stored; 0 when nothing is stored
    uint64_t value;  // the stored bytes as an unsigned value
    const char* rest;
};

// Values are gathered in 64 bits, clamped there, then cut to the destination's width. 4294967297
// is 2^32 + 1, so "%d" stores 1; 300 under "%hhd" stores 300 - 256 = 44. Twenty nines clamp to
// 0x7FFFFFFFFFFFFFFF, whose low 32 bits are 0xFFFFFFFF, and the negative counterpart clamps to
// 0x8000000000000000, whose low 32 bits are 0. Prefixes depend on the conversion: "%x" and "%i"
// accept 0x, while "%p" reads just the 0 and stops at the x.
const IntegerCase INTEGER_CASES[] = {
    {"  42", "%d", 1, 4, 42, ""},
    {"abc", "%d", 0, 0, 0, "abc"},
    {"+7", "%d", 1, 4, 7, ""},
    {"0x1A", "%i", 1, 4, 26, ""},
    {"0x1A", "%x", 1, 4, 26, ""},
    {"0X1a", "%X", 1, 4, 26, ""},
    {"0x1A", "%p", 1, 8, 0, "x1A"},
    {"1A", "%p", 1, 8, 0x1A, ""},
    {"017", "%i", 1, 4, 15, ""},
    {"018", "%i", 1, 4, 1, "8"},
    {"0", "%i", 1, 4, 0, ""},
    {"0x5", "%1i", 1, 4, 0, "x5"},
    {"777", "%o", 1, 4, 511, ""},
    {"8", "%o", 0, 0, 0, "8"},
    {"ff", "%x", 1, 4, 255, ""},
    {"-1", "%u", 1, 4, 4294967295U, ""},
    {"12345", "%2d", 1, 4, 12, "345"},
    {"- 5", "%d", 0, 0, 0, " 5"},
    {"4294967297", "%d", 1, 4, 1, ""},
    {"2147483648", "%d", 1, 4, 0x80000000U, ""},
    {"-2147483649", "%d", 1, 4, 2147483647, ""},
    {"99999999999999999999", "%d", 1, 4, 0xFFFFFFFFU, ""},
    {"-99999999999999999999", "%d", 1, 4, 0, ""},
    {"99999999999999999999", "%lld", 1, 8, 0x7FFFFFFFFFFFFFFFULL, ""},
    {"99999999999999999999", "%llu", 1, 8, 0xFFFFFFFFFFFFFFFFULL, ""},
    {"-9223372036854775809", "%lld", 1, 8, 0x8000000000000000ULL, ""},
    {"-1", "%llu", 1, 8, 0xFFFFFFFFFFFFFFFFULL, ""},
    {"18446744073709551615", "%llu", 1, 8, 0xFFFFFFFFFFFFFFFFULL, ""},
    {"18446744073709551616", "%llu", 1, 8, 0xFFFFFFFFFFFFFFFFULL, ""},
    {"300", "%hhd", 1, 1, 44, ""},
    {"-1", "%hhu", 1, 1, 0xFF, ""},
    {"70000", "%hd", 1, 2, 70000 & 0xFFFF, ""},
    {"-5", "%ld", 1, 8, static_cast<uint64_t>(-5LL), ""},
    {"-5", "%jd", 1, 8, static_cast<uint64_t>(-5LL), ""},
    {"-5", "%zd", 1, 8, static_cast<uint64_t>(-5LL), ""},
    {"5", "%I64d", 1, 8, 5, ""},
    {"5", "%I32d", 1, 4, 5, ""},
    {"5", "%Id", 1, 8, 5, ""},
    {"5", "%I", 1, 8, 5, ""},
    {"12", "%*d", 0, 0, 0, ""},
    {"0x", "%x", kScanEof, 0, 0, ""},
    {"-", "%d", kScanEof, 0, 0, ""},
    {"", "%d", kScanEof, 0, 0, ""},
    {"5", "%0d", 0, 0, 0, "5"},
    {"a5", "b%d", 0, 0, 0, "a5"},
    {"5", "%214748369d", 1, 4, 5, ""},
};

TEST(ScanEngineIntegers, StoreTheValueTheRangeRulesGiveAndStopAtTheFirstUnusedUnit) {
    for (const IntegerCase& c : INTEGER_CASES) {
        SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
        // A new slot for each row, because the 0xAA fill from the constructor is what makes stray
        // bytes visible.
        Slot slot;
        StringScan scan;
        EXPECT_EQ(scan(c.input, c.format, slot.bytes), c.result);
        EXPECT_EQ(scan.rest, c.rest);
        if (c.width != 0) {
            EXPECT_EQ(slot.Low(c.width), c.value);
        }
        EXPECT_TRUE(slot.UntouchedFrom(c.width));
    }
}

TEST(ScanEngineIntegers, CountTheUnitsConsumedWithN) {
    int value = 0;
    // Starts at a value no count can have, so a "%n" that stores nothing is noticed.
    int count = -1;
    StringScan scan;
    // Two pointers are passed but the result is 1: "%n" stores a value without counting as a
    // field.
    EXPECT_EQ(scan("123 ", "%d%n", &value, &count), 1);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(count, 3);
    // At the end of the input the count is still the units consumed.
    EXPECT_EQ(scan("  123", "%d%n", &value, &count), 1);
    EXPECT_EQ(count, 5);
    Slot small;
    long long wide = -1;
    // The length prefix sets how much "%n" writes: one byte holding 1 after the a, then a full
    // long long holding 2 after the b. With no other conversion the result stays 0.
    EXPECT_EQ(scan("ab", "a%hhnb%lln", small.bytes, &wide), 0);
    EXPECT_EQ(small.Low(1), 1U);
    EXPECT_TRUE(small.UntouchedFrom(1));
    EXPECT_EQ(wide, 2);
}

struct FloatCase {
    const char* input;
    const char* format;
    int result;
    // Of no effect in rows whose result is not 1, since those only check that the slot is
    // unchanged.
    bool isDouble;  // the conversion stores a double rather than a float
    double value;
    const char* rest;
};

// An exponent letter is consumed even when no digits follow, so "1e" gives 1.0 with nothing left.
// A width counts every unit including the point: "%3lf" on "1.25x" takes "1.2" and leaves "5x".
// "%Lf" stores an 8-byte double here, not a wider type. 1e400 becomes infinity, which HUGE_VAL
// also is once cast to float.
const FloatCase FLOAT_CASES[] = {
    {"1.5e3", "%f", 1, false, 1500.0, ""},  {"1.5e3", "%e", 1, false, 1500.0, ""},
    {"1.5E3", "%G", 1, false, 1500.0, ""},  {"1.5e3", "%hf", 1, false, 1500.0, ""},
    {"1.5e3", "%lf", 1, true, 1500.0, ""},  {"1.5e3", "%Lf", 1, true, 1500.0, ""},
    {"1.5e3", "%llf", 1, true, 1500.0, ""}, {"-2.25", "%lf", 1, true, -2.25, ""},
    {"+3", "%lf", 1, true, 3.0, ""},        {"1e", "%f", 1, false, 1.0, ""},
    {"1e+", "%lf", 1, true, 1.0, ""},       {"5.", "%lf", 1, true, 5.0, ""},
    {".5", "%lf", 1, true, 0.5, ""},        {"1.25x", "%3lf", 1, true, 1.2, "5x"},
    {"2.5e-1", "%lf", 1, true, 0.25, ""},   {"1e400", "%f", 1, false, HUGE_VAL, ""},
    {".e5", "%f", 0, false, 0, "e5"},       {"inf", "%f", 0, false, 0, "inf"},
    {"nan", "%lf", 0, true, 0, "nan"},      {"0x1p3", "%lf", 1, true, 0.0, "x1p3"},
    {"-", "%f", kScanEof, false, 0, ""},
};

TEST(ScanEngineFloats, ReadOnlyDigitsPointAndExponentAndStoreFloatOrDouble) {
    for (const FloatCase& c : FLOAT_CASES) {
        SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
        Slot slot;
        StringScan scan;
        EXPECT_EQ(scan(c.input, c.format, slot.bytes), c.result);
        EXPECT_EQ(scan.rest, c.rest);
        if (c.result != 1) {
            EXPECT_TRUE(slot.UntouchedFrom(0));
        } else if (c.isDouble) {
            double stored;
            // Copied out instead of read through a cast pointer, because the byte array promises
            // neither the alignment nor the type of a double.
            memcpy(&stored, slot.bytes, sizeof(stored));
            EXPECT_DOUBLE_EQ(stored, c.value);
        } else {
            float stored;
            memcpy(&stored, slot.bytes, sizeof(stored));
            EXPECT_FLOAT_EQ(stored, static_cast<float>(c.value));
            EXPECT_TRUE(slot.UntouchedFrom(sizeof(float)));
        }
    }
}

TEST(ScanEngineFloats, SuppressedFieldsTakeNoArgument) {
    double value = 0;
    StringScan scan;
    // Only one pointer is passed for two conversions. If "%*f" took an argument, it would use up
    // `&value` and 2.5 would have nowhere to go.
    EXPECT_EQ(scan("1.5 2.5", "%*f %lf", &value), 1);
    EXPECT_EQ(value, 2.5);
}

struct FormatCase {
    const char* input;
    const char* format;
    int result;
    const char* rest;
};

// These rows run without any destination, so a format added here must not reach the point of
// storing a field. An unknown conversion such as "%y" acts as a literal y, but a mismatch is an
// error, unlike a mismatch of ordinary text. Width 214748370 is rejected before any input is used,
// while the integer table shows 214748369 accepted. A blank in the format also matches no blank at
// all.
const FormatCase FORMAT_CASES[] = {
    {"%", "%%", 0, ""},
    {"  %", "%%", 0, ""},
    {"x", "%%", kScanError, "x"},
    {"y", "%y", 0, ""},
    {"z", "%y", kScanError, "z"},
    {"x", "%", kScanError, "x"},
    {"1", "%214748370d", kScanError, "1"},
    {"a  b", "a b", 0, ""},
    {"ab", "a b", 0, ""},
    {"a", "a b", kScanEof, ""},
    {"ac", "ab", 0, "c"},
};

TEST(ScanEngineFormat, LiteralsAndMalformedSpecifications) {
    for (const FormatCase& c : FORMAT_CASES) {
        SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
        StringScan scan;
        EXPECT_EQ(scan(c.input, c.format), c.result);
        EXPECT_EQ(scan.rest, c.rest);
    }
}

TEST(ScanEngineFormat, AnUnmatchedPercentAfterAFieldIsAnErrorButKeepsTheField) {
    int value = 0;
    StringScan scan;
    // The 5 is already stored when the x fails to match the percent sign, so the error replaces a
    // count of 1 and `value` must still be checked.
    EXPECT_EQ(scan("5 x", "%d %%", &value), kScanError);
    EXPECT_EQ(value, 5);
    // When the input ran out at the last read, the count wins over the error.
    EXPECT_EQ(scan("5", "%d %%", &value), 1);
}

TEST(ScanEngineFormat, NullDestinationsAreErrors) {
    StringScan scan;
    // The x after the number keeps the input from running out while the number is read, a case
    // where the test above sees a count win over an error.
    EXPECT_EQ(scan("42x", "%d", nullptr), kScanError);
    EXPECT_EQ(scan("1.5x", "%lf", nullptr), kScanError);
    EXPECT_EQ(scan("ab", "%s", nullptr, 4U), kScanError);
    EXPECT_EQ(scan("ab", "%n", nullptr), kScanError);
    // A suppressed field needs no destination, so passing none is not an error, and the field is
    // not counted.
    EXPECT_EQ(scan("42x", "%*d"), 0);
}

struct StringCase {
    const char* input;
    const char* format;
    unsigned size;
    int result;
    // Compared only when `result` is 1. A row with result 0 and a non-null text, such as "", means
    // the buffer must keep its earlier content.
    const char* stored;  // the buffer's text afterwards (nullptr: its first byte is cleared)
    const char* rest;
};

// For "%s" and sets the size includes the terminator, so "hello" needs 6. With size 5 the whole
// word is consumed before the field fails; with size 1 the first letter already fails it and
// "ello" remains. In a set, a leading ] is a member, and a reversed range such as z-a stands for
// its three characters, so b is not matched. An unterminated set clears the buffer without
// reading, whereas sizes 0 and 0x80000000 leave both buffer and input alone.
const StringCase STRING_CASES[] = {
    {"hello world", "%s", 6, 1, "hello", " world"},
    {"hello world", "%s", 5, 0, nullptr, " world"},
    {"  hello", "%s", 6, 1, "hello", ""},
    {"abcdefgh", "%5s", 10, 1, "abcde", "fgh"},
    {"abcabd", "%[a-c]", 10, 1, "abcab", "d"},
    {"ab,cd", "%[^,]", 10, 1, "ab", ",cd"},
    {"]]x", "%[]]", 10, 1, "]]", "x"},
    {"a]b", "%[^]]", 10, 1, "a", "]b"},
    {"z-ab", "%[z-a]", 10, 1, "z-a", "b"},
    {"a-b", "%[a-]", 10, 1, "a-", "b"},
    {"-ab", "%[-a]", 10, 1, "-a", "b"},
    {"abc-ed", "%[a-c-e]", 10, 1, "abc-e", "d"},
    {"  ab", "%[ a]", 10, 1, "  a", "b"},
    {"xyz", "%[abc]", 10, 0, "", "xyz"},
    {"abc", "%[abc", 10, 0, nullptr, "abc"},
    {"abc", "%{abc}", 10, 0, "", "abc"},
    // Around a full buffer: a field that ends as the room does fits; one more unit of the field fails it.
    {"hello", "%s", 6, 1, "hello", ""},
    {"hello", "%s", 5, 0, nullptr, ""},
    {"hello", "%s", 1, 0, nullptr, "ello"},
    {"hello", "%5s", 6, 1, "hello", ""},
    {"hello", "%4s", 5, 1, "hell", "o"},
    {"hello", "%5s", 5, 0, nullptr, ""},
    {"hell o", "%5s", 5, 1, "hell", " o"},
    {"abcd", "%[a-c]", 4, 1, "abc", "d"},
    {"abcd", "%[a-d]", 4, 0, nullptr, ""},
    {"abc", "%s", 0, 0, "", "abc"},
    {"abc", "%s", 0x80000000U, 0, "", "abc"},
};

// The same scan from a stream holding the input; rest is what the stream still yields afterwards.
int ScanStream(const char* input, const char* format, char* buffer, unsigned size, std::string* rest) {
    // Opened for both writing and reading; the seek back to the start is required between the two,
    // and also places the scan at the beginning of the text.
    FILE* file = tmpfile();
    if (file == nullptr || fputs(input, file) < 0 || fseek(file, 0, SEEK_SET) != 0) {
        ADD_FAILURE() << "no temporary stream";
        if (file != nullptr)
            fclose(file);
        // Matches no result in the table, so the caller's comparison fails as well.
        return -100;
    }
    const int result = fscanf_s(file, format, buffer, size);
    rest->clear();
    // `c` stays an int until it is stored, so that a 0xFF byte is not mistaken for EOF.
    for (int c = fgetc(file); c != EOF; c = fgetc(file))
        rest->push_back(static_cast<char>(c));
    fclose(file);
    return result;
}

// Relies on the caller having put "untouched" in the buffer before the scan. It tells apart a
// cleared buffer, a stored field and a buffer that was never written.
void ExpectStored(const StringCase& c, const char* buffer) {
    if (c.stored == nullptr) {
        EXPECT_EQ(buffer[0], '\0');
    } else if (c.result == 1) {
        EXPECT_STREQ(buffer, c.stored);
    } else {
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST(ScanEngineStrings, StoreWithinTheGivenSizeOrClearTheBuffer) {
    for (const StringCase& c : STRING_CASES) {
        SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "' size " + std::to_string(c.size));
        // Must hold "untouched" with its terminator, 10 bytes, and the largest size that a row
        // really fills, also 10.
        char buffer[16];
        memset(buffer, 0, sizeof(buffer));
        strcpy(buffer, "untouched");
        StringScan scan;
        EXPECT_EQ(scan(c.input, c.format, buffer, c.size), c.result);
        EXPECT_EQ(scan.rest, c.rest);
        ExpectStored(c, buffer);
        // A stream source reads through another reader and must agree.
        memset(buffer, 0, sizeof(buffer));
        // Filled again because the string scan has changed the buffer; its leftovers could
        // otherwise pass for the stream scan's result.
        strcpy(buffer, "untouched");
        std::string rest;
        EXPECT_EQ(ScanStream(c.input, c.format, buffer, c.size, &rest), c.result);
        EXPECT_EQ(rest, c.rest);
        ExpectStored(c, buffer);
    }
}

TEST(ScanEngineStrings, CharactersTakeTheWholeSizeWithoutATerminator) {
    char buffer[4] = {'#', '#', '#', '#'};
    StringScan scan;
    // Size 1 is enough for one character, where "%s" would also need room for a terminator. The #
    // after it shows that none was written.
    EXPECT_EQ(scan("ab", "%c", buffer, 1U), 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(scan.rest, "b");
    // Unlike "%s" and "%d", "%c" does not skip leading white space, so the blank itself is stored.
    EXPECT_EQ(scan(" a", "%c", buffer, 1U), 1);
    EXPECT_EQ(buffer[0], ' ');
    EXPECT_EQ(scan("abc", "%3c", buffer, 3U), 1);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(buffer[3], '#');
    // Three characters do not fit in size 2: the field fails, its first byte is cleared, and the
    // input has still been consumed to its end.
    EXPECT_EQ(scan("abc", "%3c", buffer, 2U), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(scan.rest, "");
    EXPECT_EQ(scan("ab", "%3c", buffer, 4U), 1);  // input ends first: what was read is kept
    EXPECT_EQ(std::string(buffer, 2), "ab");
}

TEST(ScanEngineStrings, AScanSetMayLeaveTheFormatAndContinueAfterIt) {
    char first[8];
    char second[8];
    int value = 0;
    StringScan scan;
    // The first ] belongs to the set, so the set is ], a and b and stops at the 1. Each string
    // destination is followed by its size, while the int has none.
    EXPECT_EQ(scan("ab]12 cd", "%[]ab]%d %s", first, 8U, &value, second, 8U), 3);
    EXPECT_STREQ(first, "ab]");
    EXPECT_EQ(value, 12);
    EXPECT_STREQ(second, "cd");
    // An unterminated set after a field: the buffer is cleared and the count so far returned.
    strcpy(first, "old");
    EXPECT_EQ(scan("5abc", "%d%[abc", &value, first, 8U), 1);
    EXPECT_EQ(first[0], '\0');
}

TEST(ScanEngineStrings, SuppressedFieldsConsumeWithoutArguments) {
    char word[8];
    StringScan scan;
    // "%*s" takes neither a pointer nor a size, so `word` and 8U belong to the second conversion.
    EXPECT_EQ(scan("skip keep", "%*s %s", word, 8U), 1);
    EXPECT_STREQ(word, "keep");
    EXPECT_EQ(scan("aab", "%*[a]%s", word, 8U), 1);
    EXPECT_STREQ(word, "b");
    EXPECT_EQ(scan("abc", "%*[abc"), 0);
    // A suppressed set that matches nothing still ends the scan, so "%s" is never reached.
    EXPECT_EQ(scan("xyz", "%*[abc]%s", word, 8U), 0);
}

TEST(ScanEngineStrings, FieldsAssignedBeforeAFailureKeepTheirValues) {
    int value = 0;
    char word[4] = "old";
    StringScan scan;
    // Size 4 leaves room for three letters and a terminator, so the six-letter word fails. The
    // count stays at 1 for the number, and only the failed field's buffer is cleared.
    EXPECT_EQ(scan("12 abcdef", "%d %s", &value, word, 4U), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(word[0], '\0');
}

}  // namespace
