// Vendor-name rewriting: the key segment's third character takes the vendor code as one lower-case hex digit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/identity_stored_body.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

// One row of the rewriting table. The segment count is given for failing rows too, because the
// split is logged before its result is judged.
struct RewriteCase {
    const char* name;
    int code;
    int result;
    const char* out;  // contents of `out` afterwards; "untouched" on failure
    size_t segments;  // count of "%s, pattern matched count: %zu"
};

TEST(HandleVendorNameTest, SegmentsAndCodes) {
    // The second segment is the key segment. "abc_M010_xyz" splits into abc, M010 and xyz; code 11
    // is the digit b, which replaces the third character and gives M0b0, and the parts are joined
    // again with underscores. At least two segments are needed: "abc_" counts as one and fails,
    // while "__" counts as two empty ones and joins to "_".
    const RewriteCase cases[] = {
        {"abc_M010_xyz", 11, 0, "abc_M0b0_xyz", 3},
        {"abc_M010", 0, 0, "abc_M000", 2},
        {"abc_M010", 15, 0, "abc_M0f0", 2},
        {"abc_M010_", 11, 0, "abc_M0b0", 2},      // a trailing underscore is lost
        {"_M010_x", 11, 0, "_M0b0_x", 3},         // the empty first segment stays
        {"abc_M010__x", 5, 0, "abc_M050__x", 4},  // so does an empty one in the middle
        {"abc__def", 5, 0, "abc__def", 3},        // empty key segment
        {"abc_M0", 5, 0, "abc_M0", 2},            // key segment of two characters
        {"abc_M0", -1, 0, "abc_M0", 2},           // no code position, so no formatting of -1
        {"__", 5, 0, "_", 2},
        {"abc", 5, -1, "untouched", 1},
        {"", 5, -1, "untouched", 0},
        {"_", 5, -1, "untouched", 1},
        {"abc_", 5, -1, "untouched", 1},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(c.code));
        LogCapture log;
        std::string out = "untouched";
        EXPECT_EQ(HandleVendorName(c.name, out, c.code), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(log.Has(LogLevel::kInfo, "MatchPattern, pattern matched count: " + std::to_string(c.segments)))
            << log.Dump();
        if (c.result == 0) {
            EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string("HandleVendorName, outStream: ") + c.out)) << log.Dump();
        } else {
            // With fewer than two segments the call stops right after the count message, before
            // the key segment is touched.
            EXPECT_EQ(log.Count(), 1u) << log.Dump();
        }
    }
}

TEST(HandleVendorNameTest, MessagesOfARewrite) {
    LogCapture log;
    std::string out;
    ASSERT_EQ(HandleVendorName("abc_M010_xyz", out, 11), 0);
    // The vector is compared as a whole, so the order and the number of messages count as well as
    // their text: split, digit, new key segment, joined result.
    std::vector<std::string> expected = {
        "MatchPattern, pattern matched count: 3",
        "HandleKeySeg, code is b",
        "HandleVendorName, newKeySeg: M0b0",
        "HandleVendorName, outStream: abc_M0b0_xyz",
    };
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.level, LogLevel::kInfo) << e.text;
        texts.push_back(e.text);
    }
    EXPECT_EQ(texts, expected);

    log.Clear();
    ASSERT_EQ(HandleVendorName("abc__def", out, 11), 0);
    // An empty key segment has no third character, so no digit is formatted. The segment is still
    // logged, with nothing after the colon.
    EXPECT_FALSE(log.Contains("code is")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "HandleVendorName, newKeySeg: ")) << log.Dump();
}

TEST(HandleVendorNameTest, CodeOfSixteenOrMoreIsRefusedFirst) {
    // 16 is the smallest code that needs two hex digits (10).
    for (int code : {16, 255, 0x7FFFFFFF}) {
        LogCapture log;
        std::string out = "untouched";
        EXPECT_EQ(HandleVendorName("abc_M010", out, code), -1);
        EXPECT_EQ(out, "untouched");
        // The single message shows that the range check comes before the split, which would have
        // logged a segment count.
        ASSERT_EQ(log.Count(), 1u) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "HandleVendorName, vendor code exceeds"));
    }
}

