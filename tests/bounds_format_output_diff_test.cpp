// Differential test: formats generated from a fixed seed are run through the library's engines and through the
// platform's vsnprintf / vswprintf with the same arguments; text and result must agree.
//
// Intended divergences from the platform. Each is handled by adjusting what the platform is given (the
// "reference"), never by skipping a case, so the library's own behaviour is still compared:
//  1. Integer precision is capped at 512 digits (the digits are built in a fixed 512-byte scratch area):
//     the reference gets precision 512 where ours gets more.
//  2. A null narrow or wide string prints "(null)" cut by the precision ("%.3s" gives "(nu"); the platform
//     prints nothing for a precision below 6: the reference gets the literal string "(null)".
//  3. "%p" ignores the precision (the digits are never padded) and the "+" and " " flags (a pointer has no
//     sign): the reference gets "%p" without them.
//  4. Not generated, because the platform reads them differently: the "I", "I32", "I64", "w", "N", "q" and
//     "Z" sizes (the platform takes "I" as a flag); sizes other than "h" and "l" on "c" and "s" (the platform
//     treats "ll" as "l"); "%S", "%C" and "%hc" in the wide engine (Windows convention: the opposite width of
//     the platform's); and "%c" of non-ASCII characters in the wide engine (narrow versus wide argument).
//  5. Not generated either: multibyte text in the wide engine (the platform's precision counts wide
//     characters there, ours bytes) and out-of-range widths (format errors here, see the edge-case tests).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_format_output_rng.h"
#include "support/glibc_oracle.h"
#include "support/va_call.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

constexpr size_t OUT_SIZE = 8192;

enum class ArgKind { kInt, kLongLong, kPointer, kString, kWideString, kDouble, kLongDouble };

struct Arg {
    ArgKind kind = ArgKind::kInt;
    long long integer = 0;
    const void* pointer = nullptr;
    double plain = 0;
    long double extended = 0;
};

// One generated case: the format as the library gets it, the format and argument the platform gets, and the
// "*" values that precede the argument.
struct Case {
    std::string format;
    std::string reference;
    bool widthStar = false;
    bool precisionStar = false;
    bool referencePrecisionStar = false;
    int width = 0;
    int precision = 0;
    int referencePrecision = 0;
    Arg arg;
    Arg referenceArg;
};

const long long SIGNED_VALUES[] = {0,         1,           -1,  INT_MIN, INT_MAX,   200,       -200,
                                   65537,     42,          -42, 123456,  LLONG_MIN, LLONG_MAX, (long long)UINT_MAX,
                                   1LL << 40, -(1LL << 33)};
const unsigned long long UNSIGNED_VALUES[] = {
    0, 1, 8, 255, 0xbeef, UINT_MAX, ULLONG_MAX, 200, 65535, (unsigned long long)LLONG_MIN, 0x123456789abcdefULL};
const char* const STRINGS[] = {nullptr, "", "a", "abc", "hello world", "WriteOemOtpHeaderFunc, CAMERA_S1"};
const wchar_t* const WIDE_STRINGS[] = {nullptr, L"", L"a", L"abc", L"hello world", L"0123456789abcdefghij"};
const double DOUBLES[] = {0.0, -0.0, 1.5, 3.14159, -2.5e-7, 1e300, DBL_MAX, 1.0 / 3.0, 1e15, 123456.789};
const char* const INT_SIZES[] = {"", "", "hh", "h", "l", "ll", "z", "t", "j"};
const char* const TEXT_SIZES[] = {"", "h", "l"};
const char* const LITERALS[] = {"", "", "x", "abc ", " | ", "%%", "[", "]-%%-"};

std::string Flags(Rng& rng) {
    static const char FLAG_CHARS[] = {' ', '#', '+', '-', '0'};
    std::string flags;
    size_t n = rng.Below(4);
    for (size_t i = 0; i < n; ++i)
        flags += rng.Pick(FLAG_CHARS);
    return flags;
}

Arg IntegerArg(Rng& rng, const std::string& size, bool isSigned) {
    Arg arg;
    long long value = isSigned ? rng.Pick(SIGNED_VALUES) : static_cast<long long>(rng.Pick(UNSIGNED_VALUES));
    bool wide = size == "l" || size == "ll" || size == "z" || size == "t" || size == "j";
    arg.kind = wide ? ArgKind::kLongLong : ArgKind::kInt;
    arg.integer = value;
    return arg;
}

