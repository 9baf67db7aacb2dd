// sscanf_s beside the platform's sscanf where the two agree by design: integers within the range of their
// destination for every size modifier, "%s", "%c" and "%[" into ample buffers, "%n", and "%f"/"%lf" on
// ordinary decimal text. Inputs come from a fixed-seed generator, so a failure reproduces.
//
// Intended divergences (not compared here; each is covered by the engine tests):
//  - "%s", "%c" and "%[" take a buffer size after the pointer; a field longer than its buffer clears the
//    buffer's first unit and ends the scan instead of overrunning or being cut at a width.
//  - Integers beyond their destination follow this library's range rules (narrow conversions keep the low bits
//    of the full value, 64-bit ones saturate); the platform converts through strtol/strtoul first.
//  - "%p" reads bare hexadecimal digits: "0x1A" stores 0 and stops at "x".
//  - "0x" without digits under "%x" or "%i" converts nothing.
//  - Floating point reads only [sign] digits [. digits] [e [sign] digits]: no "inf", "nan", hexadecimal text or
//    locale decimal point; "%Lf" stores a double and "%hf" a float.
//  - A literal that does not match "%%" (or any letter without a conversion, which matches itself), a null
//    destination and a width above 214748369 make the call return -1 rather than a count.
//  - Empty input returns -1 and clears the first conversion's buffer.
//  - Input that ends after a suppressed conversion completed but before anything was assigned returns 0, as C
//    says ("before the first conversion has completed"); the platform returns EOF there.
//  - Narrow input that is not valid multibyte text stores "?" in a wide destination instead of failing.
//  - The size modifiers "I", "I32", "I64", "w", "q" are understood.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "bounds_checked.h"
#include "support/glibc_oracle.h"

