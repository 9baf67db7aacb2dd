// The verified write (WriteOemOtpInfoFromDiag, WriteOemOtpInfoFromHidl) and the decompression of OTP text that
// the comparison shares with it (UncompressOtp), exported and declared with their contracts in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_VERIFIED_WRITE_H
#define OTP_CAMERA_OEM_INTERFACE_VERIFIED_WRITE_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_VERIFIED_WRITE_H
