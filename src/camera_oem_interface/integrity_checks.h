// What the integrity checks offer the units above them besides their exported functions (declared with their
// contracts in the public header): the full check of a stored copy that hands back the header it passed.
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