namespace {

constexpr int kRounds = 400;

template <typename T>
T RandomIn(std::mt19937_64& random) {
    // Mix magnitudes so that short and long numbers, and both extremes, all come up.
    switch (random() % 4) {
        case 0:
            return std::numeric_limits<T>::max();
        case 1:
            return std::numeric_limits<T>::min();
        case 2:
            return static_cast<T>(random() % 1000);
        default:
            return static_cast<T>(random());
    }
}

using otp_test::Answer;
using otp_test::GlibcOracle;

// Scans `text` with both functions under the same integer format and compares result and stored value.
template <typename T>
void CompareInteger(GlibcOracle& oracle, const char* format, const std::string& text) {
    T ours{};
    const int ourResult = sscanf_s(text.c_str(), format, &ours);
    const Answer answer = Answer().Int(ourResult).Bytes(&ours, sizeof(ours));
    EXPECT_TRUE(oracle.Agrees(answer,
                              [&] {
                                  T platform{};
                                  const int platformResult = sscanf(text.c_str(), format, &platform);
                                  return Answer().Int(platformResult).Bytes(&platform, sizeof(platform));
                              }))
        << format << " on '" << text << "': ours " << ourResult << ", " << +ours;
}

template <typename T>
std::string Decimal(T value) {
    return std::to_string(value);
}

template <typename T>
void CompareSignedType(GlibcOracle& oracle, std::mt19937_64& random, const char* d, const char* i) {
    for (int round = 0; round < kRounds; ++round) {
        const T value = RandomIn<T>(random);
        const std::string text = (round % 3 == 0 ? "  " : "") + Decimal(value) + (round % 2 == 0 ? " tail" : "");
        CompareInteger<T>(oracle, d, text);
        CompareInteger<T>(oracle, i, text);
    }
}

template <typename T>
void CompareUnsignedType(GlibcOracle& oracle, std::mt19937_64& random, const char* u, const char* x, const char* o,
                         const char* i) {
    for (int round = 0; round < kRounds; ++round) {
        const auto value = static_cast<unsigned long long>(RandomIn<T>(random));
        char hex[32];
        char octal[32];
        snprintf(hex, sizeof(hex), round % 2 == 0 ? "%llx" : "0X%llX", value);
        snprintf(octal, sizeof(octal), "%llo", value);
        CompareInteger<T>(oracle, u, std::to_string(value));
        CompareInteger<T>(oracle, x, hex);
        CompareInteger<T>(oracle, o, octal);
        // "%i" reads the base from the prefix.
        CompareInteger<T>(oracle, i, std::string("0x") + hex + " ");
        CompareInteger<T>(oracle, i, std::string("0") + octal);
    }
}

TEST(ScanDifferential, IntegersInRangeAgreeForEverySizeModifier) {
    std::mt19937_64 random(20261222);
    GlibcOracle oracle("ScanDifferential.IntegersInRangeAgreeForEverySizeModifier");
    CompareSignedType<signed char>(oracle, random, "%hhd", "%hhi");
    CompareSignedType<short>(oracle, random, "%hd", "%hi");
    CompareSignedType<int>(oracle, random, "%d", "%i");
    CompareSignedType<long>(oracle, random, "%ld", "%li");
    CompareSignedType<long long>(oracle, random, "%lld", "%lli");
    CompareSignedType<intmax_t>(oracle, random, "%jd", "%ji");
    CompareSignedType<ptrdiff_t>(oracle, random, "%td", "%ti");
    CompareSignedType<long long>(oracle, random, "%Ld", "%Li");
    CompareUnsignedType<unsigned char>(oracle, random, "%hhu", "%hhx", "%hho", "%hhi");
    CompareUnsignedType<unsigned short>(oracle, random, "%hu", "%hx", "%ho", "%hi");
    CompareUnsignedType<unsigned>(oracle, random, "%u", "%x", "%o", "%i");
    CompareUnsignedType<unsigned long>(oracle, random, "%lu", "%lx", "%lo", "%li");
    CompareUnsignedType<unsigned long long>(oracle, random, "%llu", "%llX", "%llo", "%lli");
    CompareUnsignedType<size_t>(oracle, random, "%zu", "%zx", "%zo", "%zi");
    CompareUnsignedType<uintmax_t>(oracle, random, "%ju", "%jx", "%jo", "%ji");
}

TEST(ScanDifferential, SignsAndWidthsAgree) {
    const char* texts[] = {"+12", "-0", "-7x", "123456", "0x", "0", "  -1  ", "--1", "+-1", "1e5"};
    for (const char* text : texts) {
        for (const char* format : {"%d", "%3d", "%1d", "%2i", "%u", "%3x", "%o"}) {
            if (strcmp(text, "0x") == 0)
                continue;  // an intended divergence: "0x" alone converts nothing here
            SCOPED_TRACE(std::string(format) + " on '" + text + "'");
            int ours = -99;
            int platform = -99;
            EXPECT_EQ(sscanf_s(text, format, &ours), sscanf(text, format, &platform));
            EXPECT_EQ(ours, platform);
        }
    }
}

// The results agree, except where input ran out after only suppressed conversions (see the list above).
void ExpectSameResult(int ours, int platform) {
    if (ours == 0 && platform == EOF)
        return;
    EXPECT_EQ(ours, platform);
}

std::string RandomWord(std::mt19937_64& random, const char* alphabet, size_t maxLength) {
    const size_t length = 1 + random() % maxLength;
    const size_t letters = strlen(alphabet);
    std::string word;
    for (size_t i = 0; i < length; ++i)
        word += alphabet[random() % letters];
    return word;
}

TEST(ScanDifferential, StringsCharactersAndSetsAgreeWithAmpleBuffers) {
    std::mt19937_64 random(7);
    GlibcOracle oracle("ScanDifferential.StringsCharactersAndSetsAgreeWithAmpleBuffers");
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = RandomWord(random, " \tabcxyz-]^,.", 40);
        SCOPED_TRACE("'" + text + "'");
        // Each answer: the result, both buffers (pre-filled with '#') and the count.
        struct Buffers {
            char a[64];
            char b[64];
            int count = -1;
            Buffers() {
                memset(a, '#', sizeof(a));
                memset(b, '#', sizeof(b));
            }
            Answer With(int result) const {
                return Answer().Int(result).Bytes(a, sizeof(a)).Bytes(b, sizeof(b)).Int(count);
            }
        };
        Buffers ours;
        auto check = [&](const char* format, int ourResult, const std::function<int(Buffers&)>& platformCall) {
            const Answer answer = ours.With(ourResult);
            EXPECT_TRUE(oracle.Agrees(answer,
                                      [&] {
                                          Buffers platform;
                                          const int result = platformCall(platform);
                                          // The one result that differs by design (see the list above).
                                          return platform.With(ourResult == 0 && result == EOF ? 0 : result);
                                      }))
                << format << ": ours " << answer.Text();
        };

        check("%s%n", sscanf_s(text.c_str(), "%s%n", ours.a, 64U, &ours.count),
              [&](Buffers& p) { return sscanf(text.c_str(), "%s%n", p.a, &p.count); });
        ours = Buffers();
        check("%3c%n", sscanf_s(text.c_str(), "%3c%n", ours.a, 64U, &ours.count),
              [&](Buffers& p) { return sscanf(text.c_str(), "%3c%n", p.a, &p.count); });
        ours = Buffers();
        check("%[a-c ]%*[^,]%n,%5s",
              sscanf_s(text.c_str(), "%[a-c ]%*[^,]%n,%5s", ours.a, 64U, &ours.count, ours.b, 64U),
              [&](Buffers& p) { return sscanf(text.c_str(), "%[a-c ]%*[^,]%n,%5s", p.a, &p.count, p.b); });
        ours = Buffers();
        check(" %[]x-z^]%c", sscanf_s(text.c_str(), " %[]x-z^]%c", ours.a, 64U, ours.b, 1U),
              [&](Buffers& p) { return sscanf(text.c_str(), " %[]x-z^]%c", p.a, p.b); });
        ours = Buffers();
        check("%*s %[^\t]", sscanf_s(text.c_str(), "%*s %[^\t]", ours.a, 64U),
              [&](Buffers& p) { return sscanf(text.c_str(), "%*s %[^\t]", p.a); });
    }
}

