// The factory side of a verified write: what the diagnostic tool or the camera service hands the library for a
// calibration body. zlib and OpenSSL are called directly; the library only offers the receiving side.
#ifndef OTPCTL_PACK_H
#define OTPCTL_PACK_H

#include <cstddef>
#include <string>
#include <vector>

namespace otpctl {

constexpr int kDefaultLevel = -1;  // zlib's default (6)

struct Packed {
    std::string otpText;      // lower-case hex of the zlib stream
    std::string checkDigest;  // 64 lower-case hex digits
    std::string fuseIdText;   // as digested: upper-cased
    size_t bodyLength = 0;
    size_t compressedLength = 0;
    int level = kDefaultLevel;
};

// Compresses `body` at `level` (-1 or 0 to 9) and makes the check digest: SHA-256 of the upper-cased fuse-ID
// text followed directly by the OTP text. An OperationError when zlib fails.
Packed Pack(const std::vector<unsigned char>& body, const std::string& fuseIdText, int level);

// Lower-case hex SHA-256 of a byte range.
std::string Sha256Hex(const void* data, size_t length);

}  // namespace otpctl

#endif  // OTPCTL_PACK_H
