// Vendor-name rewriting: HandleVendorName, exported and declared with its contract in the public header.
#ifndef OTP_CAMERA_MULTI_COMPAT_VENDOR_NAME_H
#define OTP_CAMERA_MULTI_COMPAT_VENDOR_NAME_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_MULTI_COMPAT_VENDOR_NAME_H
