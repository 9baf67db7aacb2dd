// Fuse-ID files: raw reads with their capacity rules, and the upper-cased fuse-ID text taken from them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

// Writes fuse-ID files into the device fixture and reads them back as an open descriptor, as raw
// bytes through GetCameraInfo, and as upper-cased text through GetCameraFuseId, which builds on
// the raw read. Buffers are filled with markers first, so the tests see both what was written and
// what was left alone. The upper-casing helper changes only a to z and so does not depend on the
// locale.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

class FuseIdTest : public otp_test::DeviceTest {};

TEST_F(FuseIdTest, TextEndsAtTheFirstNulAndIsUpperCased) {
    std::string hex = otp_test::MakeFuseIdText(4, 40);
    device_.WriteFuseIdFile(0, hex);  // 40 characters, 20 NUL bytes, "_Y"
    // One byte more than the count of 60 passed below, because the terminating NUL is written
    // after the characters taken.
    char fuseId[61];
    std::memset(fuseId, '#', sizeof(fuseId));
    ASSERT_EQ(GetCameraFuseId("CAMERA_M", fuseId, 60), 0);
    EXPECT_EQ(std::string(fuseId), Upper(hex));

    char raw[100];
    std::memset(raw, '#', sizeof(raw));
    ASSERT_EQ(GetCameraInfo("CAMERA_M", raw, sizeof(raw)), 0);
    std::string file = hex + std::string(20, '\0') + "_Y";
    // Built with an explicit length because the file holds NUL bytes. The raw read keeps all 62
    // bytes, adds one NUL at index 62 and leaves index 63 alone.
    EXPECT_EQ(std::string(raw, 62), file);
    EXPECT_EQ(raw[62], '\0');
    EXPECT_EQ(raw[63], '#');
}

TEST_F(FuseIdTest, NulBytesInsideCutTheText) {
    // The length 5 keeps the embedded NUL and the "cd" after it; without it the string would end
    // at "ab" and the test would prove nothing.
    device_.WriteFuseIdFile(2, std::string("ab\0cd", 5) + otp_test::MakeFuseIdText(1, 40), "");
    char fuseId[61] = {};
    ASSERT_EQ(GetCameraFuseId("CAMERA_M1", fuseId, 60), 0);
    EXPECT_STREQ(fuseId, "AB");
}

TEST_F(FuseIdTest, LongFilesAreCut) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    device_.WriteFuseIdFile(1, text.substr(0, 70), "");
    char fuseId[61];
    std::memset(fuseId, '#', sizeof(fuseId));
    ASSERT_EQ(GetCameraFuseId("CAMERA_S", fuseId, 60), 0);
    EXPECT_EQ(std::string(fuseId), Upper(text.substr(0, 60)));

    // At most 99 bytes of a file are read for a fuse ID; a raw read stops one short of its capacity.
    device_.WriteFuseIdFile(1, text, "");
    char raw[200];
    std::memset(raw, '#', sizeof(raw));
    ASSERT_EQ(GetCameraInfo("CAMERA_S", raw, 100), 0);
    EXPECT_EQ(std::string(raw), text.substr(0, 99));
    // A capacity of 5 gives four characters and a NUL at index 4, over the longer text from the
    // previous read.
    ASSERT_EQ(GetCameraInfo("CAMERA_S", raw, 5), 0);
    EXPECT_STREQ(raw, "abcd");
    EXPECT_EQ(raw[5], text[5]);  // from the earlier read: nothing beyond the capacity was written
}

TEST_F(FuseIdTest, CountOfBytesTaken) {
    std::string hex = otp_test::MakeFuseIdText(5, 40);
    device_.WriteFuseIdFile(3, hex);
    // Accepted counts run from 0 to 60. A count of 0 succeeds with empty text, and 60 still gives
    // 40 characters because the text stops at the first NUL. Both 61 and -1 are refused with the
    // buffer unchanged.
    struct Case {
        int count;
        int result;
        std::string text;
    } cases[] = {{0, 0, ""},
                 {10, 0, Upper(hex.substr(0, 10))},
                 {60, 0, Upper(hex)},
                 {61, -1, "untouched"},
                 {-1, -1, "untouched"}};
    for (const Case& c : cases) {
        char fuseId[61] = "untouched";
        LogCapture log;
        EXPECT_EQ(GetCameraFuseId("CAMERA_S1", fuseId, c.count), c.result) << c.count;
        EXPECT_EQ(std::string(fuseId), c.text) << c.count;
        if (c.result != 0) {
            EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraFuseId, GetCameraInfo failed")) << log.Dump();
        }
    }
}

