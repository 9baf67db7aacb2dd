// Hex conversions, case folding and digests: bounds, bad characters and what each leaves in its output.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "support/log_capture.h"
#include "support/packer.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

// An output length of exactly 2 x binLen is enough. The '#' at index 4 shows that no terminator is
// added, so callers must pass the length along, as std::string(out, 4) does here.
TEST(ConvertBinToString, WritesLowerCaseHexWithoutTerminator) {
    const unsigned char bin[] = {0x0A, 0xFF};
    char out[6];
    std::memset(out, '#', sizeof(out));
    ASSERT_EQ(ConvertBinToString(bin, 2, out, 4), 0);
    EXPECT_EQ(std::string(out, 4), "0aff");
    EXPECT_EQ(out[4], '#');
}

TEST(ConvertBinToString, RefusesShortOutputZeroLengthAndNull) {
    const unsigned char bin[] = {0x0A, 0xFF};
    // Shared by the cases and checked once after the loop: a refused call must not write a single
    // character.
    char out[8] = "#######";
    struct Case {
        const unsigned char* bin;
        unsigned int binLen;
        char* out;
        unsigned int strLen;
        const char* message;
    } cases[] = {
        {bin, 2, out, 3, "ConvertBinToString: parameter invalid, binLen 2, strLen 3\n"},
        {bin, 0, out, 4, "ConvertBinToString: parameter invalid, binLen 0, strLen 4\n"},
        {nullptr, 2, out, 4, "ConvertBinToString: parameter invalid, binLen 2, strLen 4\n"},
        {bin, 2, nullptr, 4, "ConvertBinToString: parameter invalid, binLen 2, strLen 4\n"},
        // 2 x binLen does not fit 32 bits: refused, not wrapped around.
        {bin, 0x80000000u, out, 4, "ConvertBinToString: parameter invalid, binLen 2147483648, strLen 4\n"},
    };
    // For binLen 0x80000000, doubling in 32 bits would give 0, and an output length of 4 would
    // then look sufficient.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(ConvertBinToString(c.bin, c.binLen, c.out, c.strLen), -1) << c.message;
        EXPECT_TRUE(log.Has(LogLevel::kError, c.message)) << log.Dump();
    }
    EXPECT_STREQ(out, "#######");
}

// numLen counts output bytes, so "0AfF" with numLen 2 fills two of them and leaves the 0x33 alone.
// The text may be longer than needed.
TEST(ConvertStringToBin, DecodesEitherCase) {
    unsigned char out[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(ConvertStringToBin("0AfF", 4, out, 2), 0);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x33);
    // Characters beyond 2 x numLen are never looked at.
    ASSERT_EQ(ConvertStringToBin("12zz", 4, out, 1), 0);
    EXPECT_EQ(out[0], 0x12);
}

// Conversion goes byte by byte and stores a byte once both of its characters are good. "abcdx0"
// yields AB and CD, stops at 'x' and leaves the third byte at 0x33. Callers must therefore not use
// the output after -1.
TEST(ConvertStringToBin, BadCharacterStopsAndKeepsBytesAlreadyProduced) {
    struct Case {
        const char* text;
        unsigned int numLen;
        const char* message;
        unsigned char expected[3];
    } cases[] = {
        {"0g", 1, "ConvertCharToBin: bad charVal g\n", {0x11, 0x22, 0x33}},
        {"g0", 1, "ConvertCharToBin: bad charVal g\n", {0x11, 0x22, 0x33}},
        {"abcdx0", 3, "ConvertCharToBin: bad charVal x\n", {0xAB, 0xCD, 0x33}},
        {"ab c", 2, "ConvertCharToBin: bad charVal  \n", {0xAB, 0x22, 0x33}},
        // The high character is examined before the low one.
        {"abZY", 2, "ConvertCharToBin: bad charVal Z\n", {0xAB, 0x22, 0x33}},
    };
    for (const Case& c : cases) {
        unsigned char out[3] = {0x11, 0x22, 0x33};
        LogCapture log;
        EXPECT_EQ(ConvertStringToBin(c.text, static_cast<unsigned int>(std::strlen(c.text)), out, c.numLen), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, c.message)) << c.text << "\n" << log.Dump();
        // Exactly one message: the bad character is reported and ConvertStringToBin adds no line
        // of its own.
        EXPECT_EQ(log.Count(), 1u) << log.Dump();
        EXPECT_EQ(0, std::memcmp(out, c.expected, 3)) << c.text;
    }
}

