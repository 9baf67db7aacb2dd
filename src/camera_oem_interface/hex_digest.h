// Hex text and SHA-256 digests, the primitives every check rests on: ToUpperStr, ToLowerStr, IfCharIsHex,
// HexString2Int, ConvertStringToBin, ConvertBinToString, HashCompareSec and GenerateHash, exported and declared
// with their contracts in the public header. Stateless; below everything else in the camera code.
#ifndef OTP_CAMERA_OEM_INTERFACE_HEX_DIGEST_H
#define OTP_CAMERA_OEM_INTERFACE_HEX_DIGEST_H

#include "camera_oem_interface.h"

#endif  // OTP_CAMERA_OEM_INTERFACE_HEX_DIGEST_H
