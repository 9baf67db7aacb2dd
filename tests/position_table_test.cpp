// Camera position table and its lookups: the rows, name and position selection, and the lookup messages.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;

// Expected contents of one table row, written out apart from the table itself, so a changed row
// fails here until both places agree. bodyType0 and bodyType1 are compared with elements 0 and 1
// of the row's bodyType array.
struct ExpectedRow {
    unsigned int position;
    const char* name;
    unsigned int headerType;
    unsigned int bodyType0;
    unsigned int bodyType1;
    const char* fuseIdPath;
};

// Positions run from 0 to 6 without a gap, and later tests rely on that: 7 is the first position
// not found, CAMERA_S1 is 3 and CAMERA_M3 is 6. Only row 0 has a second body type other than 354,
// a type the store in provbank_test.cpp refuses.
const ExpectedRow kRows[] = {
    {0, "CAMERA_M", 0x10, 340, 347, "/data/vendor/camera/backcamerafuseid"},
    {1, "CAMERA_S", 0x11, 341, 354, "/data/vendor/camera/frontcamerafuseid"},
    {2, "CAMERA_M1", 0x12, 342, 354, "/data/vendor/camera/backsubcamerafuseid"},
    {3, "CAMERA_S1", 0x13, 343, 354, "/data/vendor/camera/frontsubcamerafuseid"},
    {4, "CAMERA_M2", 0x14, 344, 354, "/data/vendor/camera/backthirdcamerafuseid"},
    {5, "CAMERA_S2", 0x15, 345, 354, "/data/vendor/camera/frontthirdcamerafuseid"},
    {6, "CAMERA_M3", 0x16, 346, 354, "/data/vendor/camera/backforthcamerafuseid"},
};

// The single message logged, checked against a pattern (the source line number varies).
void ExpectOnlyMessage(const otp_test::LogCapture& log, LogLevel level, const std::string& pattern) {
    auto entries = log.Entries();
    // Must stay an ASSERT: with no message logged, entries[0] below would read past the end. It
    // leaves only this helper, so the calling test carries on.
    ASSERT_EQ(1u, entries.size()) << log.Dump();
    EXPECT_EQ(level, entries[0].level);
    // regex_match has to cover the whole text, so extra words before or after the pattern fail
    // too.
    EXPECT_TRUE(std::regex_match(entries[0].text, std::regex(pattern))) << entries[0].text;
}

TEST(PositionTable, EveryRowByNameAndByPositionIsTheSameConstantRow) {
    otp_test::LogCapture log;
    for (const ExpectedRow& want : kRows) {
        const CameraInfoTbl* row = GetInfoTblByPosition(want.position);
        ASSERT_NE(nullptr, row);
        // Compares addresses, not contents: both lookups must hand out the same row, and a copy
        // made per call would fail.
        EXPECT_EQ(row, GetInfoTblByName(want.name));
        EXPECT_EQ(want.position, row->position);
        EXPECT_STREQ(want.name, row->name);
        EXPECT_EQ(want.headerType, row->headerType);
        EXPECT_EQ(want.bodyType0, row->bodyType[0]);
        EXPECT_EQ(want.bodyType1, row->bodyType[1]);
        EXPECT_STREQ(want.fuseIdPath, row->fuseIdPath);
    }
    // One capture spans the whole loop, so a single message from any successful lookup fails here.
    EXPECT_EQ(0u, log.Count()) << log.Dump();
}

TEST(PositionTable, NameMatchesExactlyAndCaseSensitively) {
    // "CAMERA_S10" starts with a real name and "CAMERA" is the start of real names, so a prefix
    // comparison in either direction is caught.
    for (const char* name : {"camera_s1", "CAMERA_S1 ", " CAMERA_S1", "CAMERA_s1", "CAMERA_S10", "", "CAMERA"}) {
        otp_test::LogCapture log;
        EXPECT_EQ(nullptr, GetInfoTblByName(name)) << name;
        // The name goes into the pattern unescaped, so a new case must not hold regex characters.
        // The empty name leaves two spaces in a row, as the message does.
        ExpectOnlyMessage(log, LogLevel::kDebug,
                          std::string("GetInfoTblByName, positonName ") + name + " not found in the map\\. [0-9]+");
    }
    otp_test::LogCapture log;
    EXPECT_EQ(3u, GetInfoTblByName("CAMERA_S1")->position);
    // A null name is not found either, but silently, whereas the empty name above logs a message.
    EXPECT_EQ(nullptr, GetInfoTblByName(nullptr));
    EXPECT_EQ(0u, log.Count()) << log.Dump();
}