// -1 is below the upper limit and so passes the first check. It fails later, when the digit is
// formatted: a 32-bit -1 in hex is ffffffff, eight digits where one fits. A key segment without a
// third character never reaches that step, which is why "abc_M0" with -1 succeeds in the table
// above.
TEST(HandleVendorNameTest, NegativeCodeDoesNotFitTheDigit) {
    LogCapture log;
    std::string out = "untouched";
    EXPECT_EQ(HandleVendorName("abc_M010", out, -1), -1);
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(log.Has(LogLevel::kError, "HandleKeySeg, snprintf_s failed")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kError, "HandleVendorName, HandleKeySeg failed")) << log.Dump();
    EXPECT_FALSE(log.Contains("newKeySeg")) << log.Dump();
}

TEST(HandleVendorNameTest, NullNameFailsWithoutMessage) {
    LogCapture log;
    std::string out = "untouched";
    EXPECT_EQ(HandleVendorName(nullptr, out, 5), -1);
    EXPECT_EQ(out, "untouched");
    // Null is refused before the split, so even the segment count is not logged.
    EXPECT_EQ(log.Count(), 0u);
}

// ---- Rewriting with the stored vendor code ---------------------------------------------------------------------

class StoredVendorNameTest : public otp_test::DeviceTest {
protected:
    // Position 0 with a sensor whose vendor code sits at index 5, holding `code` there.
    void StoreCode(unsigned char code) {
        device_.WriteCameraFile("vexa_sensor0", "imx766");
        // The filler 0x33 is 51, beyond the one-digit range, so reading any other index would end
        // in a refusal and not in a plausible name.
        std::vector<unsigned char> body(16, 0x33);
        body[5] = code;
        otp_test::StoreBody(0, body);
    }
};

// A 32-byte buffer holding `text` and its terminator, the rest '#'.
std::vector<char> Buffer(const std::string& text) {
    // `text` may have at most 31 characters, as its terminator is copied too and must fit in the
    // 32 bytes.
    std::vector<char> buffer(32, '#');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    return buffer;
}

