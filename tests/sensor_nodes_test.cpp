// Sensor node discovery: which camera positions the node files of the camera folder announce, and how they reach
// a caller's arrays. Directory order is whatever readdir yields, so expectations are built from readdir itself.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"

// The test is linked with --wrap=fdopendir: a chosen call of the library's folder scans fails as fdopendir does
// when memory is short.
namespace {
unsigned long g_fdopendirCalls = 0;
unsigned long g_failFdopendir = 0;  // the call that fails; 0: none
}  // namespace

extern "C" DIR* __real_fdopendir(int fd);
extern "C" DIR* __wrap_fdopendir(int fd) {
    if (++g_fdopendirCalls == g_failFdopendir) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_fdopendir(fd);
}

namespace {

void FailFdopendirCall(unsigned long n) {
    g_fdopendirCalls = 0;
    g_failFdopendir = n;
}

using otp::LogLevel;
using otp_test::LogCapture;

// Plants vexa_sensorN and sensorN files in the fixture's camera folder and checks what
// GetCameraPositionIdList and GetCameraInfoList make of them. NodesInDirectoryOrder lists the same
// folder, NumbersAfter turns those names into the expected ids, and Messages filters the captured
// log by level so that whole sequences can be compared. The position list is searched by the
// vexa_sensor prefix first and by sensor only while the caller's list is still empty.
// GetCameraInfoList passes the positions on into caller arrays of seven entries, which
// CallerArrays fills with marker values to reveal what was written. Nodes must be planted before
// the expected order is read, since adding a file may change that order.
constexpr const char* kScan = "GetCameraPositionIdListBySensorNode";

// The entries of the camera folder that start with `prefix`, in the order the platform's readdir yields them.
std::vector<std::string> NodesInDirectoryOrder(const otp_test::DeviceRoot& device, const std::string& prefix) {
    std::vector<std::string> names;
    // Under maps the device path to the fixture's own folder. If it cannot be opened the list
    // stays empty, which the size assertions of the callers then catch.
    DIR* dir = opendir(device.Under("/data/vendor/camera").c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        // Compares from the start of the name, so the prefix "sensor" does not pick up
        // "vexa_sensor0".
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

// The prefix length is 11 for "vexa_sensor" and 6 for "sensor". atoi is enough because the callers
// plant names with a valid number, such as "sensor+2", which gives 2.
std::vector<int> NumbersAfter(const std::vector<std::string>& names, size_t prefixLength) {
    std::vector<int> ids;
    for (const std::string& name : names)
        ids.push_back(std::atoi(name.c_str() + prefixLength));
    return ids;
}

// Keeps the order of logging, so comparing the result with a full vector checks the texts, their
// order and their number at once.
std::vector<std::string> Messages(const LogCapture& log, LogLevel level) {
    std::vector<std::string> texts;
    for (const auto& e : log.Entries()) {
        if (e.level == level)
            texts.push_back(e.text);
    }
    return texts;
}

class SensorNodesTest : public otp_test::DeviceTest {};

// The sensor1 node must stay out of the result: once the vexa scan has found something, the second
// scheme is not searched.
TEST_F(SensorNodesTest, VexaNodesWinAndKeepDirectoryOrder) {
    device_.WriteCameraFile("vexa_sensor0", "imx766");
    device_.WriteCameraFile("vexa_sensor2", "ov50h");
    device_.WriteCameraFile("sensor1", "c576");
    device_.WriteFuseIdFile(0, "00112233445566778899AABBCCDDEEFF00112233");
    std::vector<std::string> order = NodesInDirectoryOrder(device_, "vexa_sensor");
    // The expected messages index order[0] and order[1], so a wrong size has to stop the test
    // here.
    ASSERT_EQ(order.size(), 2u);

    LogCapture log;
    std::vector<int> ids;
    EXPECT_EQ(GetCameraPositionIdList(ids), 0);
    EXPECT_EQ(ids, NumbersAfter(order, 11));
    std::vector<std::string> expected = {
        std::string(kScan) + ", add name: " + order[0],
        std::string(kScan) + ", add name: " + order[1],
        "GetCameraPositionIdList, GetCameraPositionIdListBySensorNode success",
        "GetCameraPositionIdList, ids size: 2",
    };
    EXPECT_EQ(Messages(log, LogLevel::kInfo), expected) << log.Dump();
    EXPECT_TRUE(Messages(log, LogLevel::kError).empty()) << log.Dump();
}

TEST_F(SensorNodesTest, SensorSchemeIsTriedWhenNoVexaNodeExists) {
    device_.WriteCameraFile("sensor0", "a");
    device_.WriteCameraFile("sensor1", "b");
    std::vector<std::string> order = NodesInDirectoryOrder(device_, "sensor");

    LogCapture log;
    std::vector<int> ids;
    EXPECT_EQ(GetCameraPositionIdList(ids), 0);
    EXPECT_EQ(ids, NumbersAfter(order, 6));
    std::vector<std::string> expected = {
        std::string(kScan) + ", add name: " + order[0],
        std::string(kScan) + ", add name: " + order[1],
        "GetCameraPositionIdList, GetCameraPositionIdListBySensorNode success",
        "GetCameraPositionIdList, ids size: 2",
    };
    EXPECT_EQ(Messages(log, LogLevel::kInfo), expected) << log.Dump();
    // The total covers the other levels too, so the fruitless vexa scan must not have logged
    // anything.
    EXPECT_EQ(log.Count(), expected.size()) << log.Dump();
}

// The search goes on to the second scheme only while the list is empty, and an entry the caller
// brought along counts. With {42} the vexa scan finds nothing, yet sensor1 is not looked for, and
// the call still reports success with size 1.
TEST_F(SensorNodesTest, CallerListIsAppendedToAndStopsTheSearchAfterTheFirstRow) {
    device_.WriteCameraFile("sensor1", "b");
    LogCapture log;
    std::vector<int> ids = {42};
    EXPECT_EQ(GetCameraPositionIdList(ids), 0);
    EXPECT_EQ(ids, std::vector<int>{42});
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetCameraPositionIdList, GetCameraPositionIdListBySensorNode success"));
    EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetCameraPositionIdList, ids size: 1"));
    EXPECT_FALSE(log.Contains("add name")) << log.Dump();

    // The vexa scan itself runs whatever the list holds, so 3 is appended behind the 42.
    device_.WriteCameraFile("vexa_sensor3", "c");
    EXPECT_EQ(GetCameraPositionIdList(ids), 0);
    EXPECT_EQ(ids, (std::vector<int>{42, 3}));
}

TEST_F(SensorNodesTest, NumberAfterThePrefixFollowsStrtolRules) {
    struct Case {
        const char* entry;
        bool logsFailure;
        std::vector<int> ids;
    };
    // The whole rest of the name must be a number that fits an int: "1x" fails on its tail, and
    // 2147483648 is one above the largest int. Leading white space, a sign and leading zeros are
    // accepted, as strtol does. A bare "sensor" is passed over without an error, and
    // "backcamerafuseid" lacks the prefix.
    const Case cases[] = {
        {"sensor", false, {}},
        {"sensorx", true, {}},
        {"sensor1x", true, {}},
        {"sensor99999999999999999999", true, {}},
        {"sensor-99999999999999999999", true, {}},
        {"sensor4294967296", true, {}},  // fits strtol's long, not an int: must not wrap to position 0
        {"sensor2147483648", true, {}},
        {"sensor2147483647", false, {2147483647}},
        {"sensor+3", false, {3}},
        {"sensor 4", false, {4}},
        {"sensor-1", false, {-1}},
        {"sensor05", false, {5}},
        {"backcamerafuseid", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        device_.WriteCameraFile(c.entry, "x");
        LogCapture log;
        std::vector<int> ids;
        // A name that cannot be parsed is logged and skipped; it does not fail the call.
        EXPECT_EQ(GetCameraPositionIdList(ids), 0);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(log.Has(LogLevel::kError, std::string(kScan) + ", strtol failed"), c.logsFailure) << log.Dump();
        EXPECT_EQ(log.Contains("add name"), !c.ids.empty()) << log.Dump();
        if (!c.ids.empty()) {
            EXPECT_TRUE(log.Has(LogLevel::kInfo, std::string(kScan) + ", add name: " + c.entry)) << log.Dump();
        }
        // Clears the folder for the next row, which expects to find its own entry alone.
        device_.RemoveCameraFile(c.entry);
    }
}

TEST_F(SensorNodesTest, MissingDirectoryFailsAfterOneMessagePerRow) {
    // rmdir removes an empty folder only, so no node may be planted before this line.
    ASSERT_EQ(rmdir(device_.Under("/data/vendor/camera").c_str()), 0);
    LogCapture log;
    std::vector<int> ids;
    EXPECT_EQ(GetCameraPositionIdList(ids), -1);
    EXPECT_TRUE(ids.empty());
    // One message for the vexa scheme and one for the sensor scheme: the first failure does not
    // end the search.
    std::vector<std::string> expected = {std::string(kScan) + ", path not exists",
                                         std::string(kScan) + ", path not exists"};
    EXPECT_EQ(Messages(log, LogLevel::kError), expected) << log.Dump();
    EXPECT_EQ(Messages(log, LogLevel::kInfo), std::vector<std::string>{"GetCameraPositionIdList, ids size: 0"});
}

// The first scan cannot open the folder and the second finds nothing: a failure, not "no sensor" (the first
// scheme's nodes may have been there).
TEST_F(SensorNodesTest, AFolderThatOneScanCannotOpenFails) {
    LogCapture log;
    std::vector<int> ids;
    FailFdopendirCall(1);
    EXPECT_EQ(GetCameraPositionIdList(ids), -1);
    FailFdopendirCall(0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Messages(log, LogLevel::kError), std::vector<std::string>{std::string(kScan) + ", path not exists"});
}

TEST_F(SensorNodesTest, EmptyDirectoryIsNoFailure) {
    LogCapture log;
    std::vector<int> ids;
    EXPECT_EQ(GetCameraPositionIdList(ids), 0);
    EXPECT_TRUE(ids.empty());
    // Without a find there is no success line, although the call returns 0.
    EXPECT_EQ(Messages(log, LogLevel::kInfo), std::vector<std::string>{"GetCameraPositionIdList, ids size: 0"});
    EXPECT_EQ(log.Count(), 1u);
}

// ---- GetCameraInfoList ----------------------------------------------------------------------------------------

// Seven heap entries, so that a write beyond them is caught under AddressSanitizer.
struct CallerArrays {
    // Fills the entries with markers, -100 and "keep0" to "keep6", so that a test can tell an
    // untouched entry from a written one. The pointers in names refer to nameBuffers, so the
    // struct must outlive the call that writes through them.
    CallerArrays() {
        for (size_t i = 0; i < 7; ++i) {
            positions[i] = -100;
            std::snprintf(nameBuffers[i].get(), 20, "keep%zu", i);
            names[i] = nameBuffers[i].get();
        }
    }
    std::unique_ptr<int[]> positions{new int[7]};
    std::unique_ptr<char* []> names { new char*[7] };
    // Twenty bytes hold the longest position name, nine characters such as "CAMERA_M1", and its
    // terminating null.
    std::unique_ptr<char[]> nameBuffers[7] = {
        std::unique_ptr<char[]>(new char[20]), std::unique_ptr<char[]>(new char[20]),
        std::unique_ptr<char[]>(new char[20]), std::unique_ptr<char[]>(new char[20]),
        std::unique_ptr<char[]>(new char[20]), std::unique_ptr<char[]>(new char[20]),
        std::unique_ptr<char[]>(new char[20])};
};

using otp_layout::kPositionNames;

// An unknown position leaves a gap instead of moving later entries up: entries 0 and 2 are
// written, entry 1 keeps its markers, and count is 2. It counts the written entries and is not the
// index after the last one.
TEST_F(SensorNodesTest, InfoListKeepsTheIndexOfEachDiscoveredPosition) {
    // Directory order is the filesystem's: pick an unknown position that readdir yields between the two known.
    std::vector<std::string> order;
    // Tries the numbers 9 to 199, which have no entry among the known positions, until one lands
    // in the middle of the directory order.
    for (int unknown = 9; unknown < 200; ++unknown) {
        const std::string name = "sensor" + std::to_string(unknown);
        device_.WriteCameraFile("sensor0", "a");
        device_.WriteCameraFile(name, "b");
        device_.WriteCameraFile("sensor1", "c");
        order = NodesInDirectoryOrder(device_, "sensor");
        if (order.size() == 3 && order[1] == name)
            break;
        device_.RemoveCameraFile(name);
        // Emptied so that running out of numbers trips the size assertion below instead of passing
        // on the last failed order.
        order.clear();
    }
    ASSERT_EQ(order.size(), 3u) << "no order with the unknown position in the middle";
    const std::vector<int> ids = NumbersAfter(order, 6);

    CallerArrays arrays;
    int count = -1;
    LogCapture log;
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(arrays.positions[0], ids[0]);
    EXPECT_STREQ(arrays.names[0], kPositionNames[ids[0]]);
    EXPECT_EQ(arrays.positions[1], -100);
    EXPECT_STREQ(arrays.names[1], "keep1");
    EXPECT_EQ(arrays.positions[2], ids[2]);
    EXPECT_STREQ(arrays.names[2], kPositionNames[ids[2]]);
    for (size_t i = 3; i < 7; ++i)
        EXPECT_EQ(arrays.positions[i], -100);
    EXPECT_TRUE(log.Contains("GetInfoTblByPosition, position " + std::to_string(ids[1]) + " not found in the map."))
        << log.Dump();
}

// Ten nodes name the positions 0 to 6, some of them twice: "sensor00" is 0, "sensor01" is 1 and
// "sensor+2" is 2. Repeats are not merged, so the arrays take the first seven in directory order,
// and the last three are logged and dropped while the call still returns 0.
TEST_F(SensorNodesTest, InfoListWritesNoMoreThanSevenEntries) {
    for (const char* name : {"sensor0", "sensor1", "sensor2", "sensor3", "sensor4", "sensor5", "sensor6", "sensor00",
                             "sensor01", "sensor+2"}) {
        device_.WriteCameraFile(name, "x");
    }
    const std::vector<int> ids = NumbersAfter(NodesInDirectoryOrder(device_, "sensor"), 6);
    ASSERT_EQ(ids.size(), 10u);

    CallerArrays arrays;
    int count = -1;
    LogCapture log;
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), &count), 0);
    EXPECT_EQ(count, 7);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(arrays.positions[i], ids[i]) << i;
        EXPECT_STREQ(arrays.names[i], kPositionNames[ids[i]]) << i;
    }
    for (size_t i = 7; i < 10; ++i) {
        EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfoList, entry " + std::to_string(i) + " of position " +
                                                  std::to_string(ids[i]) +
                                                  " is beyond the 7 entries of the arrays, skipped"))
            << log.Dump();
    }
}

