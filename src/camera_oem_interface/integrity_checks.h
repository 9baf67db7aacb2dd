// The integrity checks of a stored copy and of data handed over for storage: CheckFuseIdIsSame, CheckOemOtpOnly,
// CheckOemOtpInfo, CheckOemOtpInfoByName, CheckOemOtpInfoByHash, CheckConcatString and VerifyOtp, exported and
// declared with their contracts in the public header. They only read.
#ifndef OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H
#define OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H