// The buffer is both input and output. Only the characters of the new name are copied back, so the
// string still ends where the input's own terminator stands.
TEST_F(StoredVendorNameTest, InPlaceRewriteKeepsTheInputsTerminator) {
    StoreCode(5);
    struct Case {
        const char* input;
        std::string after;  // the buffer's first bytes afterwards
    };
    // The lengths are given explicitly because the expected text contains a zero byte: 12
    // characters, the terminator and one untouched '#' make 14. In the second row the rewritten
    // name has 8 characters and the input had 9, so the old underscore remains.
    const Case cases[] = {
        {"abc_M010_xyz", std::string("abc_M050_xyz\0#", 14)},
        {"abc_M010_", std::string("abc_M050_\0#", 11)},  // the input's last underscore stays behind the text
        {"abc_M0", std::string("abc_M0\0#", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<char> buffer = Buffer(c.input);
        LogCapture log;
        EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", buffer.data(), buffer.size()), 0);
        EXPECT_EQ(std::string(buffer.data(), c.after.size()), c.after);
        EXPECT_TRUE(log.Contains("UpdateVendorNameByPosition, HandleVendorName success: ")) << log.Dump();
    }
}

TEST_F(StoredVendorNameTest, CopyWritesNoTerminatorAndMustFit) {
    StoreCode(12);
    const std::string input = "abc_M010_xyz";
    std::vector<char> out(32, '#');
    // outLen is exactly the 12 characters of the name. That is enough because no terminator is
    // added, and the thirteenth byte keeps its '#'.
    EXPECT_EQ(UpdateVendorNameByPosition(0, input.c_str(), out.data(), input.size()), 0);
    EXPECT_EQ(std::string(out.data(), 13), "abc_M0c0_xyz#");

    LogCapture log;
    std::vector<char> shortOut(32, '#');
    // Eleven bytes for twelve characters. The bytes inside outLen are not checked afterwards,
    // since a failing memcpy_s may clear its destination.
    EXPECT_EQ(UpdateVendorNameByPosition(0, input.c_str(), shortOut.data(), input.size() - 1), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "UpdateVendorNameByPosition, memcpy_s failed")) << log.Dump();
    EXPECT_EQ(shortOut[input.size() - 1], '#');  // nothing beyond outLen
}

// The stored byte reaches the same limit as a code passed in directly: 16 is refused before
// anything is copied back, so the buffer stays equal to its earlier copy.
TEST_F(StoredVendorNameTest, StoredCodeThatDoesNotFitFails) {
    StoreCode(16);
    std::vector<char> buffer = Buffer("abc_M010_xyz");
    const std::vector<char> before = buffer;
    LogCapture log;
    EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", buffer.data(), buffer.size()), -1);
    EXPECT_EQ(buffer, before);
    EXPECT_TRUE(log.Has(LogLevel::kError, "HandleVendorName, vendor code exceeds")) << log.Dump();
}

// A failed read of the code does not stop the rewrite by itself. The -1 is passed on and causes a
// failure only when a digit has to be formatted.
TEST_F(StoredVendorNameTest, UnreadableCodeFailsWhereTheNameHasACodeCharacter) {
    device_.WriteCameraFile("vexa_sensor0", "imx766");  // no body stored
    std::vector<char> buffer = Buffer("abc_M010_xyz");
    const std::vector<char> before = buffer;
    LogCapture log;
    EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", buffer.data(), buffer.size()), -1);
    EXPECT_EQ(buffer, before);
    EXPECT_TRUE(log.Has(LogLevel::kError, "HandleKeySeg, snprintf_s failed")) << log.Dump();

    // The same unreadable code, but a key segment of two characters: no digit is needed, so the
    // call returns 0 and the name stays as it was.
    buffer = Buffer("abc_M0");
    EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", buffer.data(), buffer.size()), 0);
    EXPECT_EQ(std::string(buffer.data()), "abc_M0");
}

TEST_F(StoredVendorNameTest, NoSensorNodeFailsBeforeThePartitionIsRead) {
    StoreCode(5);
    // Has to follow StoreCode, which writes this file. The body stays stored, so the missing
    // sensor node is the one thing that can make the calls fail.
    device_.RemoveCameraFile("vexa_sensor0");
    std::vector<char> buffer = Buffer("abc_M010_xyz");
    const std::vector<char> before = buffer;
    LogCapture log;
    EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", buffer.data(), buffer.size()), -1);
    EXPECT_EQ(UpdateVendorNameByPosition(0, "abc_M010_xyz", buffer.data(), buffer.size()), -1);
    EXPECT_EQ(buffer, before);
    // Neither the partition nor the header reader shows up in the log, so the sensor lookup comes
    // first.
    EXPECT_FALSE(log.Contains("provbank")) << log.Dump();
    EXPECT_FALSE(log.Contains("ReadOemOtpHeader")) << log.Dump();
}

TEST_F(StoredVendorNameTest, BadArgumentsFail) {
    // With a sensor and a usable code in place, a correct call would succeed, so each failure
    // below comes from its bad argument. "camera_m" shows that position names are case-sensitive.
    StoreCode(5);
    std::vector<char> buffer = Buffer("abc_M010_xyz");
    const std::vector<char> before = buffer;
    EXPECT_EQ(UpdateVendorNameFromProvbank("camera_m", buffer.data(), buffer.size()), -1);
    EXPECT_EQ(UpdateVendorNameFromProvbank(nullptr, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(UpdateVendorNameFromProvbank("CAMERA_M", nullptr, 32), -1);
    EXPECT_EQ(UpdateVendorNameByPosition(0, nullptr, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(UpdateVendorNameByPosition(0, "abc_M010", nullptr, 32), -1);
    EXPECT_EQ(buffer, before);
}

}  // namespace