TEST(ScanDifferential, CountsAgree) {
    const char* texts[] = {"12 abc", "   7", "x", "1 2 3", "a,b", "12"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        int ours[3] = {-1, -1, -1};
        int platform[3] = {-1, -1, -1};
        int value = 0;
        char word[8];
        EXPECT_EQ(sscanf_s(text, "%n%d%n %n", &ours[0], &value, &ours[1], &ours[2]),
                  sscanf(text, "%n%d%n %n", &platform[0], &value, &platform[1], &platform[2]));
        EXPECT_EQ(memcmp(ours, platform, sizeof(ours)), 0);
        ExpectSameResult(sscanf_s(text, "%*d%s%n", word, 8U, &ours[0]), sscanf(text, "%*d%s%n", word, &platform[0]));
        EXPECT_EQ(ours[0], platform[0]);
    }
}

TEST(ScanDifferential, EndOfInputAfterASuppressedConversionIsTheOneResultThatDiffers) {
    int value = 0;
    EXPECT_EQ(sscanf_s("7", "%*d%d", &value), 0);
    EXPECT_EQ(sscanf("7", "%*d%d", &value), EOF);
}

std::string RandomDecimal(std::mt19937_64& random, int digits) {
    std::string text = random() % 2 == 0 ? "-" : (random() % 4 == 0 ? "+" : "");
    const int intDigits = static_cast<int>(random() % (digits + 1));
    for (int i = 0; i < intDigits; ++i)
        text += static_cast<char>('0' + random() % 10);
    if (intDigits == 0 || random() % 2 == 0) {
        text += '.';
        for (int i = intDigits; i < digits; ++i)
            text += static_cast<char>('0' + random() % 10);
        if (intDigits == digits)
            text += '5';
    }
    if (random() % 3 == 0) {
        text += random() % 2 == 0 ? 'e' : 'E';
        if (random() % 2 == 0)
            text += random() % 2 == 0 ? '-' : '+';
        text += std::to_string(random() % 30);
    }
    return text + (random() % 2 == 0 ? " rest" : "");
}

TEST(ScanDifferential, FloatingPointAgreesOnOrdinaryText) {
    std::mt19937_64 random(42);
    GlibcOracle oracle("ScanDifferential.FloatingPointAgreesOnOrdinaryText");
    for (int round = 0; round < kRounds * 2; ++round) {
        const std::string text = RandomDecimal(random, 1 + static_cast<int>(random() % 6));
        SCOPED_TRACE("'" + text + "'");
        float oursFloat = -1;
        double oursDouble = -1;
        int ourCount = -1;
        int result = sscanf_s(text.c_str(), "%f%n", &oursFloat, &ourCount);
        Answer answer = Answer().Int(result).Bytes(&oursFloat, sizeof(float)).Int(ourCount);
        EXPECT_TRUE(oracle.Agrees(
            answer,
            [&] {
                float platformFloat = -1;
                int platformCount = -1;
                int platformResult = sscanf(text.c_str(), "%f%n", &platformFloat, &platformCount);
                return Answer().Int(platformResult).Bytes(&platformFloat, sizeof(float)).Int(platformCount);
            }))
            << "%f%n: ours " << result << " " << oursFloat << " %n " << ourCount;
        // The second call sees what the first left in its destination, on both sides.
        double platformDouble = -1;
        for (const char* format : {"%lf", "%4le"}) {
            result = sscanf_s(text.c_str(), format, &oursDouble);
            answer = Answer().Int(result).Bytes(&oursDouble, sizeof(double));
            EXPECT_TRUE(oracle.Agrees(answer,
                                      [&] {
                                          int platformResult = sscanf(text.c_str(), format, &platformDouble);
                                          return Answer().Int(platformResult).Bytes(&platformDouble, sizeof(double));
                                      }))
                << format << ": ours " << result << " " << oursDouble;
        }
    }
}

}  // namespace
