// The vendor table and the extended name made from a vendor code: GetVendorInfo and GetExtendNameByCode,
// exported and declared with their contracts in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_VENDOR_TABLE_H
#define OTP_CAMERA_OEM_INTERFACE_VENDOR_TABLE_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_VENDOR_TABLE_H
