// Bytes of 0x80 and above are negative where char is signed (x86-64) and positive where it is unsigned (aarch64);
// every path that looks at a character must treat them the same on both. Expected values come from the platform
// C library (snprintf, sscanf, toupper in the "C" locale) and from the contract's log texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_name.h"
#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/glibc_oracle.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

constexpr char kHighBytes[] = "\x80\xA0\xC3\xE9\xFF";

std::string RandomText(std::mt19937_64& random, const std::string& alphabet, size_t maxLength) {
    std::string text;
    const size_t length = 1 + random() % maxLength;
    for (size_t i = 0; i < length; ++i)
        text += alphabet[random() % alphabet.size()];
    return text;
}

TEST(HighBytes, FormattedOutputAgreesWithThePlatform) {
    for (const char* p = kHighBytes; *p != '\0'; ++p) {
        const char c = *p;  // promoted as a negative int where char is signed
        const std::string text = std::string("a") + c + "b" + c;
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        char ours[64];
        char platform[64];
        EXPECT_EQ(snprintf_s(ours, sizeof(ours), sizeof(ours) - 1, "%c|%3c|%-2c|%hhd|%hhu|%hhx|%s|%.2s|%6s", c, c, c, c,
                             c, c, text.c_str(), text.c_str(), text.c_str()),
                  snprintf(platform, sizeof(platform), "%c|%3c|%-2c|%hhd|%hhu|%hhx|%s|%.2s|%6s", c, c, c, c, c, c,
                           text.c_str(), text.c_str(), text.c_str()));
        EXPECT_STREQ(ours, platform);
    }
}

// Scan sets whose ranges reach past 0x7F are ordered as unsigned bytes; "%s" and "%c" take high bytes as
// ordinary characters, never as white space.
TEST(HighBytes, ScanningAgreesWithThePlatform) {
    const char* formats[] = {"%s%n", "%3c%n", "%[a-\xC3]%n", "%[\x80-\xFF]%n", "%[^\xFF]%n", " %[^a-\xE9]%n"};
    std::mt19937_64 random(11);
    // glibc's sscanf is the oracle (musl's "%3c" fails on short input): live there, recorded elsewhere.
    otp_test::GlibcOracle oracle("HighBytes.ScanningAgreesWithThePlatform");
    for (int round = 0; round < 200; ++round) {
        const std::string text = RandomText(random, std::string("ab z\t-^]") + kHighBytes, 24);
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(format) + " on '" + text + "'");
            char ours[64];
            std::memset(ours, '#', sizeof(ours));
            int ourCount = -1;
            const int ourResult = sscanf_s(text.c_str(), format, ours, 64U, &ourCount);
            const otp_test::Answer answer = otp_test::Answer().Int(ourResult).Bytes(ours, sizeof(ours)).Int(ourCount);
            EXPECT_TRUE(oracle.Agrees(answer, [&] {
                char platform[64];
                std::memset(platform, '#', sizeof(platform));
                int platformCount = -1;
                const int result = sscanf(text.c_str(), format, platform, &platformCount);
                return otp_test::Answer().Int(result).Bytes(platform, sizeof(platform)).Int(platformCount);
            })) << answer.Text();
        }
    }
}

TEST(HighBytes, HexTextNamesTheHighByteItRefuses) {
    for (const char* p = kHighBytes; *p != '\0'; ++p) {
        const std::string text = std::string("ab") + *p + "0";
        unsigned char out[2] = {0x11, 0x22};
        LogCapture log;
        EXPECT_EQ(ConvertStringToBin(text.c_str(), 4, out, 2), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, std::string("ConvertCharToBin: bad charVal ") + *p + "\n")) << log.Dump();
        EXPECT_EQ(out[0], 0xAB);
        EXPECT_EQ(out[1], 0x22);
    }
}

class HighBytesDevice : public otp_test::DeviceTest {};

TEST_F(HighBytesDevice, FuseIdTextUpperCasesOnlyWhatTheCLocaleDoes) {
    const std::string text = std::string("ab") + kHighBytes + "cd";
    device_.WriteFuseIdFile(0, text);
    std::string expected;
    for (char c : text)
        expected += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char fuseId[61] = {};
    ASSERT_EQ(GetCameraFuseId("CAMERA_M", fuseId, 60), 0);
    EXPECT_EQ(std::string(fuseId), expected);
}

// 0xA0 and 0x85 are white space in some single-byte code pages, never in the "C" locale.
TEST_F(HighBytesDevice, SensorNameKeepsHighBytesInsideTheWord) {
    device_.WriteCameraFile("vexa_sensor1", std::string(" im\xA0x\x85") + kHighBytes + " c576\n");
    std::string name;
    EXPECT_EQ(otp::GetSensorName(1, name), 0);
    EXPECT_EQ(name, std::string("im\xA0x\x85") + kHighBytes);
}

}  // namespace
