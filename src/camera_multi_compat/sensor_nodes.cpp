// Sensor node discovery: the camera positions that the sensor node files of the camera folder announce.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_prefix.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/device_path.h"
#include "common/log.h"

namespace otp {
namespace {

constexpr const char* kScanStep = "GetCameraPositionIdListBySensorNode";

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenSensorNodeDir() {
    char path[kMaxDevicePath];
    if (ResolveDevicePath(kSensorNodeDir, path, sizeof(path)) != 0)
        return nullptr;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return nullptr;
    }
    return DirHandle(dir);
}

// The text after a node's prefix must be exactly one base-10 number (strtol's rules: leading blanks and a sign
// are accepted). A number that does not fit an int is refused like one out of strtol's range, so that no node
// name wraps around to a valid position.
bool ParsePosition(const char* text, int* position) {
    errno = 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (errno == ERANGE || end == text || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return false;
    *position = static_cast<int>(value);
    return true;
}

// One row of the prefix table: appends what the matching entries announce, in directory order.
int ScanSensorNodes(const SensorPrefixInfo& row, std::vector<int>& ids) {
    DirHandle dir = OpenSensorNodeDir();
    if (!dir) {
        OTP_LOGE("%s, path not exists", kScanStep);
        return -1;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (strstr(name, row.prefix) == nullptr || strlen(name) <= row.len)
            continue;
        int position = 0;
        if (!ParsePosition(name + row.len, &position)) {
            OTP_LOGE("%s, strtol failed", kScanStep);
            continue;
        }
        ids.push_back(position);
        OTP_LOGI("%s, add name: %s", kScanStep, name);
    }
    return 0;
}

}  // namespace
}  // namespace otp

extern "C" int GetCameraPositionIdList(std::vector<int>& ids) {
    try {
        // A scan that could not open the folder (no descriptor left, no memory) may have missed nodes that a later
        // scan then stands in for: the call fails even when a later scan opened the folder.
        int result = -1;
        bool scanFailed = false;
        for (const otp::SensorPrefixInfo& row : otp::SENSOR_PREFIX_ARRAY) {
            result = otp::ScanSensorNodes(row, ids);
            scanFailed = scanFailed || result != 0;
            if (result == 0 && !ids.empty()) {
                OTP_LOGI("%s, GetCameraPositionIdListBySensorNode success", __func__);
                break;
            }
        }
        OTP_LOGI("%s, ids size: %zu", __func__, ids.size());
        return scanFailed ? -1 : result;
    } catch (...) {
        return -1;
    }
}

extern "C" int GetCameraInfoList(int* positions, char** names, int* count) {
    if (positions == nullptr || names == nullptr || count == nullptr)
        return -1;
    try {
        std::vector<int> ids;
        if (GetCameraPositionIdList(ids) != 0)
            return -1;
        int written = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            // The arrays carry no capacity of their own; they hold one entry per camera position.
            if (i >= otp::kCameraInfoListEntries) {
                OTP_LOGE("%s, entry %zu of position %d is beyond the %zu entries of the arrays, skipped", __func__, i,
                         ids[i], otp::kCameraInfoListEntries);
                continue;
            }
            const CameraInfoTbl* row = GetInfoTblByPosition(static_cast<unsigned int>(ids[i]));
            if (row == nullptr)
                continue;
            if (names[i] == nullptr) {
                OTP_LOGE("%s, names[i] is nullptr", __func__);
                continue;
            }
            if (strcpy_s(names[i], otp::kCameraInfoNameSize, row->name) != EOK) {
                OTP_LOGE("%s, strcpy_s failed", __func__);
                continue;
            }
            positions[i] = ids[i];
            ++written;
        }
        *count = written;
        return 0;
    } catch (...) {
        return -1;
    }
}
