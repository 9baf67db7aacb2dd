// Plain body access over the record operations: ReadOemOtpInfo, WriteOemOtpInfo, EraseProvbank and FreeFunc,
// exported and declared with their contracts in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_BODY_ACCESS_H
#define OTP_CAMERA_OEM_INTERFACE_BODY_ACCESS_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_BODY_ACCESS_H
