// Edge cases of the bounded printf family: parser rules, integer, character, string, pointer and floating-point
// conversions, format errors, the engines' results and the wrappers' argument checks. Expected texts are the
// library contract's; where the platform's printf defines the same output it is the reference.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/va_call.h"

// The formats below exercise the library's own dialect ("%I64d", "%w", "%n" as an error) on purpose.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"

namespace {

// Calls the engine directly, without the wrappers' argument checks. The engine's two failures stay
// distinct here: -2 when the output is exhausted and -1 for a format error, where sprintf_s
// reports both as -1.
constexpr auto Narrow = otp_test::VaCall<SecVsnprintfImpl>;
constexpr auto Wide = otp_test::VaCall<SecVswprintfImpl>;

// One row of a table test. The call sits in a lambda because the engine is variadic: each row
// passes its own number and types of arguments, which a plain data table could not hold.
struct NarrowCase {
    const char* what;
    std::function<int(char*, size_t)> run;
    const char* expected;
};

// Runs each row on a fresh buffer and checks both result and text. The result must equal the
// length of the expected text, so a row can describe neither a failure nor text with an embedded
// NUL; those need a test of their own.
void ExpectNarrowCases(const std::vector<NarrowCase>& cases) {
    for (const auto& c : cases) {
        char out[1024];
        // The fill makes a missing terminator visible: without a NUL written by the engine, the
        // comparison would run on into the Z characters.
        std::memset(out, 'Z', sizeof(out));
        int result = c.run(out, sizeof(out));
        EXPECT_EQ(result, static_cast<int>(std::strlen(c.expected))) << c.what;
        EXPECT_STREQ(out, c.expected) << c.what;
    }
}

// Pins down how the parser moves between flags, width, precision and size, including sequences the
// C standard leaves undefined. A change to the parser's transitions should show up here first.
TEST(FormatOutputParser, SpecificationsAreReadAsTheTransitionTableSays) {
    // In "%5-3d" the flag discards the 5 and the width becomes 3, giving "7  |". In "%*-5d" the 3
    // taken from the argument stays, the minus still left-justifies and the written 5 is dropped.
    // In "%hlNd" the l decides, so 1LL << 40 comes through whole. In "a%5Ik" the width vanishes
    // and "Ik" is copied as text.
    ExpectNarrowCases({
        {"%% emits one percent", [](char* b, size_t n) { return Narrow(b, n, "100%%"); }, "100%"},
        {"empty format", [](char* b, size_t n) { return Narrow(b, n, ""); }, ""},
        {"flag after width restarts the width", [](char* b, size_t n) { return Narrow(b, n, "%5-3d|", 7); }, "7  |"},
        {"digit after a * width is ignored", [](char* b, size_t n) { return Narrow(b, n, "%*-5d|", 3, 7); }, "7  |"},
        {"negative * width left-justifies", [](char* b, size_t n) { return Narrow(b, n, "%*d|", -5, 1); }, "1    |"},
        {"negative * precision means none", [](char* b, size_t n) { return Narrow(b, n, "%.*d", -1, 0); }, "0"},
        {"* precision", [](char* b, size_t n) { return Narrow(b, n, "%.*d", 3, 7); }, "007"},
        {"digit after a * precision is ignored", [](char* b, size_t n) { return Narrow(b, n, "%.*5d", 2, 7); }, "07"},
        {"minus wins over zero", [](char* b, size_t n) { return Narrow(b, n, "%0-3d|", 5); }, "5  |"},
        {"modifiers repeat and combine", [](char* b, size_t n) { return Narrow(b, n, "%hlNd", 1LL << 40); },
         "1099511627776"},
        {"text after a conversion", [](char* b, size_t n) { return Narrow(b, n, "%dx%dy", 1, 2); }, "1x2y"},
        {"I64 takes 64 bits", [](char* b, size_t n) { return Narrow(b, n, "%I64d", 1LL << 40); }, "1099511627776"},
        {"I32 takes 32 bits", [](char* b, size_t n) { return Narrow(b, n, "%I32d|%d", -5, 6); }, "-5|6"},
        {"I before d takes 64 bits", [](char* b, size_t n) { return Narrow(b, n, "%Id", -(1LL << 41)); },
         "-2199023255552"},
        {"I before x takes 64 bits", [](char* b, size_t n) { return Narrow(b, n, "%Ix", 0x123456789aULL); },
         "123456789a"},
        {"I before anything else is text", [](char* b, size_t n) { return Narrow(b, n, "a%5Ik"); }, "aIk"},
        {"I at the end is text", [](char* b, size_t n) { return Narrow(b, n, "%I"); }, "I"},
        {"I before 6 but not 64", [](char* b, size_t n) { return Narrow(b, n, "%I6d"); }, "I6d"},
    });
}

// Each format must give -1 and an empty string from both the engine and sprintf_s. "abc%" shows
// that text written before the error is discarded too. "%I32k" is an error although "%Ik" is plain
// text: once I32 has been read as a size, a conversion must follow.
TEST(FormatOutputParser, MalformedSpecificationsAreFormatErrors) {
    const char* formats[] = {
        "%n",    "%a",   "%A",   "%b",    "abc%",  "%5",           "%l",
        "%.",    "%-",   "%5%",  "%..1d", "%.1.d", "%5*d",         "%**d",
        "%.1*d", "%l*d", "%l5d", "%l0d",  "%l-d",  "%l.d",         "%.-5d",
        "%.5 d", "%hh",  "%I64", "%I32",  "%I32k", "%2147483650d", "%.2147483650d",
        "%$d",   "%'d",  "%ll%",
    };
    for (const char* format : formats) {
        char out[64];
        std::memset(out, 'Z', sizeof(out));
        // Three ints are enough for the greediest format, "%**d", should both stars and the
        // conversion take one. Surplus arguments do no harm in a variadic call.
        EXPECT_EQ(Narrow(out, sizeof(out), format, 1, 2, 3), -1) << format;
        EXPECT_EQ(out[0], '\0') << format;
        EXPECT_EQ(sprintf_s(out, sizeof(out), format, 1, 2, 3), -1) << format;
        EXPECT_EQ(out[0], '\0') << format;
    }
}

// Written digits and "*" values have different limits: 214748369 is the largest number accepted
// when written in the format, 214748360 the largest accepted from an argument. A negative "*"
// width is held to the same limit by its magnitude, and INT_MIN, which has no positive int
// counterpart, is refused.
TEST(FormatOutputParser, WidthAndPrecisionBounds) {
    struct Case {
        const char* format;
        // Passed ahead of the constant 1. In rows without a "*" it is the value being converted,
        // so those rows print 0 and the 1 goes unread.
        int starValue;
        int expected;
    };
    // Output of 8 units: a huge but legal width exhausts it (-2); an illegal one is a format error (-1).
    const Case cases[] = {
        {"%214748369d", 0, -2},  {"%214748370d", 0, -1},  {"%*d", 214748360, -2},  {"%*d", 214748361, -1},
        {"%*d", -214748360, -2}, {"%*d", INT_MIN, -1},    {"%.*d", 214748361, -1}, {"%.214748369d", 0, -2},
        {"%.214748370d", 0, -1}, {"%.*f", 214748361, -1},
    };
    for (const auto& c : cases) {
        char out[8];
        int result = Narrow(out, sizeof(out), c.format, c.starValue, 1);
        EXPECT_EQ(result, c.expected) << c.format << " " << c.starValue;
        // The two failures leave different buffers. A format error empties the string, while
        // exhausted output keeps what fitted and puts the terminator in the last unit, here index
        // 7 of 8.
        if (c.expected == -1) {
            EXPECT_EQ(out[0], '\0');
        } else {
            EXPECT_EQ(out[7], '\0');
        }
    }
}

// Sizes narrow the value before it is printed: 200 as hh is 200 - 256 = -56, and 65537 as h is
// 65537 - 65536 = 1. The width includes sign and prefix, so "%#08X" of 255 is "0X" plus six
// digits. Zero with precision 0 prints no digits, except that "#" with o still yields one 0.
TEST(FormatOutputInteger, SizesSignsAndPadding) {
    ExpectNarrowCases({
        {"INT_MIN", [](char* b, size_t n) { return Narrow(b, n, "%d", INT_MIN); }, "-2147483648"},
        {"LLONG_MIN", [](char* b, size_t n) { return Narrow(b, n, "%ld", LLONG_MIN); }, "-9223372036854775808"},
        {"hh of 200", [](char* b, size_t n) { return Narrow(b, n, "%hhd", 200); }, "-56"},
        {"h of 2^16+1", [](char* b, size_t n) { return Narrow(b, n, "%hd", 65537); }, "1"},
        {"u of -1", [](char* b, size_t n) { return Narrow(b, n, "%u", -1); }, "4294967295"},
        {"zero pad after sign", [](char* b, size_t n) { return Narrow(b, n, "%05d", -42); }, "-0042"},
        {"left", [](char* b, size_t n) { return Narrow(b, n, "%-5d|", 42); }, "42   |"},
        {"plus of 0", [](char* b, size_t n) { return Narrow(b, n, "%+d", 0); }, "+0"},
        {"space", [](char* b, size_t n) { return Narrow(b, n, "% d", 5); }, " 5"},
        {"precision 0 of 0", [](char* b, size_t n) { return Narrow(b, n, "[%.0d]", 0); }, "[]"},
        {"# x of 0", [](char* b, size_t n) { return Narrow(b, n, "%#x", 0); }, "0"},
        {"# x of 255", [](char* b, size_t n) { return Narrow(b, n, "%#x", 255); }, "0xff"},
        {"# X zero padded", [](char* b, size_t n) { return Narrow(b, n, "%#08X", 255); }, "0X0000FF"},
        {"# o of 8", [](char* b, size_t n) { return Narrow(b, n, "%#o", 8); }, "010"},
        {"# o of 0 precision 0", [](char* b, size_t n) { return Narrow(b, n, "%#.0o", 0); }, "0"},
        {"precision drops zero flag", [](char* b, size_t n) { return Narrow(b, n, "%08.3d", 7); }, "     007"},
        {"L and q take 64 bits", [](char* b, size_t n) { return Narrow(b, n, "%Lu %qd", ULLONG_MAX, LLONG_MIN); },
         "18446744073709551615 -9223372036854775808"},
        {"z t j take 64 bits", [](char* b, size_t n) { return Narrow(b, n, "%zu %td %jd", SIZE_MAX, -1L, -2LL); },
         "18446744073709551615 -1 -2"},
        {"w and N leave 32 bits", [](char* b, size_t n) { return Narrow(b, n, "%wd %Nu", -3, 4000000000U); },
         "-3 4000000000"},
    });
}

// The buffer has room for all 1000 digits, so a result of 512 can come only from the cap, not from
// truncation. In the octal case the precision has already supplied a leading zero, so "#" adds
// none and the length stays 512 rather than 513.
TEST(FormatOutputInteger, PrecisionIsCappedAt512Digits) {
    char out[1024];
    ASSERT_EQ(Narrow(out, sizeof(out), "%.1000d", 1), 512);
    EXPECT_EQ(std::string(out), std::string(511, '0') + "1");
    ASSERT_EQ(Narrow(out, sizeof(out), "%#.600o", 1), 512);
    EXPECT_EQ(std::string(out), std::string(511, '0') + "1");
}

// The "0x" counts towards the width: "%08p" of 0x12 is the prefix plus six digits. A null pointer
// prints as the text "(nil)", so the zero flag does not apply and the width is filled with spaces,
// three of them for a width of 8.
TEST(FormatOutputPointer, NullAndNonNullPointers) {
    ExpectNarrowCases({
        {"null", [](char* b, size_t n) { return Narrow(b, n, "%p", nullptr); }, "(nil)"},
        {"0x12", [](char* b, size_t n) { return Narrow(b, n, "%p", reinterpret_cast<void*>(0x12)); }, "0x12"},
        {"zero padded", [](char* b, size_t n) { return Narrow(b, n, "%08p", reinterpret_cast<void*>(0x12)); },
         "0x000012"},
        {"null padded", [](char* b, size_t n) { return Narrow(b, n, "%8p", nullptr); }, "   (nil)"},
        {"null zero flag pads with spaces", [](char* b, size_t n) { return Narrow(b, n, "%08p", nullptr); },
         "   (nil)"},
        {"precision ignored", [](char* b, size_t n) { return Narrow(b, n, "%.6p", reinterpret_cast<void*>(0x12)); },
         "0x12"},
        {"no sign", [](char* b, size_t n) { return Narrow(b, n, "%+p", reinterpret_cast<void*>(0x12)); }, "0x12"},
        {"64 bits", [](char* b, size_t n) { return Narrow(b, n, "%p", reinterpret_cast<void*>(0xfedcba9876543210)); },
         "0xfedcba9876543210"},
    });
}

// In the narrow engine plain s and c take narrow arguments, while S, C and the l and w sizes take
// wide ones; h turns S and C back to narrow. The precision is applied before the width, so "%6.2s"
// keeps "ab" and then pads it with four spaces.
TEST(FormatOutputText, CharactersAndStrings) {
    ExpectNarrowCases({
        {"null string", [](char* b, size_t n) { return Narrow(b, n, "%s", nullptr); }, "(null)"},
        {"null string cut", [](char* b, size_t n) { return Narrow(b, n, "%.3s", nullptr); }, "(nu"},
        {"null wide string", [](char* b, size_t n) { return Narrow(b, n, "%ls", nullptr); }, "(null)"},
        {"padded char", [](char* b, size_t n) { return Narrow(b, n, "%5c", 'x'); }, "    x"},
        {"zero flag pads strings with spaces", [](char* b, size_t n) { return Narrow(b, n, "%05s|%-04c|", "ab", 'c'); },
         "   ab|c   |"},
        {"precision cuts", [](char* b, size_t n) { return Narrow(b, n, "[%6.2s]", "abcdef"); }, "[    ab]"},
        {"precision 0", [](char* b, size_t n) { return Narrow(b, n, "[%.0s]", "abc"); }, "[]"},
        {"precision on an unterminated array",
         [](char* b, size_t n) {
             // The array has no terminator, so the engine must stop looking for one after three
             // bytes. Measuring the string first and cutting it afterwards would read past the
             // array.
             static const char letters[3] = {'x', 'y', 'z'};
             return Narrow(b, n, "%.3s", letters);
         },
         "xyz"},
        {"long text copied whole", [](char* b, size_t n) { return Narrow(b, n, "%s!", "WriteOemOtpHeaderFunc"); },
         "WriteOemOtpHeaderFunc!"},
        {"S C ls lc ws wc are wide",
         [](char* b, size_t n) { return Narrow(b, n, "%S%C%ls%lc%ws%wc", L"ab", L'c', L"de", L'f', L"gh", L'i'); },
         "abcdefghi"},
        {"hS hC are narrow", [](char* b, size_t n) { return Narrow(b, n, "%hS%hC", "ab", 'c'); }, "abc"},
        {"wide precision counts characters", [](char* b, size_t n) { return Narrow(b, n, "%.2ls", L"abc"); }, "ab"},
    });
}

// The expected text is computed by the platform at run time. The "%.600f" row also shows that the
// 512-digit cap on integers does not reach floating point: 1/3 needs 602 characters there and must
// match in full.
TEST(FormatOutputFloat, TextComesFromThePlatform) {
    struct Case {
        const char* format;
        double value;
    };
    const Case cases[] = {
        {"%.2f", 3.14159},     {"%e", -1e300},
        {"%G", 1e-5},          {"%+010.3f", 2.5},
        {"%#.0f", 3.0},        {"%-12g|", 0.1},
        {"%F", 1.0 / 0.0},     {"%f", 1.7976931348623157e308},
        {"%.600f", 1.0 / 3.0}, {"%-0000000000012.4e", 7.0},         // a specification of 16 characters or more
        {"%351.e", 3.0},       {"%+357g", 1.7976931348623157e308},  // widths at the precision's capacity
    };
    for (const auto& c : cases) {
        char expected[2048];
        char out[2048];
        int n = std::snprintf(expected, sizeof(expected), c.format, c.value);
        EXPECT_EQ(Narrow(out, sizeof(out), c.format, c.value), n) << c.format;
        EXPECT_STREQ(out, expected) << c.format;
    }
}

TEST(FormatOutputFloat, StarsLongDoubleAndSizeModifiers) {
    char out[256];
    char expected[256];
    std::snprintf(expected, sizeof(expected), "[%*.*f]", -9, 2, 3.14159);
    // The -9 means left-justified in width 9, so the text is "3.14" and five spaces between the
    // brackets, 11 characters in all.
    EXPECT_EQ(Narrow(out, sizeof(out), "[%*.*f]", -9, 2, 3.14159), static_cast<int>(std::strlen(expected)));
    EXPECT_STREQ(out, expected);

    std::snprintf(expected, sizeof(expected), "%Lf|%d", 2.5L, 7);
    // The int behind the long double checks that the following argument is still read correctly
    // after a value of a different size.
    Narrow(out, sizeof(out), "%Lf|%d", 2.5L, 7);
    EXPECT_STREQ(out, expected);

    // Sizes other than L and q pass a double and must not make the platform read a long double.
    for (const char* format : {"%llf", "%lf", "%hf", "%I64f", "%zf", "%jf", "%wf"}) {
        EXPECT_EQ(Narrow(out, sizeof(out), format, 1.5), 8) << format;
        EXPECT_STREQ(out, "1.500000") << format;
    }
}

// These precisions lie below the parser's limit of 214748369, so they are not format errors; the
// conversion prints nothing instead. Its argument must still be consumed: if 1.0 were left behind,
// the next conversion would print it in place of 2.5. The first result is 7, for the characters of
// "[]2.5|9".
TEST(FormatOutputFloat, OversizedPrecisionProducesNothingButKeepsTheArguments) {
    char out[64];
    EXPECT_EQ(Narrow(out, sizeof(out), "[%.214748012f]%.1f|%d", 1.0, 2.5, 9), 7);
    EXPECT_STREQ(out, "[]2.5|9");
    EXPECT_EQ(Narrow(out, sizeof(out), "[%.214743389Lf]%d", 1.0L, 9), 3);
    EXPECT_STREQ(out, "[]9");
}

TEST(FormatOutputEngine, ResultsAndBufferState) {
    char out[8];
    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(Narrow(out, 4, "abcdef"), -2);
    // The explicit length of 5 carries the comparison past the embedded NUL. It shows that three
    // characters and the terminator fill the 4 units given, and that the Z behind them was not
    // touched.
    EXPECT_EQ(std::string(out, 5), std::string("abc\0Z", 5));

    // Exactly count units of output leave no room for the terminator.
    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(Narrow(out, 4, "abcd"), -2);
    EXPECT_EQ(std::string(out, 5), std::string("abc\0Z", 5));

    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(Narrow(out, 4, "abc"), 3);
    EXPECT_EQ(std::string(out, 5), std::string("abc\0Z", 5));

    // A format error after the output is exhausted reports the truncation.
    std::memset(out, 'Z', sizeof(out));
    // The third character already exhausts the output, and that state outlasts the later "%n". The
    // result is therefore -2 and the cut text stays, whereas the next case has room left, returns
    // -1 and is emptied.
    EXPECT_EQ(Narrow(out, 3, "abc%n"), -2);
    EXPECT_EQ(std::string(out, 3), std::string("ab\0", 3));

    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(Narrow(out, 8, "ab%n"), -1);
    EXPECT_EQ(out[0], '\0');

    // Arguments the wrappers never pass are refused without a write.
    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(Narrow(out, 0, "abc"), -2);
    // Even an empty format needs one unit for its terminator, so a count of 0 is reported as
    // exhausted output.
    EXPECT_EQ(Narrow(out, 0, ""), -2);
    EXPECT_EQ(Narrow(out, 8, nullptr), -1);
    EXPECT_EQ(Narrow(nullptr, 8, "abc"), -1);
    EXPECT_EQ(out[0], 'Z');
    wchar_t wout[4] = {L'Z', L'Z', L'Z', L'Z'};
    EXPECT_EQ(Wide(wout, 0, L"abc"), -2);
    EXPECT_EQ(Wide(wout, 4, nullptr), -1);
    EXPECT_EQ(wout[0], L'Z');
}

TEST(FormatOutputWrappers, EdgeCasesOfTheTruncationPolicies) {
    char out[16];
    // With snprintf_s it matters which limit is hit. A count of 5 that fits the destination keeps
    // five characters, yet still returns -1; a destination smaller than the count is emptied
    // instead.
    EXPECT_EQ(snprintf_s(out, 10, 5, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(snprintf_s(out, 5, 10, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(out, "");
    // Here a cut counts as success: the result is the number of characters kept, destination size
    // minus one.
    EXPECT_EQ(snprintf_truncated_s(out, 5, "%s", "abcdefgh"), 4);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(sprintf_s(out, 5, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(sprintf_s(out, 5, "abcd"), 4);
    EXPECT_STREQ(out, "abcd");
    // A count of 0 leaves room for no characters, so "a" is cut to an empty string and fails,
    // while an empty format fits exactly and succeeds with 0.
    EXPECT_EQ(snprintf_s(out, 10, 0, "a"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(snprintf_s(out, 10, 0, ""), 0);
    // Text as long as the count is not truncated: "12%" has three characters, and the terminator
    // is not counted.
    EXPECT_EQ(snprintf_s(out, 10, 3, "%d%%", 12), 3);
    EXPECT_STREQ(out, "12%");
    // The old content makes the clearing visible. Tolerance for truncation does not extend to a
    // format error, which still returns -1 and empties the destination.
    std::strcpy(out, "xyz");
    EXPECT_EQ(snprintf_truncated_s(out, 10, "%n"), -1);
    EXPECT_STREQ(out, "");
}

// A rejected call empties the destination only if that can be done within the stated size. A null
// format or an excessive count leaves a usable buffer and size, so the string is cleared; a size
// of 0 or above the limit, or a null destination, means no write.
TEST(FormatOutputWrappers, RejectedArgumentsLeaveAnEmptyStringWhereTheyCan) {
    char out[8];
    wchar_t wout[8];
    // The buffers are shared by all rows, so they are refilled before each one. Otherwise a NUL
    // left by an earlier row would look like clearing done by the current one.
    auto reset = [&] {
        std::memset(out, 'Z', sizeof(out));
        for (auto& w : wout)
            w = L'Z';
    };
    struct Case {
        const char* what;
        std::function<int()> call;
        // Whether the first unit must be NUL after the rejected call. A row with a null
        // destination has false because the local buffer is not involved.
        bool cleared;
    };
    const size_t tooBig = static_cast<size_t>(SEC_BYTE_MAX) + 1;
    const size_t wideTooBig = static_cast<size_t>(SEC_WCHAR_MAX) + 1;
    const Case cases[] = {
        {"sprintf_s null format", [&] { return sprintf_s(out, 8, nullptr); }, true},
        {"sprintf_s size 0", [&] { return sprintf_s(out, 0, "a"); }, false},
        {"sprintf_s size over limit", [&] { return sprintf_s(out, tooBig, "a"); }, false},
        {"sprintf_s null dest", [&] { return sprintf_s(nullptr, 8, "a"); }, false},
        {"snprintf_s count over limit", [&] { return snprintf_s(out, 8, 0x7FFFFFFF, "a"); }, true},
        {"snprintf_s largest count", [&] { return snprintf_s(out, 8, 0x7FFFFFFE, "a"); }, false},
        {"snprintf_s null format", [&] { return snprintf_s(out, 8, 4, nullptr); }, true},
        {"snprintf_s size 0", [&] { return snprintf_s(out, 0, 4, "a"); }, false},
        {"snprintf_s size over limit", [&] { return snprintf_s(out, tooBig, 4, "a"); }, false},
        {"truncated_s null format", [&] { return snprintf_truncated_s(out, 8, nullptr); }, true},
        {"truncated_s size 0", [&] { return snprintf_truncated_s(out, 0, "a"); }, false},
        {"truncated_s size over limit", [&] { return snprintf_truncated_s(out, tooBig, "a"); }, false},
        {"swprintf_s null format", [&] { return swprintf_s(wout, 8, nullptr); }, true},
        {"swprintf_s size 0", [&] { return swprintf_s(wout, 0, L"a"); }, false},
        {"swprintf_s size over limit", [&] { return swprintf_s(wout, wideTooBig, L"a"); }, false},
        {"swprintf_s null dest", [&] { return swprintf_s(nullptr, 8, L"a"); }, false},
    };
    for (const auto& c : cases) {
        reset();
        int result = c.call();
        // This row is the one accepted call in the table, so its cleared value is not checked. It
        // is recognised by its text, and renaming the row without changing this line would make it
        // fail.
        if (std::string(c.what) == "snprintf_s largest count") {
            EXPECT_EQ(result, 1) << c.what;  // the largest count is accepted
            continue;
        }
        EXPECT_EQ(result, -1) << c.what;
        // The text also selects the buffer to inspect: a row for the wide wrapper must start with
        // "swprintf", or the narrow buffer would be checked.
        bool wide = std::strncmp(c.what, "swprintf", 8) == 0;
        bool cleared = wide ? wout[0] == L'\0' : out[0] == '\0';
        EXPECT_EQ(cleared, c.cleared) << c.what;
    }
}

TEST(FormatOutputWide, ConversionsOfTheWideEngine) {
    struct Case {
        const char* what;
        std::function<int(wchar_t*, size_t)> run;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"%s narrow", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%s", "abc"); }, L"abc"},
        {"%ls wide", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%ls", L"abc"); }, L"abc"},
        {"%c wide", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%c", L'Z'); }, L"Z"},
        {"%hc narrow", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%hc", 'q'); }, L"q"},
        {"%C narrow", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%C", 'q'); }, L"q"},
        {"%S %hS %ws %hs narrow",
         [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%S%hS%ws%hs", "a", "b", "c", "d"); }, L"abcd"},
        {"%lS wide", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%lS", L"xy"); }, L"xy"},
        {"null strings", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%s|%.2ls", nullptr, nullptr); },
         L"(null)|(n"},
        {"integers", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%+05d|%#x|%I64u", 42, 255, 1ULL << 40); },
         L"+0042|0xff|1099511627776"},
        {"pointers", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%p|%6p", nullptr, (void*)0x1f); },
         L"(nil)|  0x1f"},
        {"float", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%.2f", 3.14159); }, L"3.14"},
        {"wide text above 0x7E outside a specification",
         [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"\x100%d\x7f", 5); },
         L"\x100"
         L"5\x7f"},
        {"Ik is text", [](wchar_t* b, size_t n) { return swprintf_s(b, n, L"%Ik"); }, L"Ik"},
    };
    for (const auto& c : cases) {
        wchar_t out[64];
        int result = c.run(out, 64);
        EXPECT_EQ(result, static_cast<int>(std::wcslen(c.expected))) << c.what;
        EXPECT_EQ(std::wstring(out), std::wstring(c.expected)) << c.what;
    }
    wchar_t out[8];
    EXPECT_EQ(swprintf_s(out, 8, L"%\x100d", 1), -1);  // above 0x7E is never part of a specification
    // Nor is the lowest wide unit right after width or precision digits, where the digit test must not overflow.
    const wchar_t lowest = WCHAR_MIN == 0 ? static_cast<wchar_t>(0x80000000u) : static_cast<wchar_t>(WCHAR_MIN);
    const wchar_t afterWidth[] = {L'%', L'5', lowest, L'd', L'\0'};
    const wchar_t afterPrecision[] = {L'%', L'.', L'5', lowest, L'd', L'\0'};
    EXPECT_EQ(swprintf_s(out, 8, afterWidth, 1), -1);
    EXPECT_EQ(swprintf_s(out, 8, afterPrecision, 1), -1);
    EXPECT_EQ(swprintf_s(out, 8, L"%hc", 0), -1);  // a NUL has no multibyte form to convert
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(swprintf_s(out, 3, L"abc"), -1);
    EXPECT_EQ(out[0], L'\0');
}

// The locale belongs to the whole process. Restoring it in TearDown, which runs even after a fatal
// assertion in the test body, keeps a UTF-8 setting from leaking into later tests.
class FormatOutputLocale : public ::testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    // Needs the C.UTF-8 locale on the host; where it is absent the test fails rather than being
    // skipped.
    void UseUtf8() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

TEST_F(FormatOutputLocale, NarrowEngineConvertsWideTextWithTheLocale) {
    UseUtf8();
    char out[16];
    EXPECT_EQ(sprintf_s(out, sizeof(out), "%ls|%lc", L"a\u00e9", L'\u20ac'), 7);
    EXPECT_STREQ(out, "a\xc3\xa9|\xe2\x82\xac");
    // A cut may fall inside a multibyte sequence.
    EXPECT_EQ(snprintf_truncated_s(out, 3, "%ls", L"\u00e9\u00e9"), 2);
    EXPECT_STREQ(out, "\xc3\xa9");
    // A size of 2 leaves one byte for text, so only the first byte of the two-byte sequence
    // remains.
    EXPECT_EQ(snprintf_truncated_s(out, 2, "%ls", L"\u00e9"), 1);
    EXPECT_STREQ(out, "\xc3");

    // A character the platform itself refuses to convert.
    wchar_t refused = 0;
    // Which values wcrtomb refuses depends on the C library, so the test asks it: a surrogate
    // first, then -1. The first one refused is used, each probed with a fresh conversion state.
    for (wchar_t candidate : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(-1)}) {
        char probe[MB_LEN_MAX];
        std::mbstate_t state{};
        if (std::wcrtomb(probe, candidate, &state) == static_cast<size_t>(-1)) {
            refused = candidate;
            break;
        }
    }
    ASSERT_NE(refused, 0);
    std::strcpy(out, "xyz");
    // The "ab" is produced before the conversion fails, so the empty string shows that a failed
    // conversion discards earlier output as well.
    EXPECT_EQ(sprintf_s(out, sizeof(out), "ab%lc", refused), -1);
    EXPECT_EQ(out[0], '\0');
}

TEST_F(FormatOutputLocale, WideEngineConvertsNarrowTextWithTheLocale) {
    UseUtf8();
    wchar_t out[16];
    // The two bytes of the accented letter become one wide character, so the result is 4 although
    // the string argument alone has three bytes.
    EXPECT_EQ(swprintf_s(out, 16, L"%s|%hc", "a\xc3\xa9", 'b'), 4);
    EXPECT_EQ(std::wstring(out), L"a\u00e9|b");
    // The byte 0xff cannot occur in UTF-8, so the string has no wide form and the whole call fails
    // instead of dropping or replacing the byte.
    EXPECT_EQ(swprintf_s(out, 16, L"%s", "a\xff"), -1);
    EXPECT_EQ(out[0], L'\0');
    // A precision that cuts a sequence leaves an incomplete one, which is refused rather than read past.
    EXPECT_EQ(swprintf_s(out, 16, L"%.2s", "a\xc3\xa9"), -1);
}

TEST_F(FormatOutputLocale, CLocaleRefusesWhatItCannotConvert) {
    char out[8];
    char probe[MB_LEN_MAX];
    std::mbstate_t state{};
    // Some C libraries do convert this character in the C locale. The platform is asked first, and
    // the test is skipped there because no refusal could be expected from the library.
    if (std::wcrtomb(probe, L'\u00e9', &state) != static_cast<size_t>(-1))
        GTEST_SKIP() << "C locale converts";
    EXPECT_EQ(sprintf_s(out, sizeof(out), "%lc", L'\u00e9'), -1);
    EXPECT_EQ(out[0], '\0');
}

}  // namespace
