// The simulated device and the records the library keeps on it, as seen from outside the library: otpctl's
// simulated device, the tests, the fuzz harnesses and the benchmarks read and write it through these names.
// Everything here is stated from the public header and the library's documented behaviour, never taken from its
// internals, so a test that uses it stays an independent check of the library.
#ifndef OTP_DEVICE_LAYOUT_H
#define OTP_DEVICE_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "camera_oem_interface.h"

namespace otp_layout {

// ---- Folders and files under the device root ----------------------------------------------------------------

// Fuse-ID files and sensor node files.
constexpr const char* kCameraFolder = "/data/vendor/camera";
// The provbank stand-in's records: body_<type> and reused_<area>_<sub-type>, decimal numbers.
constexpr const char* kProvbankFolder = "/data/vendor/provbank";
// Events sent through the event stand-in, one JSON object a line.
constexpr const char* kEventLog = "/data/log/beaconix/events.jsonl";

// The position names and the fuse-ID file of each position (in the camera folder), positions 0 to 6.
constexpr std::array<const char*, OTP_POSITION_COUNT> kPositionNames = {
    "CAMERA_M", "CAMERA_S", "CAMERA_M1", "CAMERA_S1", "CAMERA_M2", "CAMERA_S2", "CAMERA_M3"};
constexpr std::array<const char*, OTP_POSITION_COUNT> kFuseIdFileNames = {
    "backcamerafuseid",      "frontcamerafuseid",      "backsubcamerafuseid",  "frontsubcamerafuseid",
    "backthirdcamerafuseid", "frontthirdcamerafuseid", "backforthcamerafuseid"};

// A fuse-ID file: the fuse-ID text in a field of OTP_FUSE_ID_TEXT_MAX bytes (NUL-padded), then the support flag.
constexpr size_t kFuseIdFieldSize = OTP_FUSE_ID_TEXT_MAX;
constexpr const char* kSupportedFlag = "_Y";
constexpr const char* kUnsupportedFlag = "_N";

// Sensor node files: <prefix><position> in the camera folder, the prefixes in the order the library tries them.
// The library looks at a node's first kSensorNodeReadBound bytes; a name that does not end within them is none.
constexpr std::array<const char*, 2> kSensorNodePrefixes = {"vexa_sensor", "sensor"};
constexpr size_t kSensorNodeReadBound = 4096;

// White space around a sensor name: the six characters of the "C" locale, whatever the process's locale.
constexpr bool IsNodeSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first word of a sensor node's bytes: [start, end) of `bytes`, after the white space that leads it. Empty
// (start == end) when the bytes hold only white space.
struct NodeWord {
    size_t start;
    size_t end;
};
inline NodeWord FirstNodeWord(const char* bytes, size_t count) {
    size_t start = 0;
    while (start < count && IsNodeSpace(bytes[start]))
        ++start;
    size_t end = start;
    while (end < count && !IsNodeSpace(bytes[end]))
        ++end;
    return {start, end};
}

// ---- Provbank records ---------------------------------------------------------------------------------------

// The header record of a position: OTP_HEADER_RECORD_SIZE bytes in reused area 204, sub-type 0x10 + position.
constexpr int kReusedArea = 204;
constexpr int kHeaderSubTypeBase = 0x10;
constexpr size_t kHeaderRecordSize = OTP_HEADER_RECORD_SIZE;

// Its bytes: [0] position digit, [1] '1', [2..33] SHA-256 of the body, [34..53] fuse ID, [54] status byte,
// [55..58] body length (32-bit little-endian from version 2), [59] writer ('2' camera service, '3' diagnostic
// tool), [60] version, the rest zero.
constexpr size_t kHeaderHashOffset = 2;
constexpr size_t kHeaderFuseIdOffset = 34;
constexpr size_t kHeaderStatusOffset = 54;
constexpr size_t kHeaderLengthOffset = 55;
constexpr size_t kHeaderProcessOffset = 59;
constexpr size_t kHeaderVersionOffset = 60;

// A body in chunks of OTP_BODY_CHUNK_SIZE bytes: chunk 0 in record type 0x154 + position, and for position 0 only
// chunk 1 in type 0x15B. The partition holds record types 2 to 353; a row's 354 marks "no second record".
constexpr size_t kChunk = OTP_BODY_CHUNK_SIZE;
constexpr int kBodyTypeBase = 0x154;
constexpr int kSecondBodyType = 0x15B;
constexpr uint32_t kMinRecordType = 2;
constexpr uint32_t kMaxRecordType = 353;
constexpr int kNoSecondBodyType = 354;

constexpr int HeaderSubType(unsigned int position) {
    return kHeaderSubTypeBase + static_cast<int>(position);
}
// The record type of body chunk `chunk` (0 or 1) of `position`.
constexpr int BodyType(unsigned int position, int chunk) {
    return chunk == 0 ? kBodyTypeBase + static_cast<int>(position)
                      : (position == 0 ? kSecondBodyType : kNoSecondBodyType);
}

// ---- Identity outputs ---------------------------------------------------------------------------------------

// The output of GetExtendName holds this many bytes; GetModuleSnFromProvbank writes this many hex characters
// and no terminator.
constexpr size_t kExtendedNameSize = 30;
constexpr size_t kModuleSnTextLength = 60;

}  // namespace otp_layout

#endif  // OTP_DEVICE_LAYOUT_H
