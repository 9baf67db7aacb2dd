// Vendor table, extended names, and the vendor code and module serial read from a stored body.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "camera_oem_interface.h"
#include "common/heap_buffer.h"
#include "support/device_fixture.h"
#include "support/identity_stored_body.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

// Codes run without gaps from 1 to 14, so the name of a code sits at names[code - 1]. The fourth
// character of a name is the position that never varies; the third is the code as one upper-case
// hex digit, for example 10 gives M0A0 and 14 gives M0E0.
TEST(VendorInfoTest, TableHoldsCodesOneToFourteen) {
    const char* const names[] = {"M010", "M020", "M030", "M040", "M050", "M060", "M070",
                                 "M080", "M090", "M0A0", "M0B0", "M0C0", "M0D0", "M0E0"};
    for (int code = 1; code <= 14; ++code) {
        const VendorInfo* row = GetVendorInfo(code);
        // ASSERT ends the test on a null row, because the next two checks dereference it.
        ASSERT_NE(row, nullptr) << code;
        EXPECT_EQ(row->code, code);
        EXPECT_STREQ(row->name, names[code - 1]);
    }
    // Equal pointers mean that two lookups of one code return the same row and not a fresh copy.
    EXPECT_EQ(GetVendorInfo(10), GetVendorInfo(10));  // rows of one constant table
}

TEST(VendorInfoTest, CodesOutsideTheTableAreNotFound) {
    // 0 and 15 are the direct neighbours of the table. The lowest int is written as a subtraction
    // because 2147483648 does not fit an int literal.
    for (int code : {0, 15, -1, 255, -2147483647 - 1, 2147483647}) {
        LogCapture log;
        EXPECT_EQ(GetVendorInfo(code), nullptr);
        EXPECT_TRUE(
            log.Has(LogLevel::kDebug, "GetVendorInfo, vendorCode " + std::to_string(code) + " not found in the map"))
            << log.Dump();
    }
}

// The token is the first run of characters between underscores, with leading underscores skipped:
// "_x__y_" yields "x", and code 14 appends "_M0E0". Names without such a token, and names too long
// for the internal copy, are refused.
TEST(ExtendNameByCodeTest, FirstTokenJoinedToTheVendorName) {
    struct Case {
        int code;
        std::string name;
        size_t outLen;
        int result;
        const char* out;
    };
    // The last case needs 6 characters for the token, 5 for "_M010" and 1 for the terminator,
    // which makes 12 and equals its outLen.
    const Case cases[] = {
        {2, "abc_def", 30, 0, "abc_M020"},
        {2, "__abc", 30, 0, "abc_M020"},
        {2, "abc", 30, 0, "abc_M020"},
        {14, "_x__y_", 30, 0, "x_M0E0"},
        {1, "abcdefghijklmnopqrs", 30, 0, "abcdefghijklmnopqrs_M010"},    // 19 characters
        {1, "abcdefghijklmnopqrst", 30, 0, "abcdefghijklmnopqrst_M010"},  // 20: the token ends with the copy
        {1, "___abcdefghijklmnopq", 30, 0, "abcdefghijklmnopq_M010"},
        {1, "abcdefghijklmnopqrstu", 30, -1, nullptr},  // 21 does not fit the copy
        {2, "", 30, -1, nullptr},
        {2, "___", 30, -1, nullptr},
        {1, "abcdef", 12, 0, "abcdef_M010"},  // exactly fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " outLen " + std::to_string(c.outLen));
        LogCapture log;
        // Larger than the biggest outLen in the table. The '#' fill lets the failure branch see
        // whether the first byte was written.
        char out[40];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(GetExtendNameByCode(c.code, c.name.c_str(), out, c.outLen), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(out, c.out);
            EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string("GetExtendNameByCode, GetExtendName: ") + c.out))
                << log.Dump();
        } else {
            EXPECT_EQ(out[0], '#');
            // These refusals are quiet: they return -1 but may log nothing at error level, unlike
            // a result that does not fit outLen.
            for (const auto& e : log.Entries())
                EXPECT_NE(e.level, LogLevel::kError) << e.text;
        }
    }
}

