// The five record operations, the only code that touches the partition: WriteOemOtpHeaderFunc,
// ReadOemOtpHeaderFunc, WriteOemOtpInfoFunc, ReadOemOtpInfoFunc and EraseOemOtpInfoFunc, exported and declared with
// their contracts in the public header. Each holds the partition lock around its provbank calls only.
#ifndef OTP_CAMERA_OEM_INTERFACE_RECORD_ACCESS_H
#define OTP_CAMERA_OEM_INTERFACE_RECORD_ACCESS_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_RECORD_ACCESS_H
