// Sensor name and the two field indices it selects: where the vendor-code byte and the module serial start in the
// stored body.
#include "camera_multi_compat/sensor_name.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_prefix.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/device_path.h"
#include "common/log.h"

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

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// White space of the default locale, spelled out so that a locale set by the host process changes nothing.
bool IsWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string ReadFirstWord(FILE* file) {
    std::string word;
    int c = getc(file);
    while (c != EOF && IsWhiteSpace(c))
        c = getc(file);
    while (c != EOF && !IsWhiteSpace(c)) {
        word.push_back(static_cast<char>(c));
        c = getc(file);
    }
    return word;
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
        char path[kMaxDevicePath];
        std::unique_ptr<FILE, FileCloser> file;
        if (ResolveDevicePath(devicePath, path, sizeof(path)) == 0)
            file.reset(fopen(path, "re"));
        if (!file) {
            OTP_LOGI("%s, open %s failed", __func__, devicePath);
            continue;
        }
        OTP_LOGI("%s, open %s success", __func__, devicePath);
        std::string word = ReadFirstWord(file.get());
        file.reset();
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