TEST(ConvertStringToBin, TerminatorInHighPlaceEndsBeforeReadingPastIt) {
    // Two readable bytes only: the claimed length is a lie, the terminator sits at index 2 (a high place).
    char* text = new char[3]{'a', 'b', '\0'};
    unsigned char out[2] = {0, 0};
    // The claimed length 4 satisfies 2 x numLen, so the length check passes. The terminator is
    // then refused as a non-hex character before index 3, outside the allocation, is read. The
    // byte already decoded stays.
    EXPECT_EQ(ConvertStringToBin(text, 4, out, 2), -1);
    EXPECT_EQ(out[0], 0xAB);
    delete[] text;
}

TEST(ConvertStringToBin, RefusesBadArguments) {
    unsigned char out[4] = {};
    struct Case {
        const char* text;
        unsigned int strLen;
        unsigned char* out;
        unsigned int numLen;
        const char* message;
    } cases[] = {
        {"AB0", 3, out, 2, "ConvertStringToBin: parameter invalid, numLen 2, strLen 3\n"},
        {"AB", 2, out, 0, "ConvertStringToBin: parameter invalid, numLen 0, strLen 2\n"},
        {nullptr, 2, out, 1, "ConvertStringToBin: parameter invalid, numLen 1, strLen 2\n"},
        {"AB", 2, nullptr, 1, "ConvertStringToBin: parameter invalid, numLen 1, strLen 2\n"},
        {"AB", 2, out, 0x80000001u, "ConvertStringToBin: parameter invalid, numLen 2147483649, strLen 2\n"},
    };
    // The last case is chosen for its wrap-around: 2 x 0x80000001 is 0x100000002, which is 2 in 32
    // bits and would match strLen 2 exactly.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(ConvertStringToBin(c.text, c.strLen, c.out, c.numLen), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, c.message)) << log.Dump();
    }
}

TEST(CaseFolding, StopsAtLengthOrTerminator) {
    // The zero at index 2 ends folding although the length is 5, so 'c' and 'd' keep their case.
    char text[] = {'a', 'b', '\0', 'c', 'd'};
    ToUpperStr(text, 5);
    EXPECT_EQ(std::string(text, 5), std::string("AB\0cd", 5));
    char two[] = "ab";
    ToUpperStr(two, 1);
    EXPECT_STREQ(two, "Ab");
    char mixed[] = "Zz09-\xC3\xA9";
    // The two bytes above 0x7F, the digits and the dash must come through unchanged. Lengths of 0
    // and below, tried next, do nothing.
    ToLowerStr(mixed, static_cast<int>(sizeof(mixed)));
    EXPECT_STREQ(mixed, "zz09-\xC3\xA9");
    ToUpperStr(mixed, 0);
    ToUpperStr(mixed, -3);
    EXPECT_STREQ(mixed, "zz09-\xC3\xA9");
    // No result to check: the call just has to return.
    ToUpperStr(nullptr, 4);
}

TEST(IfCharIsHex, AcceptsDigitsAndBothLetterCases) {
    // Covers the 256 char values. Where char is unsigned, the negative numbers become 0x80 to
    // 0xFF, which are not hex digits either.
    for (int c = -128; c < 128; ++c) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(IfCharIsHex(static_cast<char>(c)), hex) << c;
    }
}

// Each digit shifts the value left by four bits and is added: "1f" is 1 x 16 + 15 = 31. Eight f's
// fill the 32 bits, which reads as -1 in an int.
TEST(HexString2Int, ReadsUntilLengthOrNonHex) {
    struct Case {
        const char* text;
        int length;
        int expected;
    } cases[] = {
        {"1f", 2, 31},
        {"1F", 2, 31},
        {"123", 2, 0x12},
        {"x1", 2, 0},
        {"0010", 4, 16},
        {"12zz", 4, 0x12},
        {"abc", 0, 0},
        {"abc", -1, 0},
        {"1a2b", 4, 0x1a2b},
        {"", 4, 0},
        // Nine digits: the first is shifted out of the 32-bit value.
        {"123456789", 9, 0x23456789},
        {"ffffffff", 8, -1},
    };
    for (const Case& c : cases) {
        // A nonzero start shows that 0 is really written when there are no digits or the length is
        // not positive. With null text, below, the result is left as it was.
        int result = 12345;
        HexString2Int(c.text, c.length, &result);
        EXPECT_EQ(result, c.expected) << c.text << " " << c.length;
    }
    int untouched = 7;
    HexString2Int(nullptr, 2, &untouched);
    EXPECT_EQ(untouched, 7);
    HexString2Int("12", 2, nullptr);
}

