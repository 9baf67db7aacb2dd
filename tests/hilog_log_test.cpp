// The device's log path, run on the host: a copy of the camera library built to log through the platform log's
// dictionary entry point, against the stand-in that records each call. Expected texts and formats are the
// system's own; where the format lies and the build ID are read from the library file with readelf.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "hilog/hilog_records.h"
#include "support/elf_file.h"

namespace {

// These are plain numbers compared with the type and level fields of a record. The core type and
// the debug level are both 3 but are checked against different fields.
constexpr int kTypeCore = 3;
constexpr int kDebug = 3;
constexpr int kInfo = 4;
constexpr int kError = 6;

// Copies the recorded calls by index, in the order the test later pairs them with the expected
// messages. The count is read once, so the call under test must have returned before this runs.
std::vector<HiLogRecord> Records() {
    std::vector<HiLogRecord> records(hilog_record_count());
    for (size_t i = 0; i < records.size(); ++i)
        hilog_record_get(i, &records[i]);
    return records;
}

// One expected message. Each row sets either the full text or the prefix; with a null text the
// prefix must be set, because it is turned into a std::string.
struct Expected {
    int level;
    const char* format;
    const char* text;  // nullptr: the text ends in the source line number, checked by its prefix
    const char* textPrefix;
};

// One call and the messages it must log, in order and complete: an extra record fails the test
// just as a missing one does.
struct Case {
    const char* name;
    void (*call)();
    std::vector<Expected> messages;
};

// GoogleTest finds this overload by argument type and prints the case name in reports instead of
// the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void ExtendName() {
    char out[30] = {};
    EXPECT_EQ(GetExtendNameByCode(2, "c576_main", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "c576_M020");
}

// A null name is refused with a single error, whereas an unknown name first logs the failed table
// lookup and then the error.
void PositionWithoutName() {
    EXPECT_EQ(GetCameraPositionByName(nullptr, 8), -1);
}

void UnknownPositionName() {
    EXPECT_EQ(GetCameraPositionByName("CAMERA_X", 8), -1);
}

class HiLogPath : public ::testing::TestWithParam<Case> {
protected:
    // Records left by an earlier case would upset the count and shift the pairing by index.
    void SetUp() override { hilog_records_clear(); }
};

TEST_P(HiLogPath, EachMessageReachesThePlatformLogWithItsFormatAndBuildId) {
    const std::string library = OTP_CAMERA_HILOG_LIB;
    const unsigned long buildIdWord = otp_test::BuildIdWord(library);
    const unsigned long sectionOffset = otp_test::SectionFileOffset(library, "otp_log_formats");
    ASSERT_NE(buildIdWord, 0u) << "no build ID in " << library;
    ASSERT_NE(sectionOffset, 0u) << "no otp_log_formats section in " << library;
    const std::string image = otp_test::FileContent(library);

    GetParam().call();
    std::vector<HiLogRecord> records = Records();
    // This has to be an ASSERT, since the loop indexes the expected messages by record number.
    ASSERT_EQ(records.size(), GetParam().messages.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const HiLogRecord& r = records[i];
        const Expected& e = GetParam().messages[i];
        SCOPED_TRACE("message " + std::to_string(i) + ": " + r.text);
        EXPECT_EQ(r.type, kTypeCore);
        EXPECT_EQ(r.level, e.level);
        EXPECT_EQ(r.domain, 0u);
        EXPECT_STREQ(r.tag, "CAMERA_OEM_OTP");
        EXPECT_EQ(r.buildIdWord, buildIdWord);
        EXPECT_STREQ(r.format, e.format);
        // The record's format offset counts from the start of the section, so the section's place
        // in the file is added. The bound is checked first because the next line forms a pointer
        // from the sum.
        ASSERT_LT(sectionOffset + r.formatOffset, image.size());
        EXPECT_STREQ(image.c_str() + sectionOffset + r.formatOffset, e.format);
        if (e.text != nullptr) {
            EXPECT_STREQ(r.text, e.text);
        } else {
            std::string text = r.text;
            // Searching backwards from position 0 can match only at the very start. Stopping here
            // on a mismatch also keeps the substr below in range.
            ASSERT_EQ(text.rfind(e.textPrefix, 0), 0u);
            std::string line = text.substr(std::string(e.textPrefix).size());
            EXPECT_FALSE(line.empty());
            // What follows the prefix must be digits alone: a text ending in "map. 123" leaves
            // "123", so the test does not depend on the exact source line.
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, HiLogPath,
    ::testing::Values(Case{"ExtendName",
                           ExtendName,
                           {{kDebug, "%s, vendorCode is %d", "GetExtendNameByCode, vendorCode is 2", nullptr},
                            {kInfo, "%s, GetExtendName: %s", "GetExtendNameByCode, GetExtendName: c576_M020",
                             nullptr}}},
                      Case{"PositionWithoutName",
                           PositionWithoutName,
                           {{kError, "%s, GetCameraPositionByName parameters is wrong",
                             "GetCameraPositionByName, GetCameraPositionByName parameters is wrong", nullptr}}},
                      Case{"UnknownPositionName",
                           UnknownPositionName,
                           {{kDebug, "%s, positonName %s not found in the map. %d", nullptr,
                             "GetInfoTblByName, positonName CAMERA_X not found in the map. "},
                            {kError, "%s, not found camera position for %s",
                             "GetCameraPositionByName, not found camera position for CAMERA_X", nullptr}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