TEST_F(FuseIdTest, EmptyFileGivesEmptyText) {
    device_.WriteFuseIdFile(4, "", "");
    char fuseId[61] = "untouched";
    // An empty file counts as success and clears the buffer, unlike a missing file, which returns
    // -1 and leaves it alone.
    ASSERT_EQ(GetCameraFuseId("CAMERA_M2", fuseId, 60), 0);
    EXPECT_STREQ(fuseId, "");
}

TEST_F(FuseIdTest, MissingFileOrUnknownName) {
    // A known name without a file, an unknown name and a known name in lower case. All three fail
    // alike, so names are matched by case.
    for (const char* name : {"CAMERA_M3", "CAMERA_Z", "camera_m"}) {
        LogCapture log;
        char fuseId[61] = "untouched";
        EXPECT_EQ(GetCameraFuseId(name, fuseId, 60), -1);
        EXPECT_STREQ(fuseId, "untouched");
        EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfo: open the camera node fail.\n")) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraFuseId, GetCameraInfo failed")) << log.Dump();
    }
    // Null arguments to GetCameraFuseId are refused without a log line. The count must be checked
    // before the null name goes to GetCameraInfo, which does log.
    LogCapture log;
    char fuseId[61] = "untouched";
    EXPECT_EQ(GetCameraFuseId(nullptr, fuseId, 60), -1);
    EXPECT_EQ(GetCameraFuseId("CAMERA_M", nullptr, 60), -1);
    EXPECT_EQ(log.Count(), 0u);
    char raw[8] = "xxxxxxx";
    EXPECT_EQ(GetCameraInfo(nullptr, raw, sizeof(raw)), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfo: open the camera node fail.\n")) << log.Dump();
}

TEST_F(FuseIdTest, RawReadCapacities) {
    device_.WriteFuseIdFile(0, "0123456789");
    char raw[4] = "xyz";
    {
        LogCapture log;
        // A capacity of 1 has room only for the NUL: the call succeeds, reads no text and leaves
        // index 1 as it was.
        ASSERT_EQ(GetCameraInfo("CAMERA_M", raw, 1), 0);
        EXPECT_EQ(raw[0], '\0');
        EXPECT_EQ(raw[1], 'y');
        EXPECT_EQ(log.Count(), 0u);
    }
    {
        LogCapture log;
        EXPECT_EQ(GetCameraInfo("CAMERA_M", raw, 0), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfo: parameters invalid, len = 0.\n")) << log.Dump();
        EXPECT_EQ(GetCameraInfo("CAMERA_M", nullptr, 10), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfo: parameters invalid, len = 10.\n")) << log.Dump();
    }
}

TEST_F(FuseIdTest, ByPosition) {
    std::string hex = otp_test::MakeFuseIdText(6, 40);
    device_.WriteFuseIdFile(0, hex);
    // The call by position takes no count, so the buffer must have room for 60 characters and the
    // NUL.
    char fuseId[61] = {};
    LogCapture log;
    ASSERT_EQ(GetCameraFuseIdByPosition(0, fuseId), 0);
    EXPECT_EQ(std::string(fuseId), Upper(hex));
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetCameraFuseIdByPosition, find CAMERA_M")) << log.Dump();
    char untouched[61] = "untouched";
    EXPECT_EQ(GetCameraFuseIdByPosition(7, untouched), -1);
    EXPECT_STREQ(untouched, "untouched");
    EXPECT_EQ(GetCameraFuseIdByPosition(0, nullptr), -1);
}

TEST_F(FuseIdTest, ReadFuseIdTagHandsOverTheDescriptor) {
    device_.WriteFuseIdFile(5, "abc", "_Y");
    // Starting at -2 separates two failures: a known name whose file cannot be opened sets -1,
    // while an unknown or null name leaves the value alone.
    int fd = -2;
    ReadFuseIdTag("CAMERA_S2", &fd);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char buf[64] = {};
    // The text is padded with NUL bytes to 60, and the two-byte tail brings the file to 62.
    EXPECT_EQ(read(fd, buf, sizeof(buf)), 62);
    EXPECT_EQ(std::string(buf + 60, 2), "_Y");
    // The descriptor belongs to the caller once handed over, so the test closes it.
    close(fd);

    fd = -2;
    ReadFuseIdTag("CAMERA_M3", &fd);  // no file
    EXPECT_EQ(fd, -1);
    fd = -2;
    ReadFuseIdTag("CAMERA_NONE", &fd);
    EXPECT_EQ(fd, -2);
    ReadFuseIdTag(nullptr, &fd);
    EXPECT_EQ(fd, -2);
    ReadFuseIdTag("CAMERA_S2", nullptr);
}

}  // namespace