// A null name buffer drops the whole entry: the position is not written either and count stays 0,
// but the call succeeds.
TEST_F(SensorNodesTest, InfoListSkipsANullNameBuffer) {
    device_.WriteCameraFile("vexa_sensor2", "x");
    CallerArrays arrays;
    arrays.names[0] = nullptr;
    int count = -1;
    LogCapture log;
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(arrays.positions[0], -100);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraInfoList, names[i] is nullptr")) << log.Dump();
}

TEST_F(SensorNodesTest, InfoListFailures) {
    CallerArrays arrays;
    int count = 99;
    EXPECT_EQ(GetCameraInfoList(nullptr, arrays.names.get(), &count), -1);
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), nullptr, &count), -1);
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), nullptr), -1);
    EXPECT_EQ(count, 99);

    FailFdopendirCall(1);  // the first scan cannot open the folder, the second finds nothing
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), &count), -1);
    FailFdopendirCall(0);
    EXPECT_EQ(count, 99);
    EXPECT_STREQ(arrays.names[0], "keep0");

    ASSERT_EQ(rmdir(device_.Under("/data/vendor/camera").c_str()), 0);
    EXPECT_EQ(GetCameraInfoList(arrays.positions.get(), arrays.names.get(), &count), -1);
    EXPECT_EQ(count, 99);
    EXPECT_STREQ(arrays.names[0], "keep0");
}

}  // namespace
