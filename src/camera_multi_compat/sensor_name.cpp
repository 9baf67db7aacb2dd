// Sensor name and the two field indices it selects: where the vendor-code byte and the module serial start in the
// stored body.
#include "camera_multi_compat/sensor_name.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_prefix.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/device_path.h"
#include "common/log.h"
#include "common/regular_file.h"
#include "common/unique_fd.h"

namespace otp {
namespace {

struct VendorCodeIdxInfo {
    const char* sensorCode;
    int32_t idx;
};

// Tried in order; the first code found in the lower-cased sensor name wins.
constexpr std::array<VendorCodeIdxInfo, 2> VENDOR_CODE_IDX_ARRAY = {{
    {"c576", 4},
    {"c658", 4},
}};
constexpr int kDefaultVendorCodeIdx = 5;

// Only the "c576" sensors start their module serial one byte earlier.
constexpr const char* kEarlySnSensorCode = "c576";
constexpr int kEarlySnModuleSnIdx = 6;
constexpr int kDefaultModuleSnIdx = 7;

// No real sensor name comes near this; a node file is written by others and is never read further.
constexpr size_t kSensorNameBound = 4096;

// White space of the default locale, spelled out so that a locale set by the host process changes nothing.
bool IsWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first word of the node file `fd`, which must end within its first kSensorNameBound bytes: by white space
// or by the end of the file. False when it goes on past them, or when white space fills them and the file goes on.
bool ReadFirstWord(int fd, std::string& word) {
    // One byte past the bound tells whether a word that reaches the bound ends there.
    char bytes[kSensorNameBound + 1];
    const size_t count = ReadUpTo(fd, bytes, sizeof(bytes));
    size_t start = 0;
    while (start < count && IsWhiteSpace(static_cast<unsigned char>(bytes[start])))
        ++start;
    size_t end = start;
    while (end < count && !IsWhiteSpace(static_cast<unsigned char>(bytes[end])))
        ++end;
    if (end > kSensorNameBound)
        return false;
    word.assign(bytes + start, end - start);
    return true;
}

// Opens the node file `devicePath` when it is a regular file; -1 otherwise.
int OpenSensorNode(const char* devicePath) {
    char path[kMaxDevicePath];
    if (ResolveDevicePath(devicePath, path, sizeof(path)) != 0)
        return -1;
    return OpenRegularFile(path);
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

int GetSensorName(int position, std::string& sensorName) {
    for (const SensorPrefixInfo& row : SENSOR_PREFIX_ARRAY) {
        char devicePath[kSensorNodePathSize] = {};
        if (snprintf_s(devicePath, sizeof(devicePath), sizeof(devicePath) - 1, "%s%s%d", kSensorNodeDir, row.prefix,
                       position) < 0) {
            continue;
        }
        // Held, not closed by hand: storing the word may throw.
        UniqueFd fd(OpenSensorNode(devicePath));
        if (!fd.valid()) {
            OTP_LOGI("%s, open %s failed", __func__, devicePath);
            continue;
        }
        OTP_LOGI("%s, open %s success", __func__, devicePath);
        std::string word;
        bool ended = ReadFirstWord(fd.get(), word);
        fd.Close();
        if (!ended) {
            OTP_LOGE("%s, sensorName of position %d does not end within %zu bytes", __func__, position,
                     kSensorNameBound);
            return -1;
        }
        OTP_LOGI("%s, sensorName is %s", __func__, word.c_str());
        sensorName.swap(word);
        return 0;
    }
    return -1;
}

}  // namespace otp

extern "C" int GetVendorCodeIdx(int position) {
    try {
        std::string sensorName;
        if (otp::GetSensorName(position, sensorName) != 0)
            return -1;
        const std::string lowered = otp::ToLowerAscii(sensorName);
        for (const otp::VendorCodeIdxInfo& row : otp::VENDOR_CODE_IDX_ARRAY) {
            if (lowered.find(row.sensorCode) != std::string::npos) {
                OTP_LOGI("%s, %s matched!", __func__, row.sensorCode);
                return row.idx;
            }
        }
        OTP_LOGI("%s, no matched! use default", __func__);
        return otp::kDefaultVendorCodeIdx;
    } catch (...) {
        return -1;
    }
}

extern "C" int GetModuleSnIdx(int position) {
    try {
        std::string sensorName;
        if (otp::GetSensorName(position, sensorName) != 0)
            return -1;
        if (otp::ToLowerAscii(sensorName).find(otp::kEarlySnSensorCode) != std::string::npos) {
            OTP_LOGI("%s, %s matched!", __func__, otp::kEarlySnSensorCode);
            return otp::kEarlySnModuleSnIdx;
        }
        OTP_LOGI("%s, no matched! use default", __func__);
        return otp::kDefaultModuleSnIdx;
    } catch (...) {
        return -1;
    }
}
