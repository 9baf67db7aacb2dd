// The sensor's fuse ID from the fuse-ID file of a position: GetCameraInfo, GetCameraFuseId,
// GetCameraFuseIdByPosition and ReadFuseIdTag, exported and declared with their contracts in the public header.
#ifndef OTP_CAMERA_OEM_INTERFACE_FUSE_ID_H
#define OTP_CAMERA_OEM_INTERFACE_FUSE_ID_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_FUSE_ID_H
