// The tool's view of the camera library: small C++ wrappers over its exported functions, returning values
// instead of filling buffers. Nothing here decides what a stored copy means; the library does.
#ifndef OTPCTL_OTP_ACCESS_H
#define OTPCTL_OTP_ACCESS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_oem_interface.h"

namespace otpctl {

// What the library accepts (a body of 1 to OTP_BODY_MAX_LENGTH bytes, OTP text of at most OTP_TEXT_MAX_LENGTH
// characters, ...) and the status codes of a stored copy are those of camera_oem_interface.h.

const CameraInfoTbl& PositionRow(unsigned int position);
std::string PositionName(unsigned int position);
// Largest body the position can hold.
size_t MaxBodyLength(unsigned int position);

// The header record as the library decodes it, plus the two bytes it keeps apart (status and process).
struct HeaderView {
    unsigned int position = 0;
    unsigned int version = 0;
    size_t length = 0;
    std::array<uint8_t, 32> digest{};
    std::array<uint8_t, 20> fuseId{};
    std::optional<int> statusByte;  // absent when the library could not read it
    char processName = '\0';        // '2' camera hardware service, '3' diagnostic tool
};
std::optional<HeaderView> ReadHeader(unsigned int position);
// Which caller stored the body, from the header's process name: "diag", "hidl" or "unknown".
std::string StoredByKey(char processName);
std::string StoredByText(char processName);

// The meaning of an OtpStatus code.
std::string StatusMeaning(int status);

struct PositionStatus {
    bool queried = false;  // false when the library refused the query
    bool supported = false;
    std::optional<int> status;  // only for supported positions
    std::optional<size_t> length;
    char processName = '\0';
};
PositionStatus QueryStatus(unsigned int position);

// The sensor's fuse-ID text as the library reads it (upper-cased), or nothing when there is no fuse-id file.
std::optional<std::string> SensorFuseId(unsigned int position);

// The stored body, read back through the header's length.
std::optional<std::vector<unsigned char>> ReadBody(unsigned int position);

enum class WriteSource { kDiag, kHidl };
int WriteVerified(unsigned int position, const std::string& otpText, const std::string& checkDigest,
                  WriteSource source);

struct Identity {
    std::optional<int> vendorCodeIndex;
    std::optional<int> moduleSnIndex;
    std::optional<int> vendorCode;
    std::string vendorName;     // empty when the code has no name
    std::string extendedName;   // empty when it cannot be made
    std::string rewrittenName;  // the sensor name with the stored vendor digit; empty when it cannot be made
    std::string moduleSn;       // 60 hex digits; empty when it cannot be read
};
Identity ReadIdentity(unsigned int position, const std::string& sensorName);

// The version text the library reports for its bounds-checked functions.
std::string LibraryVersion();

// Positions announced by the sensor nodes, in the order the library finds them; nothing when it cannot look.
std::optional<std::vector<int>> AnnouncedPositions();

}  // namespace otpctl

#endif  // OTPCTL_OTP_ACCESS_H