TEST(PositionTable, PositionBeyondTheTableIsNotFound) {
    // INT_MAX + 1 and UINT_MAX turn negative when converted to int, so a signed "less than 7"
    // check would let them through.
    for (unsigned int position : {7u, 8u, static_cast<unsigned int>(INT_MAX) + 1u, UINT_MAX}) {
        otp_test::LogCapture log;
        EXPECT_EQ(nullptr, GetInfoTblByPosition(position));
        ExpectOnlyMessage(
            log, LogLevel::kDebug,
            "GetInfoTblByPosition, position " + std::to_string(position) + " not found in the map\\. [0-9]+");
    }
}

TEST(PositionTable, GetInfoTblPrefersANonEmptyNameOverThePosition) {
    otp_test::LogCapture log;
    EXPECT_EQ(GetInfoTblByPosition(3), GetInfoTbl(3, ""));
    EXPECT_EQ(GetInfoTblByPosition(3), GetInfoTbl(3, nullptr));
    // Position 3 is valid too, but the row returned is 0, that of the name.
    EXPECT_EQ(GetInfoTblByPosition(0), GetInfoTbl(3, "CAMERA_M"));
    // Position 7 alone would log a message; the zero count below shows it is not looked up.
    EXPECT_EQ(GetInfoTblByPosition(6), GetInfoTbl(7, "CAMERA_M3"));
    EXPECT_EQ(0u, log.Count()) << log.Dump();
}

TEST(PositionTable, GetInfoTblDoesNotFallBackToThePosition) {
    otp_test::LogCapture log;
    EXPECT_EQ(nullptr, GetInfoTbl(3, "CAMERA_X"));
    ExpectOnlyMessage(log, LogLevel::kDebug, "GetInfoTblByName, positonName CAMERA_X not found in the map\\. [0-9]+");
}

TEST(PositionTable, GetInfoTblWithEmptyNameReportsTheBadPosition) {
    otp_test::LogCapture log;
    EXPECT_EQ(nullptr, GetInfoTbl(7, ""));
    ExpectOnlyMessage(log, LogLevel::kDebug, "GetInfoTblByPosition, position 7 not found in the map\\. [0-9]+");
}

TEST(CameraPositionByName, ReturnsThePositionOfEachName) {
    otp_test::LogCapture log;
    for (const ExpectedRow& row : kRows) {
        EXPECT_EQ(static_cast<int>(row.position), GetCameraPositionByName(row.name, 1)) << row.name;
    }
    // CAMERA_M3 is found with 1 as well as with SIZE_MAX, so the second argument does not limit
    // how much of the name is compared.
    EXPECT_EQ(6, GetCameraPositionByName("CAMERA_M3", SIZE_MAX));
    EXPECT_EQ(0u, log.Count()) << log.Dump();
}

TEST(CameraPositionByName, NullNameOrZeroSecondArgumentIsRefused) {
    struct Case {
        const char* name;
        size_t second;
    };
    for (Case c : {Case{"CAMERA_M3", 0}, Case{nullptr, 1}, Case{nullptr, 0}}) {
        otp_test::LogCapture log;
        EXPECT_EQ(-1, GetCameraPositionByName(c.name, c.second));
        // The exact list also shows that no table lookup message was logged before the refusal.
        EXPECT_EQ((std::vector<std::string>{"6 GetCameraPositionByName, GetCameraPositionByName parameters is wrong"}),
                  log.Lines());
    }
}

TEST(CameraPositionByName, UnknownNameLogsTheLookupThenNotFound) {
    otp_test::LogCapture log;
    EXPECT_EQ(-1, GetCameraPositionByName("camera_m", 1));
    auto lines = log.Lines();
    // Both the lookup and its caller report the miss, in that order; the size is asserted before
    // the lines are indexed.
    ASSERT_EQ(2u, lines.size()) << log.Dump();
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex("3 GetInfoTblByName, positonName camera_m not found in the map\\. [0-9]+")))
        << lines[0];
    EXPECT_EQ("6 GetCameraPositionByName, not found camera position for camera_m", lines[1]);
}

}  // namespace