// Builds the library's specification and the platform's in parallel.
Case Generate(Rng& rng, bool wideEngine) {
    static const char CONVERSIONS[] = {'d', 'i', 'o', 'u', 'x', 'X', 'd', 'x', 'c', 's', 's', 'p', 'f', 'e', 'g'};
    Case c;
    char conv = rng.Pick(CONVERSIONS);
    std::string flags = Flags(rng);
    std::string width;
    switch (rng.Below(4)) {
        case 1:
            width = std::to_string(1 + rng.Below(rng.OneIn(8) ? 600 : 20));
            break;
        case 2:
            width = "*";
            c.widthStar = true;
            c.width = static_cast<int>(rng.Below(41)) - 20;
            break;
        default:
            break;
    }
    std::string precision;
    std::string referencePrecision;
    bool integer = std::strchr("diouxX", conv) != nullptr;
    switch (rng.Below(5)) {
        case 1:
            precision = ".";
            break;
        case 2: {
            int value = static_cast<int>(rng.Below(rng.OneIn(10) ? 700 : 12));
            precision = "." + std::to_string(value);
            break;
        }
        case 3:
            precision = ".*";
            c.precisionStar = true;
            c.precision = static_cast<int>(rng.Below(rng.OneIn(10) ? 700 : 14)) - 2;
            break;
        default:
            break;
    }
    referencePrecision = precision;
    c.referencePrecisionStar = c.precisionStar;
    c.referencePrecision = c.precision;
    if (integer) {
        // Divergence 1.
        if (precision.size() > 1 && precision[1] != '*' && std::stoi(precision.substr(1)) > 512) {
            referencePrecision = ".512";
        }
        if (c.precisionStar && c.precision > 512)
            c.referencePrecision = 512;
    }
    std::string referenceFlags = flags;
    std::string size;
    if (integer) {
        size = rng.Pick(INT_SIZES);
        c.arg = IntegerArg(rng, size, conv == 'd' || conv == 'i');
    } else if (conv == 'c') {
        size = rng.Pick(TEXT_SIZES);
        if (wideEngine && size == "h")
            size = "";
        c.arg.kind = ArgKind::kInt;
        c.arg.integer = rng.OneIn(10) ? 0 : static_cast<long long>(32 + rng.Below(95));
    } else if (conv == 's') {
        size = rng.Pick(TEXT_SIZES);
        bool wideText = size == "l";
        c.arg.kind = wideText ? ArgKind::kWideString : ArgKind::kString;
        c.arg.pointer = wideText ? static_cast<const void*>(rng.Pick(WIDE_STRINGS)) : rng.Pick(STRINGS);
    } else if (conv == 'p') {
        c.arg.kind = ArgKind::kPointer;
        c.arg.pointer = rng.OneIn(3) ? nullptr : reinterpret_cast<const void*>(rng.Next() >> rng.Below(64));
        // Divergence 3.
        std::string kept;
        for (char f : flags) {
            if (f != '+' && f != ' ')
                kept += f;
        }
        referenceFlags = kept;
        referencePrecision.clear();
        c.referencePrecisionStar = false;
    } else {
        bool extended = rng.OneIn(4);
        size = extended ? "L" : (rng.OneIn(3) ? "l" : "");
        c.arg.kind = extended ? ArgKind::kLongDouble : ArgKind::kDouble;
        c.arg.plain = rng.Pick(DOUBLES);
        c.arg.extended = static_cast<long double>(c.arg.plain) * (rng.OneIn(2) ? 1.0L : -1.0e-3L);
        if (rng.OneIn(2))
            conv = static_cast<char>(conv - 'a' + 'A');
        // Keep the text within the output: the platform's precision is unbounded.
        if (c.precisionStar && c.precision > 60)
            c.precision = c.referencePrecision = 60;
    }
    c.referenceArg = c.arg;
    // Divergence 2.
    if (c.arg.kind == ArgKind::kString && c.arg.pointer == nullptr)
        c.referenceArg.pointer = "(null)";
    if (c.arg.kind == ArgKind::kWideString && c.arg.pointer == nullptr)
        c.referenceArg.pointer = L"(null)";

    std::string before = rng.Pick(LITERALS);
    std::string after = rng.Pick(LITERALS);
    c.format = before + "%" + flags + width + precision + size + conv + after;
    c.reference = before + "%" + referenceFlags + width + referencePrecision + size + conv + after;
    return c;
}

template <typename Fn, typename V>
int WithStars(Fn&& fn, bool widthStar, int width, bool precisionStar, int precision, V value) {
    if (widthStar && precisionStar)
        return fn(width, precision, value);
    if (widthStar)
        return fn(width, value);
    if (precisionStar)
        return fn(precision, value);
    return fn(value);
}

template <typename Fn>
int WithArgs(Fn&& fn, bool widthStar, int width, bool precisionStar, int precision, const Arg& arg) {
    switch (arg.kind) {
        case ArgKind::kInt:
            return WithStars(fn, widthStar, width, precisionStar, precision, static_cast<int>(arg.integer));
        case ArgKind::kLongLong:
            return WithStars(fn, widthStar, width, precisionStar, precision, arg.integer);
        case ArgKind::kPointer:
            return WithStars(fn, widthStar, width, precisionStar, precision, arg.pointer);
        case ArgKind::kString:
            return WithStars(fn, widthStar, width, precisionStar, precision, static_cast<const char*>(arg.pointer));
        case ArgKind::kWideString:
            return WithStars(fn, widthStar, width, precisionStar, precision, static_cast<const wchar_t*>(arg.pointer));
        case ArgKind::kDouble:
            return WithStars(fn, widthStar, width, precisionStar, precision, arg.plain);
        default:
            return WithStars(fn, widthStar, width, precisionStar, precision, arg.extended);
    }
}

