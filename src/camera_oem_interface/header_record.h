// The 64-byte header record: ReadOemOtpHeader, WriteOemOtpHeader, WriteOemOtpHeaderItems, GetEepromStatus,
// SetEepromStatus and GetOemOtpLength, exported and declared with their contracts in the public header; and the
// header's body length as the body reads take it.
#ifndef OTP_CAMERA_OEM_INTERFACE_HEADER_RECORD_H
#define OTP_CAMERA_OEM_INTERFACE_HEADER_RECORD_H

#include <cstddef>

#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"

namespace otp {

// A header length that does not fit the body work buffer is handed on as -1, which every read refuses, rather
// than truncated to 32 bits into a length that might look plausible.
inline int BodyReadLength(size_t otpLength) {
    return otpLength <= kBodyWorkSize ? static_cast<int>(otpLength) : -1;
}

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_HEADER_RECORD_H
