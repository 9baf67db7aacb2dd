// Device paths. On the host every absolute device path is resolved under the simulated device root named by
// OTP_DEVICE_ROOT (when set and non-empty); on the phone, and with OTP_HOST_SIMULATION off, paths stand as they are.
#ifndef OTP_COMMON_DEVICE_PATH_H
#define OTP_COMMON_DEVICE_PATH_H

#include <cstddef>

namespace otp {

constexpr size_t kMaxDevicePath = 4096;

// Writes the resolved form of the absolute path `devicePath` into `out` (capacity `outSize`, terminated).
// Returns 0, or -1 when an argument is NULL or the result does not fit; on failure `out` holds "" if it has room.
int ResolveDevicePath(const char* devicePath, char* out, size_t outSize);

}  // namespace otp

#endif  // OTP_COMMON_DEVICE_PATH_H
