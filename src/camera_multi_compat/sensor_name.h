// The sensor name of a camera position, read from its sensor node file, and the two field indices it selects
// (GetVendorCodeIdx, GetModuleSnIdx, exported and declared with their contracts in the public header).
#ifndef OTP_CAMERA_MULTI_COMPAT_SENSOR_NAME_H
#define OTP_CAMERA_MULTI_COMPAT_SENSOR_NAME_H

#include <string>

#include "camera_oem_interface.h"

namespace otp {

// Reads the first white-space-separated word of the first sensor node file of `position` that opens
// ("vexa_sensor<position>", then "sensor<position>"). An empty or blank file gives "". Returns 0, or -1 when
// neither file opens; on failure `sensorName` is left as it was. May throw std::bad_alloc.
int GetSensorName(int position, std::string& sensorName);

}  // namespace otp

#endif  // OTP_CAMERA_MULTI_COMPAT_SENSOR_NAME_H
