// The constant table of the seven camera positions. The lookups that callers use (GetInfoTblByName,
// GetInfoTblByPosition, GetInfoTbl, GetCameraPositionByName) are declared in camera_oem_interface.h.
#ifndef OTP_CAMERA_OEM_INTERFACE_POSITION_TABLE_H
#define OTP_CAMERA_OEM_INTERFACE_POSITION_TABLE_H

#include <array>

#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"

namespace otp {

// One row per position, in position order; row i has position i. Read-only: lookups hand out pointers into it.
extern const std::array<CameraInfoTbl, OTP_POSITION_COUNT> CAMERA_INFO_ARRAY;

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_POSITION_TABLE_H