TEST(ExtendNameByCodeTest, NameLongerThanOutLenFailsTheFormatting) {
    LogCapture log;
    // "abcdef" passes the token step, but "abcdef_M010" needs 12 bytes with its terminator and
    // only 8 are offered. What the buffer holds afterwards is not checked here.
    char out[8];
    EXPECT_EQ(GetExtendNameByCode(1, "abcdef", out, sizeof(out)), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetExtendNameByCode, snprintf_s failed")) << log.Dump();
}

TEST(ExtendNameByCodeTest, UnknownCodeIsRefusedAtTheLookup) {
    LogCapture log;
    char out[30] = "untouched";
    EXPECT_EQ(GetExtendNameByCode(15, "abc", out, sizeof(out)), -1);
    EXPECT_STREQ(out, "untouched");
    // Exactly two messages, one from the entry and one from the lookup, so the call ends there and
    // never gets to format a name.
    ASSERT_EQ(log.Count(), 2u) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetExtendNameByCode, vendorCode is 15"));
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetVendorInfo, vendorCode 15 not found in the map"));
}

// The arguments are checked before the code is logged, so not even the debug line with the vendor
// code appears.
TEST(ExtendNameByCodeTest, BadArgumentsFailWithoutMessage) {
    LogCapture log;
    char out[30] = "untouched";
    EXPECT_EQ(GetExtendNameByCode(1, nullptr, out, sizeof(out)), -1);
    EXPECT_EQ(GetExtendNameByCode(1, "abc", nullptr, 30), -1);
    EXPECT_EQ(GetExtendNameByCode(1, "abc", out, 0), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

// ---- Read from a stored body ----------------------------------------------------------------------------------

class StoredVendorTest : public otp_test::DeviceTest {};

// Builds a body of `length` bytes and then overwrites the listed index and value pairs. The filler
// 0x11 is 17, outside the table's 1 to 14, so a read from the wrong index cannot pass for a known
// vendor. An index must be below `length`, since operator[] does not check it.
std::vector<unsigned char> Body(size_t length, std::initializer_list<std::pair<size_t, unsigned char>> bytes) {
    std::vector<unsigned char> body(length, 0x11);
    for (const auto& b : bytes)
        body[b.first] = b.second;
    return body;
}

bool HasError(const LogCapture& log) {
    for (const auto& e : log.Entries()) {
        // Error messages that mention "provbank" are passed over, so a test using this helper
        // judges only the errors from the layers above.
        if (e.level == LogLevel::kError && e.text.find("provbank") == std::string::npos)
            return true;
    }
    return false;
}

// Index 9 is the last byte of a 10-byte body and must still be readable. The byte 0x80 has to come
// back as 128: read as a signed char it would be negative and look like a failure.
TEST_F(StoredVendorTest, VendorCodeIsTheByteAtTheIndex) {
    otp_test::StoreBody(0, Body(10, {{4, 3}, {5, 0x80}, {9, 14}}));
    LogCapture log;
    EXPECT_EQ(GetVendorCode(0, 4), 3);
    EXPECT_EQ(GetVendorCode(0, 9), 14);
    EXPECT_EQ(GetVendorCode(0, 5), 128);
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetVendorCode, header otpLength: 10")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetVendorCode, vendor code is 128")) << log.Dump();
    EXPECT_FALSE(HasError(log)) << log.Dump();
}

TEST_F(StoredVendorTest, IndexOutsideTheStoredBodyFailsWithoutError) {
    otp_test::StoreBody(0, Body(10, {}));
    // 10 is the first index past the body. 262143 and 262144 lie on both sides of a 256 KiB limit,
    // and 0xFFFFFFFF would wrap to 0 if one were added to it in 32 bits.
    for (unsigned int index : {10u, 11u, 262143u, 262144u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        LogCapture log;
        EXPECT_EQ(GetVendorCode(0, index), -1);
        // An index out of range is told apart from a failed header or body read by its silence:
        // those two log an error, this does not.
        EXPECT_FALSE(HasError(log)) << log.Dump();
        EXPECT_FALSE(log.Contains("vendor code is")) << log.Dump();
    }
}

TEST_F(StoredVendorTest, VendorCodeInTheSecondBodyRecord) {
    // One record holds 65024 body bytes, so index 65027 is the fourth byte of the second record,
    // which holds the last 6 bytes. Index 65030 equals the length and is refused.
    otp_test::StoreBody(0, Body(65030, {{65027, 7}}));
    EXPECT_EQ(GetVendorCode(0, 65027), 7);
    EXPECT_EQ(GetVendorCode(0, 65030), -1);
}

TEST_F(StoredVendorTest, MissingHeaderOrBodyFails) {
    LogCapture log;
    EXPECT_EQ(GetVendorCode(1, 4), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetVendorCode, ReadOemOtpHeader failed")) << log.Dump();

    // The header promises 16 bytes, so index 4 passes the range check and the call goes on to the
    // body read, which then fails.
    otp_test::StoreHeaderOnly(2, 16);
    log.Clear();
    EXPECT_EQ(GetVendorCode(2, 4), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetVendorCode, ReadOemOtpInfoFunc failed")) << log.Dump();
}

TEST_F(StoredVendorTest, OutOfMemoryFailsWithoutMessage) {
    otp_test::StoreBody(0, Body(10, {{5, 3}}));
    // Makes the first allocation after this point fail. The checks up to the reset are EXPECTs, so
    // the reset is reached even if one of them fails.
    otp::FailAllocationAt(1);
    LogCapture log;
    EXPECT_EQ(GetVendorCode(0, 5), -1);
    otp::ResetAllocationFaults();
    EXPECT_FALSE(HasError(log)) << log.Dump();
    // The same call succeeds once allocation works again, which ties the failure above to memory
    // and not to the stored data.
    EXPECT_EQ(GetVendorCode(0, 5), 3);
}

// Follows the whole path: the code byte is read from the body, looked up in the table and joined
// to the first token of the name. With code 10, "imx766_wide" becomes "imx766_M0A0". Codes without
// a row leave the buffer alone.
TEST_F(StoredVendorTest, ExtendNameUsesTheStoredCode) {
    struct Case {
        unsigned char code;
        int result;
        const char* out;
    };
    const Case cases[] = {{1, 0, "imx766_M010"}, {14, 0, "imx766_M0E0"}, {10, 0, "imx766_M0A0"},
                          {0, -1, nullptr},      {15, -1, nullptr},      {0x80, -1, nullptr}};
    for (const Case& c : cases) {
        // Without the cast the code would be streamed as a character and not as a number.
        SCOPED_TRACE(static_cast<int>(c.code));
        otp_test::StoreBody(3, Body(8, {{5, c.code}}));
        LogCapture log;
        char out[30];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(GetExtendName(3, 5, "imx766_wide", out), c.result);
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetExtendName, vendorCode is " + std::to_string(c.code))) << log.Dump();
        if (c.result == 0) {
            EXPECT_STREQ(out, c.out);
        } else {
            EXPECT_EQ(out[0], '#');
            EXPECT_TRUE(log.Has(LogLevel::kDebug,
                                "GetVendorInfo, vendorCode " + std::to_string(c.code) + " not found in the map"))
                << log.Dump();
        }
    }
}

TEST_F(StoredVendorTest, ExtendNameWithoutAHeader) {
    LogCapture log;
    char out[30] = "untouched";
    EXPECT_EQ(GetExtendName(4, 5, "abc", out), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetVendorCode, ReadOemOtpHeader failed")) << log.Dump();
    // The -1 from the failed read is carried on as if it were a code, and the call fails because
    // the table has no row for it.
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetExtendName, vendorCode is -1")) << log.Dump();
    EXPECT_EQ(GetExtendName(4, 5, nullptr, out), -1);
    EXPECT_EQ(GetExtendName(4, 5, "abc", nullptr), -1);
}

// Lower-case hex of bytes [from, from + 30) of `body`, written with the platform's snprintf.
std::string HexOf(const std::vector<unsigned char>& body, size_t from) {
    std::string text;
    for (size_t i = from; i < from + 30; ++i) {
        // Two digits and the terminator. The bytes are unsigned, so 0xC6 prints as "c6" without
        // sign extension.
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", body[i]);
        text += pair;
    }
    return text;
}

// The step of 37 is odd, so the 40 bytes all differ modulo 256 and a serial taken from a
// neighbouring index gives other text. Byte 7, for instance, is 7 * 37 + 161 = 420, stored as
// 0xA4.
std::vector<unsigned char> SerialBody() {
    std::vector<unsigned char> body(40);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<unsigned char>(i * 37 + 0xA1);
    return body;
}

// The serial is 30 bytes written as 60 hex characters, and its start depends on the sensor name.
// For imx766 it covers bytes 7 to 36, for S5KC576 bytes 6 to 35.
TEST_F(StoredVendorTest, ModuleSerialAtTheSensorsIndex) {
    struct Case {
        const char* positionName;
        unsigned int position;
        const char* sensorName;
        size_t index;
    };
    const Case cases[] = {{"CAMERA_M", 0, "imx766", 7}, {"CAMERA_S1", 3, "S5KC576", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positionName);
        const std::vector<unsigned char> body = SerialBody();
        otp_test::StoreBody(c.position, body);
        device_.WriteCameraFile("vexa_sensor" + std::to_string(c.position), c.sensorName);
        LogCapture log;
        char sn[70];
        std::memset(sn, '#', sizeof(sn));
        EXPECT_EQ(GetModuleSnFromProvbank(c.positionName, sn, 60), 0);
        const std::string expected = HexOf(body, c.index);
        // No terminator is written after the 60 characters, so the string is built with an
        // explicit length and the loop below expects '#' from sn[60] on.
        EXPECT_EQ(std::string(sn, 60), expected);
        for (size_t i = 60; i < sizeof(sn); ++i)
            EXPECT_EQ(sn[i], '#') << i;
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetModuleSnFromProvbank, module sn from provbank is: " + expected))
            << log.Dump();
    }
}

TEST_F(StoredVendorTest, ModuleSerialNeedsRoomForSixtyCharacters) {
    otp_test::StoreBody(0, SerialBody());
    device_.WriteCameraFile("vexa_sensor0", "imx766");
    char sn[70];
    std::memset(sn, '#', sizeof(sn));
    // One character short is refused as a whole; the serial is not cut to fit.
    EXPECT_EQ(GetModuleSnFromProvbank("CAMERA_M", sn, 59), -1);
    for (char c : sn)
        EXPECT_EQ(c, '#');
}

TEST_F(StoredVendorTest, ModuleSerialFailures) {
    char sn[64];
    std::memset(sn, '#', sizeof(sn));
    device_.WriteCameraFile("vexa_sensor0", "imx766");
    EXPECT_EQ(GetModuleSnFromProvbank("CAMERA_M", sn, 64), -1);    // nothing stored
    otp_test::StoreBody(0, std::vector<unsigned char>(36, 0x5A));  // index 7 needs 37 bytes
    EXPECT_EQ(GetModuleSnFromProvbank("CAMERA_M", sn, 64), -1);
    otp_test::StoreBody(1, SerialBody());
    EXPECT_EQ(GetModuleSnFromProvbank("CAMERA_S", sn, 64), -1);  // no sensor node for position 1
    EXPECT_EQ(GetModuleSnFromProvbank("camera_m", sn, 64), -1);
    EXPECT_EQ(GetModuleSnFromProvbank(nullptr, sn, 64), -1);
    EXPECT_EQ(GetModuleSnFromProvbank("CAMERA_M", nullptr, 64), -1);
    // The buffer is shared by all the calls above, so this one pass shows that none of them wrote
    // to it.
    for (char c : sn)
        EXPECT_EQ(c, '#');
}

}  // namespace
