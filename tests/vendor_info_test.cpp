// Vendor table, extended names, and the vendor code and module serial read from a stored body.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

TEST(VendorInfoTest, TableHoldsCodesOneToFourteen) {
    const char* const names[] = {"M010", "M020", "M030", "M040", "M050", "M060", "M070",
                                 "M080", "M090", "M0A0", "M0B0", "M0C0", "M0D0", "M0E0"};
    for (int code = 1; code <= 14; ++code) {
        const VendorInfo* row = GetVendorInfo(code);
        ASSERT_NE(row, nullptr) << code;
        EXPECT_EQ(row->code, code);
        EXPECT_STREQ(row->name, names[code - 1]);
    }
    EXPECT_EQ(GetVendorInfo(10), GetVendorInfo(10));  // rows of one constant table
}

TEST(VendorInfoTest, CodesOutsideTheTableAreNotFound) {
    for (int code : {0, 15, -1, 255, -2147483647 - 1, 2147483647}) {
        LogCapture log;
        EXPECT_EQ(GetVendorInfo(code), nullptr);
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetVendorInfo, vendorCode " + std::to_string(code) +
                                                  " not found in the map"))
            << log.Dump();
    }
}

TEST(ExtendNameByCodeTest, FirstTokenJoinedToTheVendorName) {
    struct Case {
        int code;
        std::string name;
        size_t outLen;
        int result;
        const char* out;
    };
    const Case cases[] = {
        {2, "abc_def", 30, 0, "abc_M020"},
        {2, "__abc", 30, 0, "abc_M020"},
        {2, "abc", 30, 0, "abc_M020"},
        {14, "_x__y_", 30, 0, "x_M0E0"},
        {1, "abcdefghijklmnopqrs", 30, 0, "abcdefghijklmnopqrs_M010"},    // 19 characters
        {1, "abcdefghijklmnopqrst", 30, 0, "abcdefghijklmnopqrst_M010"},  // 20: the token ends with the copy
        {1, "___abcdefghijklmnopq", 30, 0, "abcdefghijklmnopq_M010"},
        {1, "abcdefghijklmnopqrstu", 30, -1, nullptr},                    // 21 does not fit the copy
        {2, "", 30, -1, nullptr},
        {2, "___", 30, -1, nullptr},
        {1, "abcdef", 12, 0, "abcdef_M010"},  // exactly fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " outLen " + std::to_string(c.outLen));
        LogCapture log;
        char out[40];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(GetExtendNameByCode(c.code, c.name.c_str(), out, c.outLen), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(out, c.out);
            EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string("GetExtendNameByCode, GetExtendName: ") + c.out))
                << log.Dump();
        } else {
            EXPECT_EQ(out[0], '#');
            for (const auto& e : log.Entries()) EXPECT_NE(e.level, LogLevel::kError) << e.text;
        }
    }
}

TEST(ExtendNameByCodeTest, NameLongerThanOutLenFailsTheFormatting) {
    LogCapture log;
    char out[8];
    EXPECT_EQ(GetExtendNameByCode(1, "abcdef", out, sizeof(out)), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetExtendNameByCode, snprintf_s failed")) << log.Dump();
}

TEST(ExtendNameByCodeTest, UnknownCodeIsRefusedAtTheLookup) {
    LogCapture log;
    char out[30] = "untouched";
    EXPECT_EQ(GetExtendNameByCode(15, "abc", out, sizeof(out)), -1);
    EXPECT_STREQ(out, "untouched");
    ASSERT_EQ(log.Count(), 2u) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetExtendNameByCode, vendorCode is 15"));
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetVendorInfo, vendorCode 15 not found in the map"));
}

TEST(ExtendNameByCodeTest, BadArgumentsFailWithoutMessage) {
    LogCapture log;
    char out[30] = "untouched";
    EXPECT_EQ(GetExtendNameByCode(1, nullptr, out, sizeof(out)), -1);
    EXPECT_EQ(GetExtendNameByCode(1, "abc", nullptr, 30), -1);
    EXPECT_EQ(GetExtendNameByCode(1, "abc", out, 0), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

}  // namespace
