// The vendor code stored in a position's body and the extended name made from it: GetVendorCode and
// GetExtendName, exported and declared with their contracts in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_VENDOR_CODE_H
#define OTP_CAMERA_OEM_INTERFACE_VENDOR_CODE_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_VENDOR_CODE_H
