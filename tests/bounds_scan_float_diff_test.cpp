// Differential test of floating-point scanning: sscanf_s and swscanf_s beside the platform's sscanf / swscanf on
// decimal text, comparing the bits of the stored double, the result and the "%n" count. Texts cover random
// digits and exponents, long mantissas, the exact halfway points between neighbouring doubles and their nearest
// neighbours, the subnormal range, the overflow and underflow thresholds, signs, leading zeros and widths that
// cut the text; the caller's rounding mode and a locale with another decimal point are the platform's too.
//
// OTP_TEST_ROUNDS_SCALE (a number above 0, at most 1) shrinks the random rounds for slow runs (sanitizers,
// emulation); the table of edge texts always runs whole. The locale case builds a locale with localedef and
// skips where it cannot.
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
#include "support/glibc_oracle.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

struct Outcome {
    int result;
    uint64_t bits;
    int consumed;
};

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A stored value starts as a pattern no text converts to, so "not stored" shows as itself.
constexpr uint64_t UNTOUCHED = 0x7FF4DEADBEEF0001ULL;

Outcome OursNarrow(const std::string& text, const std::string& format) {
    double value = FromBits(UNTOUCHED);
    int consumed = -1;
    int result = sscanf_s(text.c_str(), format.c_str(), &value, &consumed);
    return Outcome{result, BitsOf(value), consumed};
}

Outcome PlatformNarrow(const std::string& text, const std::string& format) {
    double value = FromBits(UNTOUCHED);
    int consumed = -1;
    int result = sscanf(text.c_str(), format.c_str(), &value, &consumed);
    return Outcome{result, BitsOf(value), consumed};
}

