// Sensor node files: one file per fitted image sensor in the camera folder, named by a prefix and the camera
// position in decimal. Two naming schemes exist; the table gives them in the order in which they are tried.
#ifndef OTP_CAMERA_MULTI_COMPAT_SENSOR_PREFIX_H
#define OTP_CAMERA_MULTI_COMPAT_SENSOR_PREFIX_H

#include <array>
#include <cstddef>

namespace otp {

struct SensorPrefixInfo {
    const char* prefix;
    size_t len;
};

constexpr std::array<SensorPrefixInfo, 2> SENSOR_PREFIX_ARRAY = {{
    {"vexa_sensor", 11},
    {"sensor", 6},
}};

// Device folder that holds the sensor node files (and the fuse-ID files).
constexpr const char* kSensorNodeDir = "/data/vendor/camera/";

}  // namespace otp

#endif  // OTP_CAMERA_MULTI_COMPAT_SENSOR_PREFIX_H
