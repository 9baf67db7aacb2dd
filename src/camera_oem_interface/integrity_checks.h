// The integrity checks of a stored copy and of data handed over for storage: CheckFuseIdIsSame, CheckOemOtpOnly,
// CheckOemOtpInfo, CheckOemOtpInfoByName, CheckOemOtpInfoByHash, CheckConcatString and VerifyOtp, exported and
// declared with their contracts in the public header. They only read.
#ifndef OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H
#define OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H

#include "camera_oem_interface.h"

namespace otp {

// CheckOemOtpInfo that also hands back the header it found valid, so that a caller which reads the copy again can
// tell whether what it read then still belongs to the copy that was checked.
int CheckStoredCopy(unsigned int position, OtpHeader& checked);
// True when two headers describe the same body: digest, length and fuse ID agree.
bool SameStoredBody(const OtpHeader& a, const OtpHeader& b);

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_INTEGRITY_CHECKS_H
