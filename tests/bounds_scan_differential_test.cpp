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
#include <limits>
#include <random>
#include <string>

#include "bounds_checked.h"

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

// Scans `text` with both functions under the same integer format and compares result and stored value.
template <typename T>
void CompareInteger(const char* format, const std::string& text) {
    T ours{};
    T platform{};
    const int ourResult = sscanf_s(text.c_str(), format, &ours);
    const int platformResult = sscanf(text.c_str(), format, &platform);
    EXPECT_EQ(ourResult, platformResult) << format << " on '" << text << "'";
    EXPECT_EQ(ours, platform) << format << " on '" << text << "'";
}

template <typename T>
std::string Decimal(T value) {
    return std::to_string(value);
}

template <typename T>
void CompareSignedType(std::mt19937_64& random, const char* d, const char* i) {
    for (int round = 0; round < kRounds; ++round) {
        const T value = RandomIn<T>(random);
        const std::string text = (round % 3 == 0 ? "  " : "") + Decimal(value) + (round % 2 == 0 ? " tail" : "");
        CompareInteger<T>(d, text);
        CompareInteger<T>(i, text);
    }
}

template <typename T>
void CompareUnsignedType(std::mt19937_64& random, const char* u, const char* x, const char* o, const char* i) {
    for (int round = 0; round < kRounds; ++round) {
        const auto value = static_cast<unsigned long long>(RandomIn<T>(random));
        char hex[32];
        char octal[32];
        snprintf(hex, sizeof(hex), round % 2 == 0 ? "%llx" : "0X%llX", value);
        snprintf(octal, sizeof(octal), "%llo", value);
        CompareInteger<T>(u, std::to_string(value));
        CompareInteger<T>(x, hex);
        CompareInteger<T>(o, octal);
        // "%i" reads the base from the prefix.
        CompareInteger<T>(i, std::string("0x") + hex + " ");
        CompareInteger<T>(i, std::string("0") + octal);
    }
}

TEST(ScanDifferential, IntegersInRangeAgreeForEverySizeModifier) {
    std::mt19937_64 random(20261222);
    CompareSignedType<signed char>(random, "%hhd", "%hhi");
    CompareSignedType<short>(random, "%hd", "%hi");
    CompareSignedType<int>(random, "%d", "%i");
    CompareSignedType<long>(random, "%ld", "%li");
    CompareSignedType<long long>(random, "%lld", "%lli");
    CompareSignedType<intmax_t>(random, "%jd", "%ji");
    CompareSignedType<ptrdiff_t>(random, "%td", "%ti");
    CompareSignedType<long long>(random, "%Ld", "%Li");
    CompareUnsignedType<unsigned char>(random, "%hhu", "%hhx", "%hho", "%hhi");
    CompareUnsignedType<unsigned short>(random, "%hu", "%hx", "%ho", "%hi");
    CompareUnsignedType<unsigned>(random, "%u", "%x", "%o", "%i");
    CompareUnsignedType<unsigned long>(random, "%lu", "%lx", "%lo", "%li");
    CompareUnsignedType<unsigned long long>(random, "%llu", "%llX", "%llo", "%lli");
    CompareUnsignedType<size_t>(random, "%zu", "%zx", "%zo", "%zi");
    CompareUnsignedType<uintmax_t>(random, "%ju", "%jx", "%jo", "%ji");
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
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = RandomWord(random, " \tabcxyz-]^,.", 40);
        SCOPED_TRACE("'" + text + "'");
        char oursA[64];
        char oursB[64];
        char platformA[64];
        char platformB[64];
        memset(oursA, '#', sizeof(oursA));
        memset(platformA, '#', sizeof(platformA));
        memset(oursB, '#', sizeof(oursB));
        memset(platformB, '#', sizeof(platformB));
        int ourCount = -1;
        int platformCount = -1;

        EXPECT_EQ(sscanf_s(text.c_str(), "%s%n", oursA, 64U, &ourCount),
                  sscanf(text.c_str(), "%s%n", platformA, &platformCount));
        EXPECT_EQ(memcmp(oursA, platformA, sizeof(oursA)), 0);
        EXPECT_EQ(ourCount, platformCount);

        EXPECT_EQ(sscanf_s(text.c_str(), "%3c%n", oursA, 64U, &ourCount),
                  sscanf(text.c_str(), "%3c%n", platformA, &platformCount));
        EXPECT_EQ(memcmp(oursA, platformA, sizeof(oursA)), 0);
        EXPECT_EQ(ourCount, platformCount);

        EXPECT_EQ(sscanf_s(text.c_str(), "%[a-c ]%*[^,]%n,%5s", oursA, 64U, &ourCount, oursB, 64U),
                  sscanf(text.c_str(), "%[a-c ]%*[^,]%n,%5s", platformA, &platformCount, platformB));
        EXPECT_EQ(memcmp(oursA, platformA, sizeof(oursA)), 0);
        EXPECT_EQ(memcmp(oursB, platformB, sizeof(oursB)), 0);

        EXPECT_EQ(sscanf_s(text.c_str(), " %[]x-z^]%c", oursA, 64U, oursB, 1U),
                  sscanf(text.c_str(), " %[]x-z^]%c", platformA, platformB));
        EXPECT_EQ(memcmp(oursA, platformA, sizeof(oursA)), 0);
        EXPECT_EQ(memcmp(oursB, platformB, sizeof(oursB)), 0);

        ExpectSameResult(sscanf_s(text.c_str(), "%*s %[^\t]", oursA, 64U),
                         sscanf(text.c_str(), "%*s %[^\t]", platformA));
        EXPECT_EQ(memcmp(oursA, platformA, sizeof(oursA)), 0);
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
    for (int round = 0; round < kRounds * 2; ++round) {
        const std::string text = RandomDecimal(random, 1 + static_cast<int>(random() % 6));
        SCOPED_TRACE("'" + text + "'");
        float oursFloat = -1;
        float platformFloat = -1;
        double oursDouble = -1;
        double platformDouble = -1;
        int ourCount = -1;
        int platformCount = -1;
        EXPECT_EQ(sscanf_s(text.c_str(), "%f%n", &oursFloat, &ourCount),
                  sscanf(text.c_str(), "%f%n", &platformFloat, &platformCount));
        EXPECT_EQ(memcmp(&oursFloat, &platformFloat, sizeof(float)), 0) << oursFloat << " vs " << platformFloat;
        EXPECT_EQ(ourCount, platformCount);
        EXPECT_EQ(sscanf_s(text.c_str(), "%lf", &oursDouble), sscanf(text.c_str(), "%lf", &platformDouble));
        EXPECT_EQ(memcmp(&oursDouble, &platformDouble, sizeof(double)), 0) << oursDouble << " vs " << platformDouble;
        EXPECT_EQ(sscanf_s(text.c_str(), "%4le", &oursDouble), sscanf(text.c_str(), "%4le", &platformDouble));
        EXPECT_EQ(memcmp(&oursDouble, &platformDouble, sizeof(double)), 0);
    }
}

}  // namespace
