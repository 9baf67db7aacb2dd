// Files that other processes write (fuse-ID files, sensor nodes, the stand-in's records) may be replaced by a
// FIFO, a socket, a folder or a huge sparse file. None of them may hang the caller or be read without a bound:
// each gives -1 at once with the message of a file that cannot be read (or, for the sparse file, of the bytes it
// holds). An alarm ends the process should a call hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

using otp::LogLevel;
using otp_test::Bytes;

constexpr unsigned kWatchdogSeconds = 30;  // far above any call; only a hang reaches it
constexpr off_t kSparseSize = off_t{1} << 30;

enum class Kind { kFifo, kSocket, kFolder, kSparse };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kFifo:
            return "FIFO";
        case Kind::kSocket:
            return "socket";
        case Kind::kFolder:
            return "folder";
        case Kind::kSparse:
            return "1 GB sparse file";
    }
    return "?";
}

// Puts a `kind` in place of `path` (whatever was there is removed first).
void Replace(const std::string& path, Kind kind) {
    unlink(path.c_str());
    switch (kind) {
        case Kind::kFifo:
            ASSERT_EQ(0, mkfifo(path.c_str(), 0600)) << path;
            break;
        case Kind::kSocket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof(address.sun_path)) << path;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            int rc = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            close(fd);
            ASSERT_EQ(0, rc) << path;
            break;
        }
        case Kind::kFolder:
            ASSERT_EQ(0, mkdir(path.c_str(), 0700)) << path;
            break;
        case Kind::kSparse: {
            FILE* f = std::fopen(path.c_str(), "we");
            ASSERT_NE(nullptr, f) << path;
            int rc = ftruncate(fileno(f), kSparseSize);
            std::fclose(f);
            ASSERT_EQ(0, rc) << path;
            break;
        }
    }
}

struct Place {
    const char* what;
    const char* devicePath;
    std::function<int()> call;
    std::string notRegular;  // message when the file is no regular file
    std::string sparse;      // message when it is a regular file of a gigabyte of zero bytes
};

const int kBodyLength = 70000;  // two records at position 0

int CheckCopy() {
    return CheckOemOtpInfo(0);
}

const Place kPlaces[] = {
    {"fuse-ID file", "/data/vendor/camera/backcamerafuseid", CheckCopy, "6 GetCameraInfo: open the camera node fail.\n",
     "6 CheckFuseIdIsSame: strncmp failed"},
    {"sensor node", "/data/vendor/camera/vexa_sensor0", [] { return GetVendorCodeIdx(0); },
     "4 GetSensorName, open /data/vendor/camera/vexa_sensor0 failed",
     "6 GetSensorName, sensorName of position 0 does not end within 4096 bytes"},
    {"body record 340", "/data/vendor/provbank/body_340", CheckCopy,
     "6 ReadOemOtpInfoFunc: read body from provbank failed, position: 0, name: CAMERA_M",
     "6 HashCompareSec: Hash Compare ERROR.\n"},
    {"body record 347", "/data/vendor/provbank/body_347", CheckCopy,
     "6 ReadOemOtpInfoFunc: read body from provbank failed, position: 0, name: CAMERA_M",
     "6 HashCompareSec: Hash Compare ERROR.\n"},
    {"header record", "/data/vendor/provbank/reused_204_16", CheckCopy,
     "6 ReadOemOtpHeaderFunc: read header from provbank failed, position: 0, name: CAMERA_M",
     "6 ReadOemOtpInfoFunc: invalid otp body length: 0"},
};

class HostileFiles : public otp_test::DeviceTest {
protected:
    // A valid two-record copy at position 0, its sensor's fuse-ID file and a sensor node.
    void SetUp() override {
        const std::string fuseId = otp_test::MakeFuseIdText(7);
        device_.WriteFuseIdFile(0, fuseId);
        device_.WriteCameraFile("vexa_sensor0", "imx766_c576\n");
        ASSERT_TRUE(otp_test::PlantCopy(0, otp_test::CalibrationLikeBody(kBodyLength), fuseId));
        ASSERT_EQ(0, CheckOemOtpInfo(0));
    }
    void TearDown() override { alarm(0); }
};

TEST_F(HostileFiles, EachKindInEachPlaceFailsAtOnce) {
    for (const Place& place : kPlaces) {
        for (Kind kind : {Kind::kFifo, Kind::kSocket, Kind::kFolder, Kind::kSparse}) {
            SCOPED_TRACE(std::string(KindName(kind)) + " as " + place.what);
            const std::string path = device_.Under(place.devicePath);
            const std::string saved = path + ".saved";
            ASSERT_EQ(0, rename(path.c_str(), saved.c_str())) << path;
            Replace(path, kind);
            otp_test::LogCapture log;
            alarm(kWatchdogSeconds);
            EXPECT_EQ(-1, place.call());
            alarm(0);
            const std::string& want = kind == Kind::kSparse ? place.sparse : place.notRegular;
            bool found = false;
            for (const std::string& line : log.Lines())
                found = found || line == want;
            EXPECT_TRUE(found) << "missing \"" << want << "\" in\n" << log.Dump();
            // Put the file back for the next kind.
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                rmdir(path.c_str());
            else
                unlink(path.c_str());
            ASSERT_EQ(0, rename(saved.c_str(), path.c_str()));
        }
    }
    EXPECT_EQ(0, CheckOemOtpInfo(0));
}

// A symlink to a regular file in the camera folder is followed, as before.
TEST_F(HostileFiles, SymlinksToRegularFilesInTheCameraFolderStillWork) {
    for (const char* name : {"backcamerafuseid", "vexa_sensor0"}) {
        const std::string path = device_.Under(std::string("/data/vendor/camera/") + name);
        const std::string target = path + ".target";
        ASSERT_EQ(0, rename(path.c_str(), target.c_str()));
        ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    }
    EXPECT_EQ(0, CheckOemOtpInfo(0));
    EXPECT_EQ(1, IsOemOtpSupport(0));
    EXPECT_EQ(4, GetVendorCodeIdx(0));
}

// The descriptor handed out for a fuse-ID file is one of a regular file, in blocking mode; a FIFO gives none.
TEST_F(HostileFiles, FuseIdTagIsOnlyARegularFile) {
    int fd = -2;
    ReadFuseIdTag("CAMERA_M", &fd);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
    Replace(device_.Under("/data/vendor/camera/backcamerafuseid"), Kind::kFifo);
    alarm(kWatchdogSeconds);
    ReadFuseIdTag("CAMERA_M", &fd);
    alarm(0);
    EXPECT_EQ(-1, fd);
}

}  // namespace
