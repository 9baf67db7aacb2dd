// Differential test of floating-point text: every double conversion of snprintf_s, swprintf_s and
// snprintf_truncated_s against the platform's snprintf / swprintf with the same specification and value.
// Values cover the awkward ones (subnormals, exact halfway values, powers of ten, the largest and smallest
// doubles, infinities, NaNs, signed zeros) besides random bit patterns; specifications cover every flag, written
// and "*" widths and precisions 0 to 40.
//
// OTP_TEST_ROUNDS_SCALE (a number above 0, at most 1) shrinks the random rounds for slow runs (sanitizers,
// emulation); the sweeps of the special values always run whole. The locale case builds a locale with
// localedef and skips where it cannot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_format_output_rng.h"
#include "support/float_diff_support.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

constexpr size_t OUT_SIZE = 1024;
constexpr int MAX_PRECISION = 40;
constexpr size_t RANDOM_ROUNDS = 1000000;

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The values every specification meets in the sweep.
std::vector<double> SpecialValues() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  FromBits(0x000FFFFFFFFFFFFFULL),  // largest subnormal
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  0.125,
                                  0.375,
                                  1e-5,
                                  9.5,
                                  99.5,
                                  999999.5,
                                  0.1,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  3.14159,
                                  123456.789,
                                  1e15,
                                  1e16,
                                  1e21,
                                  1e22,
                                  1e23,
                                  4.35,
                                  0.000123456,
                                  9.9999999999999995e-5,
                                  5e-324,
                                  1e300,
                                  -1e-300};
    return values;
}

// A value of one of several kinds, chosen at random.
double RandomValue(Rng& rng) {
    switch (rng.Below(6)) {
        case 0:  // any bit pattern: subnormals, NaNs and infinities among them
            return FromBits(rng.Next());
        case 1: {  // an exact binary fraction m / 2^k: a halfway value at some precision
            double m = static_cast<double>(rng.Next() % 2000001) - 1000000.0;
            return std::ldexp(m, -static_cast<int>(rng.Below(30)));
        }
        case 2: {  // an integer ending in 5, halfway at a precision of %e
            double m = static_cast<double>(rng.Next() % 100000000);
            return m * 10 + 5;
        }
        case 3:  // a power of ten
            return std::pow(10.0, static_cast<double>(static_cast<int>(rng.Below(617)) - 308));
        case 4:  // a subnormal
            return FromBits(rng.Next() & 0x800FFFFFFFFFFFFFULL);
        default: {  // an ordinary magnitude
            double unit = static_cast<double>(rng.Next() >> 11) / 9007199254740992.0;
            return (unit - 0.5) * std::pow(10.0, static_cast<double>(static_cast<int>(rng.Below(40)) - 20));
        }
    }
}

struct Spec {
    std::string flags;
    int width = 0;  // 0: none
    bool widthStar = false;
    int precision = -1;  // -1: none
    bool precisionStar = false;
    char conversion = 'f';

    std::string Text() const {
        std::string text = "%" + flags;
        if (widthStar)
            text += "*";
        else if (width > 0)
            text += std::to_string(width);
        if (precisionStar)
            text += ".*";
        else if (precision >= 0)
            text += "." + std::to_string(precision);
        return text + conversion;
    }
};

const char CONVERSIONS[] = {'f', 'F', 'e', 'E', 'g', 'G'};

// Runs one specification and value through the library and the platform; on a difference, returns a message.
std::string Compare(const Spec& spec, double value, size_t cutSize) {
    std::string format = spec.Text();
    char ours[OUT_SIZE];
    char theirs[OUT_SIZE];
    int ourResult;
    int theirResult;
    if (spec.widthStar && spec.precisionStar) {
        ourResult = snprintf_s(ours, OUT_SIZE, OUT_SIZE - 1, format.c_str(), spec.width, spec.precision, value);
        theirResult = std::snprintf(theirs, OUT_SIZE, format.c_str(), spec.width, spec.precision, value);
    } else if (spec.widthStar) {
        ourResult = snprintf_s(ours, OUT_SIZE, OUT_SIZE - 1, format.c_str(), spec.width, value);
        theirResult = std::snprintf(theirs, OUT_SIZE, format.c_str(), spec.width, value);
    } else if (spec.precisionStar) {
        ourResult = snprintf_s(ours, OUT_SIZE, OUT_SIZE - 1, format.c_str(), spec.precision, value);
        theirResult = std::snprintf(theirs, OUT_SIZE, format.c_str(), spec.precision, value);
    } else {
        ourResult = snprintf_s(ours, OUT_SIZE, OUT_SIZE - 1, format.c_str(), value);
        theirResult = std::snprintf(theirs, OUT_SIZE, format.c_str(), value);
    }
    char bits[32];
    uint64_t raw;
    std::memcpy(&raw, &value, sizeof(raw));
    std::snprintf(bits, sizeof(bits), "%016llx", static_cast<unsigned long long>(raw));
    std::string where =
        format + " of " + bits + " (w " + std::to_string(spec.width) + ", p " + std::to_string(spec.precision) + ")";
    if (ourResult != theirResult || std::strcmp(ours, theirs) != 0)
        return where + ": [" + ours + "] " + std::to_string(ourResult) + " vs [" + theirs + "] " +
               std::to_string(theirResult);
    if (cutSize == 0 || spec.widthStar || spec.precisionStar || static_cast<size_t>(theirResult) < cutSize)
        return "";
    // Cut by the destination: the leading destSize - 1 characters of the whole text.
    char cut[OUT_SIZE];
    int cutResult = snprintf_truncated_s(cut, cutSize, format.c_str(), value);
    if (cutResult != static_cast<int>(cutSize - 1) || std::strncmp(cut, theirs, cutSize - 1) != 0 ||
        cut[cutSize - 1] != '\0')
        return where + " cut to " + std::to_string(cutSize) + ": [" + cut + "]";
    return "";
}