TEST(GenerateHash, MatchesOpenSsl) {
    std::string data = "camera module calibration";
    unsigned char digest[33];
    // Guard byte behind the 32-byte digest, which must survive the call.
    digest[32] = 0x5A;
    ASSERT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), digest),
              0);
    EXPECT_EQ(otp_test::HexText(otp_test::Bytes(digest, digest + 32)), otp_test::Sha256Hex(data));
    EXPECT_EQ(digest[32], 0x5A);
    ASSERT_EQ(GenerateHash(reinterpret_cast<const unsigned char*>(""), 0, digest), 0);
    EXPECT_EQ(otp_test::HexText(otp_test::Bytes(digest, digest + 32)), otp_test::Sha256Hex(""));

    // Null pointers and a negative length are refused without a message, unlike in the hex
    // conversions. Length 0 is valid and gives the digest of empty input.
    LogCapture log;
    EXPECT_EQ(GenerateHash(nullptr, 1, digest), -1);
    EXPECT_EQ(GenerateHash(digest, 1, nullptr), -1);
    EXPECT_EQ(GenerateHash(digest, -1, digest), -1);
    EXPECT_EQ(log.Count(), 0u);
}

// The cast to unsigned char matters because toupper is undefined for negative values other than
// EOF.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(HashCompareSec, MatchesDigestTextInAnyCase) {
    std::string data = "0123456789abcdef-data";
    std::string lower = otp_test::Sha256Hex(data);
    std::string mixed = lower;
    for (size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
    // The last text has 65 characters. That length is accepted and the extra character is ignored,
    // so it need not be a hex digit.
    for (const std::string& text : {lower, Upper(lower), mixed, lower + "X"}) {
        LogCapture log;
        EXPECT_EQ(HashCompareSec(&data[0], static_cast<unsigned int>(data.size()), text.c_str(),
                                 static_cast<unsigned int>(text.size())),
                  0)
            << text;
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "HashCompareSec: Hash Compare OK.\n")) << log.Dump();
    }
    // Length 0 compares against the digest of the empty input.
    std::string empty = otp_test::Sha256Hex("");
    EXPECT_EQ(HashCompareSec(&data[0], 0, empty.c_str(), 64), 0);
}

TEST(HashCompareSec, RefusesWrongLengthsBadTextAndMismatch) {
    std::string data = "payload";
    std::string good = otp_test::Sha256Hex(data);
    // Takes the length separately from the text so that the two can disagree.
    auto compare = [&](const std::string& text, unsigned int length) {
        return HashCompareSec(&data[0], static_cast<unsigned int>(data.size()), text.c_str(), length);
    };
    for (unsigned int length : {0u, 63u, 66u, 128u}) {
        // Twice the digest gives 128 readable characters, so the claimed lengths stay inside the
        // text and the refusal is due to the length alone. 63 and 66 lie just outside the accepted
        // 64 and 65.
        std::string text = good + good;
        LogCapture log;
        EXPECT_EQ(compare(text, length), -1);
        EXPECT_TRUE(
            log.Has(LogLevel::kError, "HashCompareSec: Parameter Length:" + std::to_string(length) + " ERROR.\n"))
            << log.Dump();
    }
    {
        std::string bad = good;
        // A bad digit produces two messages, the converter's about the character and then
        // HashCompareSec's own.
        bad[10] = 'g';
        LogCapture log;
        EXPECT_EQ(compare(bad, 64), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "ConvertCharToBin: bad charVal g\n")) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: Convert Str To Bin ERROR.\n")) << log.Dump();
    }
    {
        std::string other = good;
        // Changes just the last digit, so a comparison that stopped before the final byte would
        // wrongly succeed. The choice between '0' and '1' guarantees a real change.
        other[63] = other[63] == '0' ? '1' : '0';
        LogCapture log;
        EXPECT_EQ(compare(other, 64), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: Hash Compare ERROR.\n")) << log.Dump();
    }
    {
        LogCapture log;
        EXPECT_EQ(HashCompareSec(nullptr, 1, good.c_str(), 64), -1);
        EXPECT_EQ(HashCompareSec(&data[0], 1, nullptr, 64), -1);
        // One message for each of the two refused calls.
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: parameters invalid.\n")) << log.Dump();
    }
}

}  // namespace
