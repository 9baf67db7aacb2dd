// Sizes, record types and offsets of the OTP store, in one place; the limits a caller holds to are in the public
// header and the values here that follow from them are derived from them. Each area of the library keeps its own
// block; new blocks go at the end.
#ifndef OTP_CAMERA_OEM_INTERFACE_OTP_CONSTANTS_H
#define OTP_CAMERA_OEM_INTERFACE_OTP_CONSTANTS_H

#include <cstddef>
#include <cstdint>

#include "camera_oem_interface.h"

namespace otp {

// ---- Camera positions and provbank records ----------------------------------------------------------------

// The header record of every position: OTP_HEADER_RECORD_SIZE bytes in reused area 204, sub-type 0x10 + position.
constexpr int kReusedAreaId = 204;
constexpr uint32_t kHeaderSubTypeBase = 0x10;

// Body records: chunk 0 in type 0x154 + position, and for position 0 only chunk 1 in type 0x15B.
constexpr uint32_t kBodyTypeBase = 0x154;
constexpr uint32_t kSecondBodyTypeOfPosition0 = 0x15B;
// The partition holds record types 2 to 353; 354 in a row marks "this position has no second body record".
constexpr uint32_t kMinBodyRecordType = 2;
constexpr uint32_t kMaxBodyRecordType = 353;
constexpr uint32_t kNoBodyRecordType = 354;

// A body is split into at most two chunks of at most OTP_BODY_CHUNK_SIZE bytes each.
constexpr int kOtpBodyMaxChunks = OTP_BODY_MAX_LENGTH / OTP_BODY_CHUNK_SIZE;
constexpr int kOtpMinBodyLength = 1;
static_assert(kOtpBodyMaxChunks * OTP_BODY_CHUNK_SIZE == OTP_BODY_MAX_LENGTH, "a body is whole chunks");

constexpr bool IsValidBodyRecordType(uint32_t type) {
    return type >= kMinBodyRecordType && type <= kMaxBodyRecordType;
}

constexpr bool IsValidBodyLength(int length) {
    return length >= kOtpMinBodyLength && length <= OTP_BODY_MAX_LENGTH;
}

// ---- OTP pipeline: digests, fuse-ID texts, header record layout, per-call work buffers ---------------------

// Digests travel as raw SHA-256 bytes in the header record and as OTP_DIGEST_TEXT_LENGTH hex characters
// everywhere else; digest texts of 65 characters (a terminator counted in) are accepted too.
constexpr size_t kDigestSize = OTP_DIGEST_TEXT_LENGTH / 2;
constexpr size_t kDigestTextLengthMax = OTP_DIGEST_TEXT_LENGTH + 1;

// Fuse-ID text: at most OTP_FUSE_ID_TEXT_MAX characters of the fuse-ID file, kept in a cleared buffer one longer.
// Its first OTP_FUSE_ID_DIGITS characters are the sensor's fuse ID in hex; the header keeps those bytes and a
// zero byte.
constexpr size_t kFuseIdTextBufferSize = OTP_FUSE_ID_TEXT_MAX + 1;
constexpr size_t kFuseIdBytes = OTP_FUSE_ID_DIGITS / 2;
// Bytes of the fuse-ID file read at most (one less than the buffer, which keeps a terminator).
constexpr size_t kCameraInfoBufferSize = 100;

// 64-byte header record: offsets of its fields.
constexpr size_t kHeaderRecordBufferSize = OTP_HEADER_RECORD_SIZE + 1;  // the record and a spare zero byte
constexpr size_t kHeaderPositionOffset = 0;
constexpr size_t kHeaderFlagOffset = 1;
constexpr size_t kHeaderHashOffset = 2;
constexpr size_t kHeaderFuseIdOffset = 34;
constexpr size_t kHeaderStatusOffset = 54;
constexpr size_t kHeaderLengthOffset = 55;
constexpr size_t kHeaderLengthSize = 4;
constexpr size_t kHeaderProcessOffset = 59;
constexpr size_t kHeaderVersionOffset = 60;
// Version 0 and 1 headers keep the length as hex text of at most 4 digits; later versions as 32-bit binary.
constexpr unsigned int kHeaderTextLengthVersionMax = 1;
constexpr unsigned int kHeaderVersionCurrent = 2;
constexpr unsigned char kHeaderOtpFlag = 1;
constexpr int kStatusUnknown = 0xFF;

// Per-call heap work buffers. The compressed block of an OTP text is at most 131072 bytes (OTP_TEXT_MAX_LENGTH
// characters); the decompressed body gets 262144 bytes; the check digest is taken over a fuse-ID text of up to
// OTP_FUSE_ID_TEXT_MAX characters and the hex text of the compressed block.
constexpr size_t kCompressedWorkSize = OTP_TEXT_MAX_LENGTH / 2;
constexpr size_t kBodyWorkSize = 262144;
constexpr size_t kHexWorkSize = OTP_TEXT_MAX_LENGTH;
constexpr size_t kConcatWorkSize = kHexWorkSize + OTP_FUSE_ID_TEXT_MAX;

// ---- Module identity: sensor nodes, vendor code, extended name, module serial -----------------------------

// GetCameraInfoList: the caller's arrays hold one entry per camera position, each name buffer 20 bytes.
constexpr size_t kCameraInfoListEntries = OTP_POSITION_COUNT;
constexpr size_t kCameraInfoNameSize = 20;

// Device path of a sensor node file: the folder, the longer prefix and an int in decimal fit with room to spare.
constexpr size_t kSensorNodePathSize = 64;

// One hexadecimal digit carries the vendor code in a sensor name, so codes from 16 up cannot be written.
constexpr int kVendorCodeLimit = 16;

// GetVendorCode reads the whole stored body into a heap buffer of this size.
constexpr size_t kVendorBodyBufferSize = 0x40000;

// GetExtendNameByCode: the working copies of the vendor name and of the caller's name, and the output size
// GetExtendName passes on.
constexpr size_t kExtendNameCopySize = 20;
constexpr size_t kExtendNameOutSize = 30;

// Module serial: 30 raw bytes at the module-serial index (6 or 7), read through a 40-byte buffer and handed out
// as 60 hexadecimal characters without a terminator.
constexpr size_t kModuleSnReadBufferSize = 40;
constexpr size_t kModuleSnLength = 30;
constexpr size_t kModuleSnTextLength = 60;

// ---- Support flag and use-case event ----------------------------------------------------------------------

// Bytes 60 and 61 of a fuse-ID file: "_Y" when the position keeps a provbank copy.
constexpr size_t kSupportFlagOffset = 60;
constexpr size_t kSupportFlagLength = 2;
constexpr size_t kSupportFlagBufferSize = kSupportFlagLength + 1;
constexpr const char* kSupportFlagYes = "_Y";

// The use-case event and the library that takes it; the use case sits above the 16 bits of the status code.
constexpr const char* kEventLibraryName = "libbeaconix.so";
constexpr uint32_t kOtpUsecaseEventId = 918009004;
constexpr uint32_t kUsecaseResultFactor = 65536;

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_OTP_CONSTANTS_H