std::string CompareWide(const Spec& spec, double value) {
    std::string narrow = spec.Text();
    std::wstring format(narrow.begin(), narrow.end());
    wchar_t ours[OUT_SIZE];
    wchar_t theirs[OUT_SIZE];
    int ourResult = swprintf_s(ours, OUT_SIZE, format.c_str(), value);
    int theirResult = std::swprintf(theirs, OUT_SIZE, format.c_str(), value);
    if (ourResult == theirResult && std::wcscmp(ours, theirs) == 0)
        return "";
    return "wide " + narrow + " of " + std::to_string(value) + ": results " + std::to_string(ourResult) + " vs " +
           std::to_string(theirResult);
}

Spec RandomSpec(Rng& rng) {
    static const char FLAG_CHARS[] = {'-', '+', ' ', '0', '#'};
    Spec spec;
    size_t flagCount = rng.Below(4);
    for (size_t i = 0; i < flagCount; ++i)
        spec.flags += FLAG_CHARS[rng.Below(sizeof(FLAG_CHARS))];
    switch (rng.Below(5)) {
        case 0:
        case 1:
            break;
        case 2:
            spec.widthStar = true;
            spec.width = static_cast<int>(rng.Below(61)) - 30;
            break;
        default:
            spec.width = 1 + static_cast<int>(rng.Below(rng.Below(16) == 0 ? 600 : 30));
            break;
    }
    switch (rng.Below(6)) {
        case 0:
            break;
        case 1:
            spec.precisionStar = true;
            spec.precision = static_cast<int>(rng.Below(MAX_PRECISION + 3)) - 2;  // a negative one means none
            break;
        default:
            spec.precision = static_cast<int>(rng.Below(MAX_PRECISION + 1));
            break;
    }
    spec.conversion = CONVERSIONS[rng.Below(sizeof(CONVERSIONS))];
    return spec;
}

// A random specification with its width and precision written out (CompareWide passes no "*" values).
Spec WrittenSpec(Rng& rng) {
    Spec spec = RandomSpec(rng);
    spec.widthStar = false;
    spec.precisionStar = false;
    spec.width = spec.width < 0 ? -spec.width : spec.width;
    return spec;
}

