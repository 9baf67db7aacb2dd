// The stored body length as the record reads take it.
#ifndef OTP_CAMERA_OEM_INTERFACE_BODY_READ_LENGTH_H
#define OTP_CAMERA_OEM_INTERFACE_BODY_READ_LENGTH_H

#include <cstddef>

#include "camera_oem_interface/otp_constants.h"

namespace otp {

// A header length that does not fit the body work buffer is handed on as -1, which every read refuses, rather
// than truncated to 32 bits into a length that might look plausible.
inline int BodyReadLength(size_t otpLength) {
    return otpLength <= kBodyWorkSize ? static_cast<int>(otpLength) : -1;
}

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_BODY_READ_LENGTH_H
