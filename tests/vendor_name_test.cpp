// Vendor-name rewriting: the key segment's third character takes the vendor code as one lower-case hex digit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

struct RewriteCase {
    const char* name;
    int code;
    int result;
    const char* out;  // contents of `out` afterwards; "untouched" on failure
    size_t segments;  // count of "%s, pattern matched count: %zu"
};

TEST(HandleVendorNameTest, SegmentsAndCodes) {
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
            EXPECT_EQ(log.Count(), 1u) << log.Dump();
        }
    }
}

TEST(HandleVendorNameTest, MessagesOfARewrite) {
    LogCapture log;
    std::string out;
    ASSERT_EQ(HandleVendorName("abc_M010_xyz", out, 11), 0);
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
    EXPECT_FALSE(log.Contains("code is")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "HandleVendorName, newKeySeg: ")) << log.Dump();
}

TEST(HandleVendorNameTest, CodeOfSixteenOrMoreIsRefusedFirst) {
    for (int code : {16, 255, 0x7FFFFFFF}) {
        LogCapture log;
        std::string out = "untouched";
        EXPECT_EQ(HandleVendorName("abc_M010", out, code), -1);
        EXPECT_EQ(out, "untouched");
        ASSERT_EQ(log.Count(), 1u) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "HandleVendorName, vendor code exceeds"));
    }
}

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
    EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