// Reports the first few differences only: one fault tends to show in thousands of cases.
TEST(FloatTextDifferential, SpecialValuesUnderEveryFlagAndPrecision) {
    static const char* const FLAG_SETS[] = {"", "-", "+", " ", "0", "-+", "+0", " 0", "-0", "+ ", "-+ 0", "#", "#0"};
    static const int WIDTHS[] = {0, 1, 8, 30};
    Failures failures;
    for (double value : SpecialValues()) {
        for (char conversion : CONVERSIONS) {
            for (const char* flags : FLAG_SETS) {
                for (int width : WIDTHS) {
                    for (int precision = -1; precision <= MAX_PRECISION; ++precision) {
                        Spec spec{flags, width, false, precision, false, conversion};
                        failures.Note(Compare(spec, value, 0));
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures.Count(), 0u);
}

TEST(FloatTextDifferential, RandomValuesAndSpecificationsAgreeWithThePlatform) {
    Rng rng(0x5DEECE66DULL);
    Failures failures;
    size_t rounds = ScaledRounds(RANDOM_ROUNDS);
    for (size_t i = 0; i < rounds; ++i) {
        Spec spec = RandomSpec(rng);
        double value = RandomValue(rng);
        size_t cutSize = rng.Below(8) == 0 ? 1 + rng.Below(40) : 0;
        failures.Note(Compare(spec, value, cutSize));
    }
    EXPECT_EQ(failures.Count(), 0u);
}

TEST(FloatTextDifferential, WideEngineAgreesWithThePlatform) {
    Rng rng(0x2545F491ULL);
    Failures failures;
    size_t rounds = ScaledRounds(RANDOM_ROUNDS / 10);
    for (size_t i = 0; i < rounds; ++i) {
        failures.Note(CompareWide(WrittenSpec(rng), RandomValue(rng)));
    }
    EXPECT_EQ(failures.Count(), 0u);
}

// Text that fits with its terminator, text that fills every unit (the terminator then cuts its last character)
// and text a unit longer, with the field after other text or not: the whole text, or its leading units and a
// terminator, for random specifications and values.
TEST(FloatTextDifferential, FieldsAtTheDestinationsEnd) {
    Rng rng(0xC2B2AE3D27D4EB4FULL);
    Failures failures;
    size_t rounds = ScaledRounds(RANDOM_ROUNDS / 10);
    for (size_t i = 0; i < rounds; ++i) {
        Spec spec = WrittenSpec(rng);
        double value = RandomValue(rng);
        std::string format = (rng.Below(2) == 0 ? "" : "ab") + spec.Text() + (rng.Below(2) == 0 ? "" : "|");
        char theirs[OUT_SIZE];
        int length = std::snprintf(theirs, OUT_SIZE, format.c_str(), value);
        if (length <= 0 || length >= static_cast<int>(OUT_SIZE))
            continue;
        auto whole = static_cast<size_t>(length);
        for (size_t destSize : {whole + 1, whole, whole - 1}) {
            if (destSize == 0)
                continue;
            char ours[OUT_SIZE];
            std::memset(ours, 0x5A, sizeof(ours));
            int result = snprintf_truncated_s(ours, destSize, format.c_str(), value);
            size_t kept = destSize - 1;
            bool same = result == static_cast<int>(kept) && std::strncmp(ours, theirs, kept) == 0 &&
                        ours[kept] == '\0' && static_cast<unsigned char>(ours[destSize]) == 0x5A;
            if (!same)
                failures.Note(format + " into " + std::to_string(destSize) + ": [" + ours + "] vs [" + theirs + "]");
        }
    }
    EXPECT_EQ(failures.Count(), 0u);
}

// Another rounding mode changes the platform's digits; the library's must follow.
TEST(FloatTextDifferential, RoundingModeIsTheCallers) {
    static const int MODES[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    Rng rng(0x9E3779B97F4A7C15ULL);
    Failures failures;
    for (int mode : MODES) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (size_t i = 0; i < ScaledRounds(20000); ++i)
            failures.Note(Compare(RandomSpec(rng), RandomValue(rng), 0));
        std::fesetround(FE_TONEAREST);
    }
    EXPECT_EQ(failures.Count(), 0u);
}

// Values at and beside a decimal rounding boundary, of either sign: exact binary halfways of the last digit of
// "%.pf" (5^p * odd / 2^(p+1)) and the roundings that carry into a new leading digit (the doubles nearest
// 10^j - 5 * 10^-(p+1), such as 9.995 or 999999.5), each with its neighbours one ulp away.
std::vector<double> DecimalBoundaries() {
    std::vector<double> values;
    static const int ODDS[] = {1, 3, 7, 399};
    static const int CARRY_POWERS[] = {-5, -4, -1, 0, 1, 2, 5, 15};
    double five = 1;
    for (int p = 0; p <= 19; ++p, five *= 5) {
        std::vector<double> centres;
        for (int odd : ODDS)
            centres.push_back(std::ldexp(five * odd, -(p + 1)));
        for (int j : CARRY_POWERS)
            centres.push_back(std::pow(10.0, j) - 5 * std::pow(10.0, -(p + 1)));
        for (double centre : centres) {
            for (double v : {centre, std::nextafter(centre, 0.0), std::nextafter(centre, HUGE_VAL)}) {
                values.push_back(v);
                values.push_back(-v);
            }
        }
    }
    return values;
}

// Where the digits come from exact integer arithmetic (precisions up to 19, moderate magnitudes) the rounding
// of halfways and carries is the library's own, in each of the caller's rounding modes.
TEST(FloatTextDifferential, DecimalBoundariesInEveryRoundingMode) {
    static const int MODES[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    static const char FORMS[] = {'f', 'e', 'g'};
    static const char* const FLAG_SETS[] = {"", "#"};
    std::vector<double> values = DecimalBoundaries();
    Failures failures;
    for (int mode : MODES) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (double value : values) {
            for (char conversion : FORMS) {
                for (const char* flags : FLAG_SETS) {
                    for (int precision = 0; precision <= 20; ++precision)
                        failures.Note(Compare(Spec{flags, 0, false, precision, false, conversion}, value, 0));
                }
            }
        }
        std::fesetround(FE_TONEAREST);
    }
    EXPECT_EQ(failures.Count(), 0u);
}

TEST_F(CommaLocale, DecimalPointIsTheLocales) {
    char text[32];
    ASSERT_EQ(snprintf_s(text, sizeof(text), sizeof(text) - 1, "%.2f", 3.14159), 4);
    EXPECT_STREQ(text, "3,14");
    Rng rng(0xC0FFEEULL);
    Failures failures;
    for (size_t i = 0; i < ScaledRounds(20000); ++i)
        failures.Note(Compare(RandomSpec(rng), RandomValue(rng), 0));
    for (size_t i = 0; i < ScaledRounds(2000); ++i) {
        failures.Note(CompareWide(WrittenSpec(rng), RandomValue(rng)));
    }
    EXPECT_EQ(failures.Count(), 0u);
}

}  // namespace
