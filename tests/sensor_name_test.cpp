// Sensor name of a position (first word of its sensor node file) and the two field indices it selects.
#include "camera_multi_compat/sensor_name.h"

#include <string>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"

namespace {

using otp::LogLevel;
using otp_test::LogCapture;

// Plants node files in the fixture's camera folder, asks for one position, and checks both the
// answer and the log lines a LogCapture collected. GetVendorCodeIdx and GetModuleSnIdx derive
// their index from the name that otp::GetSensorName reads, so the tests move between the index
// calls and the name call. Cases go from parsing one file, through the length limit, to the choice
// between vexa_sensorN and sensorN, where the second is tried after the first fails to open. The
// tests use different position numbers, and a node must be written before the query that reads it.
class SensorNameTest : public otp_test::DeviceTest {};

TEST_F(SensorNameTest, IndicesFollowTheCodesInTheFirstWord) {
    struct Case {
        const char* content;
        int vendorCodeIdx;
        int moduleSnIdx;
        const char* matched;  // code named by "%s, %s matched!" of GetVendorCodeIdx, or nullptr for the default
    };
    // A c576 name gives 4 and 6, a c658 name gives 4 and 7, and other names give the defaults 5
    // and 7. Both codes share vendor index 4, so for "c658c576" the log line is what tells which
    // row won.
    const Case cases[] = {
        {"XC576ABC", 4, 6, "c576"},  // capitals are lowered first
        {"c658c576", 4, 6, "c576"},  // the "c576" row is tried first
        {"ov_c658_v2\n", 4, 7, "c658"},
        {"imx766", 5, 7, nullptr},
        {"c57", 5, 7, nullptr},          // only part of a code
        {"c5 76", 5, 7, nullptr},        // a code broken by a space
        {"imx766 c576", 5, 7, nullptr},  // only the first word counts
        {"\n\t \r\v\fS5KC576\nrest", 4, 6, "c576"},
        {"", 5, 7, nullptr},
        {" \t\n\r", 5, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        device_.WriteCameraFile("vexa_sensor0", c.content);
        // A new capture for each row, so that a "matched!" line of an earlier row cannot satisfy
        // this one.
        LogCapture log;
        EXPECT_EQ(GetVendorCodeIdx(0), c.vendorCodeIdx);
        if (c.matched != nullptr) {
            EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string("GetVendorCodeIdx, ") + c.matched + " matched!"))
                << log.Dump();
        } else {
            EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetVendorCodeIdx, no matched! use default")) << log.Dump();
        }
        log.Clear();
        EXPECT_EQ(GetModuleSnIdx(0), c.moduleSnIdx);
        // The expected text follows the index, not c.matched: "ov_c658_v2" matches for the vendor
        // code but falls to the default here.
        EXPECT_TRUE(log.Has(LogLevel::kInfo, c.moduleSnIdx == 6 ? "GetModuleSnIdx, c576 matched!"
                                                                : "GetModuleSnIdx, no matched! use default"))
            << log.Dump();
    }
}

TEST_F(SensorNameTest, FirstWordOfTheFileIsTheName) {
    struct Case {
        const char* content;
        const char* name;
    };
    const Case cases[] = {
        {"imx766", "imx766"}, {"  imx766 ov50h\nc576\n", "imx766"}, {"\timx766\r\n", "imx766"}, {"", ""},
        {" \n\t\v\f\r ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        device_.WriteCameraFile("vexa_sensor1", c.content);
        LogCapture log;
        // Starts non-empty so that the blank files prove the name is overwritten with "" and not
        // just left alone.
        std::string name = "previous";
        EXPECT_EQ(otp::GetSensorName(1, name), 0);
        EXPECT_EQ(name, c.name);
        EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string("GetSensorName, sensorName is ") + c.name)) << log.Dump();
    }
}

