// Sizes fixed by the module identity functions (sensor nodes, vendor code, extended name, module serial).
#ifndef OTP_CAMERA_MULTI_COMPAT_IDENTITY_CONSTANTS_H
#define OTP_CAMERA_MULTI_COMPAT_IDENTITY_CONSTANTS_H

#include <cstddef>

namespace otp {

// GetCameraInfoList: the caller's arrays hold one entry per camera position, each name buffer 20 bytes.
constexpr size_t kCameraInfoListEntries = 7;
constexpr size_t kCameraInfoNameSize = 20;

// Device path of a sensor node file: the folder, the longer prefix and an int in decimal fit with room to spare.
constexpr size_t kSensorNodePathSize = 64;

// One hexadecimal digit carries the vendor code in a sensor name, so codes from 16 up cannot be written.
constexpr int kVendorCodeLimit = 16;

// GetVendorCode reads the whole stored body into a heap buffer of this size.
constexpr size_t kVendorBodyBufferSize = 0x40000;

// GetExtendNameByCode: the working copies of the vendor name and of the caller's name, and the output size
// GetExtendName passes on.
constexpr size_t kExtendNameCopySize = 20;
constexpr size_t kExtendNameOutSize = 30;

// Module serial: 30 raw bytes at the module-serial index (6 or 7), read through a 40-byte buffer and handed out
// as 60 hexadecimal characters without a terminator.
constexpr size_t kModuleSnReadBufferSize = 40;
constexpr size_t kModuleSnLength = 30;
constexpr size_t kModuleSnTextLength = 60;

}  // namespace otp

#endif  // OTP_CAMERA_MULTI_COMPAT_IDENTITY_CONSTANTS_H
