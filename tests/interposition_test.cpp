// A program that defines its own memcpy_s, snprintf_s and strcpy_s, as another bounds-checked library loaded into
// the same process would, and links the camera library as a shared library. The library's calls to its own
// functions stay inside it: the camera calls give their ordinary results and none reaches the program's copies,
// which refuse everything. The program's own calls keep the ordinary ELF rules and reach its copies.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"

// The library's functions this program calls, declared here rather than through bounds_checked.h: the program's
// own definitions below take their names.
extern "C" {
int sprintf_s(char* dest, size_t destSize, const char* format, ...);
int vsnprintf_s(char* dest, size_t destSize, size_t count, const char* format, va_list args);
int strncpy_s(char* dest, size_t destSize, const char* src, size_t count);
int sscanf_s(const char* buffer, const char* format, ...);
}

namespace {
int g_memcpyCalls = 0;
int g_snprintfCalls = 0;
int g_strcpyCalls = 0;
constexpr int kRefused = 22;  // EINVAL
}  // namespace

// The program's copies, exported from it (ENABLE_EXPORTS) as a library's would be.
extern "C" __attribute__((visibility("default"))) int memcpy_s(void*, size_t, const void*, size_t) {
    ++g_memcpyCalls;
    return kRefused;
}

extern "C" __attribute__((visibility("default"))) int snprintf_s(char*, size_t, size_t, const char*, ...) {
    ++g_snprintfCalls;
    return -1;
}

extern "C" __attribute__((visibility("default"))) int strcpy_s(char*, size_t, const char*) {
    ++g_strcpyCalls;
    return kRefused;
}

namespace {

class Interposition : public ::testing::Test {
protected:
    void SetUp() override { g_memcpyCalls = g_snprintfCalls = g_strcpyCalls = 0; }
    void TearDown() override {
        EXPECT_EQ(g_memcpyCalls, 0) << "the library called the program's memcpy_s";
        EXPECT_EQ(g_snprintfCalls, 0) << "the library called the program's snprintf_s";
        EXPECT_EQ(g_strcpyCalls, 0) << "the library called the program's strcpy_s";
    }
};

std::string Hex(const unsigned char* bytes, size_t length) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

TEST_F(Interposition, DigestAndHexTextAreTheOrdinaryOnes) {
    const unsigned char data[] = "calibration block";
    unsigned char expected[SHA256_DIGEST_LENGTH];
    SHA256(data, sizeof(data) - 1, expected);

    unsigned char digest[SHA256_DIGEST_LENGTH] = {};
    ASSERT_EQ(GenerateHash(data, static_cast<int>(sizeof(data) - 1), digest), 0);
    EXPECT_EQ(Hex(digest, sizeof(digest)), Hex(expected, sizeof(expected)));

    char text[2 * SHA256_DIGEST_LENGTH + 1] = {};
    ASSERT_EQ(ConvertBinToString(digest, sizeof(digest), text, 2 * SHA256_DIGEST_LENGTH), 0);
    EXPECT_EQ(std::string(text), Hex(expected, sizeof(expected)));
}

TEST_F(Interposition, VendorNamesAreTheOrdinaryOnes) {
    char out[30] = {};
    ASSERT_EQ(GetExtendNameByCode(2, "abc_def", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "abc_M020");

    std::string rewritten;
    ASSERT_EQ(HandleVendorName("c576_M010_main", rewritten, 3), 0);
    EXPECT_EQ(rewritten, "c576_M030_main");
}

// The library's own formatting, copying and scanning functions reach only its own helpers.
TEST_F(Interposition, BoundsCheckedFunctionsCallOnlyTheirOwn) {
    char text[32] = {};
    EXPECT_EQ(sprintf_s(text, sizeof(text), "%s-%04d", "cam", 42), 8);
    EXPECT_STREQ(text, "cam-0042");

    char copy[8] = {};
    EXPECT_EQ(strncpy_s(copy, sizeof(copy), "abcdef", 3), 0);
    EXPECT_STREQ(copy, "abc");

    // A number longer than the scanner's first buffer makes it grow that buffer by a copy.
    std::string digits = "1." + std::string(400, '5');
    double value = 0;
    EXPECT_EQ(sscanf_s(digits.c_str(), "%lf", &value), 1);
    EXPECT_DOUBLE_EQ(value, 1.5555555555555556);
}

TEST(InterpositionOutside, TheProgramsOwnCallsReachItsCopies) {
    g_memcpyCalls = g_snprintfCalls = g_strcpyCalls = 0;
    char buffer[8] = {};
    EXPECT_EQ(memcpy_s(buffer, sizeof(buffer), "abc", 4), kRefused);
    EXPECT_EQ(strcpy_s(buffer, sizeof(buffer), "abc"), kRefused);
    EXPECT_EQ(snprintf_s(buffer, sizeof(buffer), 3, "%d", 1), -1);
    EXPECT_EQ(g_memcpyCalls + g_snprintfCalls + g_strcpyCalls, 3);
}

}  // namespace
