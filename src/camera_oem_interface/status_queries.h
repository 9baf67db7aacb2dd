// Support and status queries: IsCameraOemOtpSupport, IsOemOtpSupport, GetCameraOemOtpStatus, GetOemOtpStatus
// and GetOemOtpStatusByPosition, exported and declared with their contracts (and OtpStatus) in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_STATUS_QUERIES_H
#define OTP_CAMERA_OEM_INTERFACE_STATUS_QUERIES_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_STATUS_QUERIES_H