// A call's answer: its result and what it wrote, terminator included.
template <typename Unit>
otp_test::Answer Printed(int result, const Unit* output) {
    otp_test::Answer answer;
    answer.Int(result);
    if (result >= 0)
        answer.Bytes(output, (static_cast<size_t>(result) + 1) * sizeof(Unit));
    return answer;
}

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(FormatOutputDifferential, NarrowEngineAgreesWithThePlatform) {
    Rng rng(0x5eed0f0a7c0ffeeULL);
    std::vector<char> ours(OUT_SIZE);
    std::vector<char> platform(OUT_SIZE);
    otp_test::GlibcOracle oracle("FormatOutputDifferential.NarrowEngineAgreesWithThePlatform");
    int failures = 0;
    for (int i = 0; i < 40000 && failures < 20; ++i) {
        Case c = Generate(rng, false);
        int actual = WithArgs(
            [&](auto... v) { return otp_test::VaCall<vsprintf_s>(ours.data(), OUT_SIZE, c.format.c_str(), v...); },
            c.widthStar, c.width, c.precisionStar, c.precision, c.arg);
        int expected = -1;
        auto platformAnswer = [&] {
            expected =
                WithArgs([&](auto... v) { return std::snprintf(platform.data(), OUT_SIZE, c.reference.c_str(), v...); },
                         c.widthStar, c.width, c.referencePrecisionStar, c.referencePrecision, c.referenceArg);
            return Printed(expected, platform.data());
        };
        // Long double text is the platform's own (the library hands it over): there the platform stays the
        // oracle, and its width differs between processors anyway.
        bool same = c.arg.kind == ArgKind::kLongDouble ? Printed(actual, ours.data()).Text() == platformAnswer().Text()
                                                       : oracle.Agrees(Printed(actual, ours.data()), platformAnswer);
        if (!same && expected < 0)
            FAIL() << "the platform refuses " << c.reference;
        if (!same) {
            ++failures;
            ADD_FAILURE() << "format \"" << c.format << "\" (platform \"" << c.reference << "\") width " << c.width
                          << " precision " << c.precision << ": ours " << actual << " \""
                          << std::string(ours.data(), actual > 0 ? actual : 0) << "\", platform " << expected << " \""
                          << std::string(platform.data(), expected) << "\"";
        }
    }
}

TEST(FormatOutputDifferential, WideEngineAgreesWithThePlatform) {
    Rng rng(0xa11ce5b0bULL);
    std::vector<wchar_t> ours(OUT_SIZE);
    std::vector<wchar_t> platform(OUT_SIZE);
    otp_test::GlibcOracle oracle("FormatOutputDifferential.WideEngineAgreesWithThePlatform");
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 20; ++i) {
        Case c = Generate(rng, true);
        std::wstring format = Widen(c.format);
        std::wstring reference = Widen(c.reference);
        int actual = WithArgs(
            [&](auto... v) { return otp_test::VaCall<vswprintf_s>(ours.data(), OUT_SIZE, format.c_str(), v...); },
            c.widthStar, c.width, c.precisionStar, c.precision, c.arg);
        int expected = -1;
        auto platformAnswer = [&] {
            expected =
                WithArgs([&](auto... v) { return std::swprintf(platform.data(), OUT_SIZE, reference.c_str(), v...); },
                         c.widthStar, c.width, c.referencePrecisionStar, c.referencePrecision, c.referenceArg);
            return Printed(expected, platform.data());
        };
        // Long double text is the platform's own (the library hands it over): there the platform stays the
        // oracle, and its width differs between processors anyway.
        bool same = c.arg.kind == ArgKind::kLongDouble ? Printed(actual, ours.data()).Text() == platformAnswer().Text()
                                                       : oracle.Agrees(Printed(actual, ours.data()), platformAnswer);
        if (!same && expected < 0)
            FAIL() << "the platform refuses " << c.reference;
        if (!same) {
            ++failures;
            ADD_FAILURE() << "format \"" << c.format << "\" (platform \"" << c.reference << "\"): ours " << actual
                          << ", platform " << expected;
        }
    }
}

TEST(FormatOutputDifferential, SeveralConversionsInOneFormat) {
    char ours[256];
    char platform[256];
    const char* format = "%s, position: %u, name: %s|%-10s|%5d|%08x|%+lld|%#o|%c|%%|%p";
    int expected = std::snprintf(platform, sizeof(platform), format, "WriteOemOtpHeaderFunc", 3u, "CAMERA_S1", "abc",
                                 42, 0xbeefu, LLONG_MIN, 8u, 'z', reinterpret_cast<void*>(0xabc));
    int actual = sprintf_s(ours, sizeof(ours), format, "WriteOemOtpHeaderFunc", 3u, "CAMERA_S1", "abc", 42, 0xbeefu,
                           LLONG_MIN, 8u, 'z', reinterpret_cast<void*>(0xabc));
    EXPECT_EQ(actual, expected);
    EXPECT_STREQ(ours, platform);
}

}  // namespace