// The name must end within the first 4096 bytes of the node file, by white space or by the end of the file.
TEST_F(SensorNameTest, NameMustEndWithinTheFirst4096Bytes) {
    struct Case {
        const char* what;
        std::string content;
        bool ends;
        std::string name;
    };
    const std::string q4096(4096, 'q');
    // Leading blanks count towards the limit: 100 blanks and 3996 letters fill bytes 0 to 4095 and
    // pass, one letter more fails. A file of 4096 blanks ends there and gives an empty name, but
    // with text behind them the name lies out of reach and the call fails.
    const Case cases[] = {
        {"4096 characters, then the end", q4096, true, q4096},
        {"4096 characters, then white space", q4096 + " c576", true, q4096},
        {"4097 characters", q4096 + "q", false, ""},
        {"5000 characters, then white space", std::string(5000, 'q') + " c576", false, ""},
        {"blanks, then a name to byte 4095", std::string(100, ' ') + std::string(3996, 'q') + "\n", true,
         std::string(3996, 'q')},
        {"blanks, then a name past byte 4095", std::string(100, ' ') + std::string(3997, 'q'), false, ""},
        {"4096 blanks, then the end", std::string(4096, ' '), true, ""},
        {"4096 blanks, then a name", std::string(4096, ' ') + "imx766", false, ""},
    };
    // A good second node must not be used when the first one opened.
    device_.WriteCameraFile("sensor2", "c658");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_.WriteCameraFile("vexa_sensor2", c.content);
        LogCapture log;
        std::string name = "previous";
        EXPECT_EQ(otp::GetSensorName(2, name), c.ends ? 0 : -1);
        // A failed call leaves the caller's string untouched.
        EXPECT_EQ(name, c.ends ? c.name : "previous");
        const bool bounded =
            log.Has(LogLevel::kError, "GetSensorName, sensorName of position 2 does not end within 4096 bytes");
        EXPECT_EQ(!c.ends, bounded) << log.Dump();
        // Neither the q names nor the empty one holds a code, hence the defaults 5 and 7. Falling
        // back to sensor2 would show as 4, the index of c658.
        EXPECT_EQ(GetVendorCodeIdx(2), c.ends ? 5 : -1);
        EXPECT_EQ(GetModuleSnIdx(2), c.ends ? 7 : -1);
    }
}

// A first path that cannot be opened is logged at info level, not as an error, and the search goes
// on.
TEST_F(SensorNameTest, SecondPathIsUsedWhenTheFirstIsMissing) {
    device_.WriteCameraFile("sensor3", "c658");
    LogCapture log;
    EXPECT_EQ(GetVendorCodeIdx(3), 4);
    auto entries = log.Entries();
    ASSERT_GE(entries.size(), 3u) << log.Dump();
    EXPECT_EQ(entries[0].text, "GetSensorName, open /data/vendor/camera/vexa_sensor3 failed");
    EXPECT_EQ(entries[0].level, LogLevel::kInfo);
    EXPECT_EQ(entries[1].text, "GetSensorName, open /data/vendor/camera/sensor3 success");
    EXPECT_EQ(entries[1].level, LogLevel::kInfo);
    EXPECT_EQ(entries[2].text, "GetSensorName, sensorName is c658");
}

TEST_F(SensorNameTest, OnlyTheVexaFileIsReadWhenBothExist) {
    device_.WriteCameraFile("vexa_sensor4", "imx766");
    device_.WriteCameraFile("sensor4", "c576");
    LogCapture log;
    // The imx766 file gives 7 and 5; reading sensor4 as well would have given 6 and 4.
    EXPECT_EQ(GetModuleSnIdx(4), 7);
    EXPECT_EQ(GetVendorCodeIdx(4), 5);
    EXPECT_FALSE(log.Contains("/data/vendor/camera/sensor4")) << log.Dump();
}

TEST_F(SensorNameTest, NoNodeFileFails) {
    LogCapture log;
    std::string name = "keep";
    EXPECT_EQ(otp::GetSensorName(5, name), -1);
    EXPECT_EQ(name, "keep");
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetSensorName, open /data/vendor/camera/vexa_sensor5 failed"));
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetSensorName, open /data/vendor/camera/sensor5 failed"));
    // Exactly the two open attempts are logged, with no error line after them.
    EXPECT_EQ(log.Count(), 2u) << log.Dump();

    device_.WriteCameraFile("sensor6", "c576");  // another position's node does not count
    EXPECT_EQ(GetVendorCodeIdx(5), -1);
    EXPECT_EQ(GetModuleSnIdx(5), -1);
}

// The position goes into the path as signed decimal text, so -1 is looked up as "sensor-1" like
// any other number.
TEST_F(SensorNameTest, NegativePositionNamesItsNodeWithASign) {
    device_.WriteCameraFile("sensor-1", "c576");
    LogCapture log;
    EXPECT_EQ(GetModuleSnIdx(-1), 6);
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetSensorName, open /data/vendor/camera/sensor-1 success")) << log.Dump();
}

}  // namespace