std::wstring Widened(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

Outcome OursWide(const std::string& text, const std::string& format) {
    double value = FromBits(UNTOUCHED);
    int consumed = -1;
    int result = swscanf_s(Widened(text).c_str(), Widened(format).c_str(), &value, &consumed);
    return Outcome{result, BitsOf(value), consumed};
}

Outcome PlatformWide(const std::string& text, const std::string& format) {
    double value = FromBits(UNTOUCHED);
    int consumed = -1;
    int result = swscanf(Widened(text).c_str(), Widened(format).c_str(), &value, &consumed);
    return Outcome{result, BitsOf(value), consumed};
}

std::string Describe(const Outcome& o) {
    char text[96];
    std::snprintf(text, sizeof(text), "result %d, bits %016llx (%.17g), %%n %d", o.result,
                  static_cast<unsigned long long>(o.bits), FromBits(o.bits), o.consumed);
    return text;
}

// Empty when the two agree, otherwise what each gave.
std::string Difference(const std::string& text, const std::string& format, const Outcome& ours,
                       const Outcome& platform) {
    if (ours.result == platform.result && ours.bits == platform.bits && ours.consumed == platform.consumed)
        return "";
    return format + " on '" + text.substr(0, 120) + (text.size() > 120 ? "...'" : "'") + ": ours " + Describe(ours) +
           ", platform " + Describe(platform);
}

std::string CompareNarrow(const std::string& text, const std::string& format) {
    return Difference(text, format, OursNarrow(text, format), PlatformNarrow(text, format));
}

// The same comparisons against glibc's answers (live on glibc, recorded elsewhere): which text makes a field is
// this library's to decide, and musl decides otherwise (a field ending in a bare "e" fails there).
otp_test::Answer AnswerOf(const Outcome& o) {
    return otp_test::Answer().Int(o.result).Bytes(&o.bits, sizeof(o.bits)).Int(o.consumed);
}

std::string CompareToGlibc(otp_test::GlibcOracle& oracle, bool wide, const std::string& text,
                           const std::string& format) {
    const Outcome ours = wide ? OursWide(text, format) : OursNarrow(text, format);
    Outcome platform{};
    if (oracle.Agrees(AnswerOf(ours), [&] {
            platform = wide ? PlatformWide(text, format) : PlatformNarrow(text, format);
            return AnswerOf(platform);
        }))
        return "";
    return Difference(text, format, ours, platform);
}

// Under a rounding mode other than to-nearest the library hands the field's text to the platform's strtod, so
// there the value is the platform's answer; which text makes the field, and the result, stay glibc's. Every
// format here ends in "%n", which tells where the field ended.
std::string CompareFieldToGlibc(otp_test::GlibcOracle& oracle, bool wide, const std::string& text,
                                const std::string& format) {
    const Outcome ours = wide ? OursWide(text, format) : OursNarrow(text, format);
    Outcome platform{};
    bool same = oracle.Agrees(otp_test::Answer().Int(ours.result).Int(ours.consumed), [&] {
        platform = wide ? PlatformWide(text, format) : PlatformNarrow(text, format);
        return otp_test::Answer().Int(platform.result).Int(platform.consumed);
    });
    if (otp_test::kPlatformIsGlibc)
        same = same && ours.bits == platform.bits;
    else if (same && ours.result == 1)
        same = ours.bits == BitsOf(std::strtod(text.substr(0, static_cast<size_t>(ours.consumed)).c_str(), nullptr));
    if (same)
        return "";
    if (!otp_test::kPlatformIsGlibc) {
        platform = ours;
        platform.bits = BitsOf(std::strtod(text.substr(0, static_cast<size_t>(ours.consumed)).c_str(), nullptr));
    }
    return Difference(text, format, ours, platform);
}

std::string Digits(Rng& rng, size_t count) {
    std::string digits;
    for (size_t i = 0; i < count; ++i)
        digits += static_cast<char>('0' + rng.Below(10));
    return digits;
}

// Mostly short digit runs, sometimes past the 19 digits a 64-bit mantissa holds, now and then hundreds.
size_t DigitCount(Rng& rng) {
    if (rng.OneIn(50))
        return 300 + rng.Below(600);
    if (rng.OneIn(4))
        return 15 + rng.Below(15);
    return rng.Below(10);
}

std::string Exponent(Rng& rng) {
    static const char* const SIGNS[] = {"", "+", "-"};
    std::string text = rng.OneIn(2) ? "e" : "E";
    text += rng.Pick(SIGNS);
    if (rng.OneIn(20))
        return text;  // a trailing "e" the conversion does not take
    if (rng.OneIn(5))
        text += std::string(rng.Below(4), '0');
    if (rng.OneIn(40))
        return text + Digits(rng, 12 + rng.Below(10));  // far beyond any range
    // Around the range limits as often as not.
    static const int NEAR[] = {308, 309, 307, 320, 323, 324, 325, 330, 340, 350};
    int value = rng.OneIn(2) ? rng.Pick(NEAR) + static_cast<int>(rng.Below(3)) - 1 : static_cast<int>(rng.Below(40));
    return text + std::to_string(value);
}

std::string RandomDecimalText(Rng& rng) {
    static const char* const LEADS[] = {"", "", "", " ", "\t\n "};
    static const char* const SIGNS[] = {"", "", "-", "+"};
    static const char* const TAILS[] = {"", "", "", " rest", "z", ".", "e", "-1", "5"};
    std::string text = rng.Pick(LEADS);
    text += rng.Pick(SIGNS);
    if (rng.OneIn(5))
        text += std::string(1 + rng.Below(rng.OneIn(10) ? 400 : 5), '0');
    text += Digits(rng, DigitCount(rng));
    if (rng.Below(3) != 0) {
        text += '.';
        if (rng.OneIn(5))
            text += std::string(1 + rng.Below(rng.OneIn(10) ? 400 : 8), '0');
        text += Digits(rng, DigitCount(rng));
    }
    if (text.find_first_of("0123456789") == std::string::npos)
        return text + " rest";  // without a digit, text that ends there is an end of input, not a mismatch
    if (rng.Below(3) != 0)
        text += Exponent(rng);
    return text + rng.Pick(TAILS);
}

// "%lf%n" and its spellings, sometimes with a width that cuts the text.
std::string RandomFormat(Rng& rng) {
    static const char* const LETTERS[] = {"lf", "le", "lg", "lE", "lG"};
    std::string width = rng.OneIn(4) ? std::to_string(1 + rng.Below(30)) : "";
    return "%" + width + rng.Pick(LETTERS) + "%n";
}

// The exact decimal expansion of a long double, as many digits as it has, without trailing zeros.
std::string ExactText(long double value) {
    char text[1200];
    std::snprintf(text, sizeof(text), "%.1100Le", value);
    std::string s = text;
    size_t e = s.find('e');
    size_t last = s.find_last_not_of('0', e - 1);
    if (s[last] == '.')
        --last;
    return s.substr(0, last + 1) + s.substr(e);
}

// Whether long double arithmetic really has more bits and range than double: its type says so on x86-64 and
// aarch64, but an emulator may compute it at double precision (valgrind does), and the halfway texts would be
// wrong then.
bool LongDoubleIsWiderAtRunTime() {
    if (!(LDBL_MANT_DIG > DBL_MANT_DIG && LDBL_MAX_EXP > DBL_MAX_EXP))
        return false;
    volatile long double one = 1.0L;
    volatile long double big = DBL_MAX;
    return one + LDBL_EPSILON != one && std::isfinite(big * 2.0L);
}

// The point halfway between a double and the next one up, which to-nearest rounding sends to the even one, and
// the texts just either side of it; a long double holds the midpoint exactly where it has the bits for it.
std::string HalfwayText(double low, int side) {
    long double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    if (std::isinf(static_cast<double>(high)))
        high = 2.0L * static_cast<long double>(DBL_MAX) - static_cast<long double>(std::nextafter(DBL_MAX, 0.0));
    std::string text = ExactText((static_cast<long double>(low) + high) / 2);
    if (side == 0)
        return text;
    size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') == std::string::npos)
        mantissa += '.';
    if (side > 0)
        return mantissa + std::string(30, '0') + "1" + text.substr(e);
    // Just below: the last digit one less, then nines.
    size_t i = mantissa.size() - 1;
    while (mantissa[i] == '0' || mantissa[i] == '.') {
        if (mantissa[i] == '0')
            mantissa[i] = '9';
        --i;
    }
    mantissa[i] = static_cast<char>(mantissa[i] - 1);
    return mantissa + std::string(30, '9') + text.substr(e);
}

double RandomFiniteDouble(Rng& rng) {
    // A third subnormal or near the bottom of the normal range, a third near the top, the rest anywhere.
    uint64_t bits = rng.Next() & 0x7FFFFFFFFFFFFFFFULL;
    switch (rng.Below(3)) {
        case 0:
            bits &= 0x001FFFFFFFFFFFFFULL;
            break;
        case 1:
            bits |= 0x7FE0000000000000ULL;
            bits &= 0x7FEFFFFFFFFFFFFFULL;
            break;
        default:
            if ((bits >> 52) == 0x7FF)
                bits &= 0x3FFFFFFFFFFFFFFFULL;
            break;
    }
    return FromBits(bits);
}

size_t RandomTextFailures(const char* name, uint64_t seed, size_t rounds, bool wide) {
    otp_test::GlibcOracle oracle(name);
    Rng rng(seed);
    Failures failures;
    for (size_t i = 0; i < ScaledRounds(rounds); ++i) {
        std::string text = RandomDecimalText(rng);
        failures.Note(CompareToGlibc(oracle, wide, text, RandomFormat(rng)));
    }
    return failures.Count();
}

TEST(ScanFloatDifferential, RandomDecimalTextsUnderEverySpelling) {
    EXPECT_EQ(
        RandomTextFailures("ScanFloatDifferential.RandomDecimalTextsUnderEverySpelling", 0x5CA7F10A7ULL, 700000, false),
        0u);
}

TEST(ScanFloatDifferential, HalfwayPointsAndTheirNeighbours) {
    if (LDBL_MANT_DIG < DBL_MANT_DIG + 1 || LDBL_MAX_EXP <= DBL_MAX_EXP)
        GTEST_SKIP() << "long double cannot hold the midpoints of doubles";
    Rng rng(0x4A1F3A7ULL);
    Failures failures;
    for (size_t i = 0; i < ScaledRounds(40000); ++i) {
        double low = RandomFiniteDouble(rng);
        for (int side = -1; side <= 1; ++side) {
            std::string text = HalfwayText(low, side);
            if (rng.OneIn(2))
                text = "-" + text;
            failures.Note(CompareNarrow(text, "%lf%n"));
        }
        // The shortest text that gives the value back.
        char shortest[40];
        std::snprintf(shortest, sizeof(shortest), "%.17g", low);
        failures.Note(CompareNarrow(shortest, "%lf%n"));
    }
    EXPECT_EQ(failures.Count(), 0u);
}

TEST(ScanFloatDifferential, RangeEdgesUnderEveryWidth) {
    static const char* const TEXTS[] = {
        "1.7976931348623157e308",  // the largest double
        "1.7976931348623158e308",  // rounds down to it
        "1.7976931348623159e308",  // rounds up to infinity
        "179769313486231580793728971405301e276",
        "1e308",
        "1e309",
        "-1e309",
        "2.2250738585072014e-308",  // the smallest normal
        "2.2250738585072011e-308",  // the largest subnormal
        "4.9406564584124654e-324",  // the smallest subnormal
        "2.4703282292062327e-324",  // below half of it: zero
        "2.4703282292062328e-324",  // above half of it: the smallest subnormal
        "2.470328229206232720882538e-324",
        "1e-324",
        "3e-324",
        "-4e-324",
        "1e-400",
        "0e999999999999999999999",
        "0.0000000000000000000000000000000000000000000000001e49",
        "1e-99999999999999999999",
        "1e99999999999999999999",
        "-0",
        "-0.0e-5",
        "00000000000000000000000000000000000000001.5",
        "9007199254740993",  // 2^53 + 1: halfway, to even
        "9007199254740993.0000000000000000000001",
        "0.1",
        ".5",
        "5.",
        "-.5e1",
        "1e",
        "1e+",
        "1e-",
        "1.e3",
        ".e5",
        "- ",
        "+ ",
        ". ",
        "e5",
    };
    std::vector<std::string> texts(std::begin(TEXTS), std::end(TEXTS));
    if (LongDoubleIsWiderAtRunTime()) {
        // Halfway to 2^1024 rounds to infinity; halfway to the smallest subnormal rounds to zero.
        for (double low : {DBL_MAX, 0.0, DBL_MIN, std::nextafter(DBL_MIN, 0.0)}) {
            for (int side = -1; side <= 1; ++side)
                texts.push_back(HalfwayText(low, side));
        }
    }
    // The halfway texts exist only where long double is wider; each set has its recording.
    otp_test::GlibcOracle oracle(texts.size() == std::size(TEXTS) ? "ScanFloatDifferential.RangeEdgesUnderEveryWidth"
                                                                  : "ScanFloatDifferential.RangeEdgesUnderEveryWidth-"
                                                                    "halfway");
    Failures failures;
    for (const std::string& text : texts) {
        failures.Note(CompareToGlibc(oracle, false, text, "%lf%n"));
        failures.Note(CompareToGlibc(oracle, true, text, "%lf%n"));
        for (int width = 1; width <= 45; ++width) {
            std::string format = "%" + std::to_string(width) + "lf%n";
            failures.Note(CompareToGlibc(oracle, false, text, format));
        }
    }
    EXPECT_EQ(failures.Count(), 0u);
}

// A float destination holds the double the text converts to, narrowed (beyond the float range: the infinity of
// the sign).
float Narrowed(double value) {
    if (value > static_cast<double>(FLT_MAX))
        return HUGE_VALF;
    if (value < -static_cast<double>(FLT_MAX))
        return -HUGE_VALF;
    return static_cast<float>(value);
}

TEST(ScanFloatDifferential, FloatDestinationHoldsTheNarrowedDouble) {
    Rng rng(0xF10A7ULL);
    otp_test::GlibcOracle oracle("ScanFloatDifferential.FloatDestinationHoldsTheNarrowedDouble");
    Failures failures;
    for (size_t i = 0; i < ScaledRounds(100000); ++i) {
        std::string text = RandomDecimalText(rng);
        float ours = -7.0F;
        int ourCount = -1;
        int ourResult = sscanf_s(text.c_str(), "%f%n", &ours, &ourCount);
        Outcome platform{};
        auto answer = [](int result, float value, int count) {
            return otp_test::Answer().Int(result).Bytes(&value, sizeof(value)).Int(count);
        };
        if (!oracle.Agrees(answer(ourResult, ours, ourCount), [&] {
                platform = PlatformNarrow(text, "%lf%n");
                float expected = platform.result == 1 ? Narrowed(FromBits(platform.bits)) : -7.0F;
                return answer(platform.result, expected, platform.consumed);
            })) {
            failures.Note("%f on '" + text.substr(0, 120) + "': ours " + std::to_string(ourResult) + " " +
                          std::to_string(ours) + ", platform " + Describe(platform));
        }
    }
    EXPECT_EQ(failures.Count(), 0u);
}

TEST(ScanFloatDifferential, WideTextAgrees) {
    EXPECT_EQ(RandomTextFailures("ScanFloatDifferential.WideTextAgrees", 0x3D1DEULL, 60000, true), 0u);
}

TEST(ScanFloatDifferential, RoundingModeIsTheCallers) {
    static const int MODES[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    Rng rng(0x20D1ULL);
    otp_test::GlibcOracle oracle("ScanFloatDifferential.RoundingModeIsTheCallers");
    Failures failures;
    for (int mode : MODES) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (size_t i = 0; i < ScaledRounds(40000); ++i) {
            std::string text = RandomDecimalText(rng);
            failures.Note(CompareFieldToGlibc(oracle, false, text, RandomFormat(rng)));
            if (i % 8 == 0)
                failures.Note(CompareFieldToGlibc(oracle, true, text, "%lf%n"));
        }
        failures.Note(CompareFieldToGlibc(oracle, false, HalfwayText(1.0, 0), "%lf%n"));
        std::fesetround(FE_TONEAREST);
    }
    EXPECT_EQ(failures.Count(), 0u);
}

// Text without a point reads as the platform reads it; with one, the field still takes the "." and its digits
// and the value is what the platform's strtod makes of that text in this locale.
TEST_F(CommaLocale, ValueIsThePlatformsStrtodOfTheField) {
    Rng rng(0xDE0DEULL);
    Failures failures;
    for (size_t i = 0; i < ScaledRounds(40000); ++i) {
        std::string text = Digits(rng, 1 + rng.Below(20));
        if (rng.OneIn(2))
            text += "e" + std::to_string(rng.Below(30));
        failures.Note(CompareNarrow(text, "%lf%n"));
        std::string withPoint = text.substr(0, 1) + "." + text.substr(1);
        Outcome ours = OursNarrow(withPoint, "%lf%n");
        Outcome expected{1, BitsOf(std::strtod(withPoint.c_str(), nullptr)), static_cast<int>(withPoint.size())};
        failures.Note(Difference(withPoint, "%lf%n (strtod)", ours, expected));
    }
    EXPECT_EQ(failures.Count(), 0u);
}

}  // namespace
