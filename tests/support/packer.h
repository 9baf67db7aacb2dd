// Factory-side packer: makes what the diagnostic tool or the camera hardware service hands over for storage,
// with zlib and OpenSSL called directly (never the library), so tests check the library against an independent
// producer.
//
//   otp_test::PackedOtp p = otp_test::PackOtp(body, fuseIdText);
//   WriteOemOtpInfoFromDiag(0, p.otpText.c_str(), p.checkHash.c_str());
//
// The OTP text is the hex of zlib `compress2(body, level)`; the check digest is the lower-case hex SHA-256 of the
// upper-cased fuse-ID text immediately followed by the lower-case hex of the compressed bytes.
#ifndef OTP_TESTS_PACKER_H
#define OTP_TESTS_PACKER_H

#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace otp_test {

using Bytes = std::vector<unsigned char>;

struct PackedOtp {
    std::string otpText;    // hex of the compressed block
    std::string checkHash;  // 64 lower-case hex characters
    Bytes compressed;       // the compressed block itself
};

// Compresses `body` at `level` (Z_DEFAULT_COMPRESSION or 0 to 9) and packs it for `fuseIdText`.
PackedOtp PackOtp(const Bytes& body, const std::string& fuseIdText, int level = Z_DEFAULT_COMPRESSION,
                  bool upperCase = false);
// Packs an arbitrary block (a damaged or truncated stream, say) as if it were a compressed body.
PackedOtp PackCompressed(const Bytes& compressed, const std::string& fuseIdText, bool upperCase = false);

// The check digest of `compressed` for `fuseIdText` (upper-cased first), lower-case hex.
std::string CheckDigest(const std::string& fuseIdText, const Bytes& compressed);

// zlib compress2 of `body`; throws std::runtime_error when zlib fails.
Bytes Compress(const Bytes& body, int level = Z_DEFAULT_COMPRESSION);
// Two hex characters per byte, high nibble first.
std::string HexText(const Bytes& bytes, bool upperCase = false);
// Raw and lower-case hex SHA-256.
Bytes Sha256(const void* data, size_t length);
std::string Sha256Hex(const void* data, size_t length);
std::string Sha256Hex(const std::string& text);
std::string Sha256Hex(const Bytes& bytes);

// A fuse-ID text of `length` characters: hex digits derived from `seed` (lower case unless `upperCase`), so two
// seeds give two different sensors. The first 40 characters are what identifies the sensor.
std::string MakeFuseIdText(unsigned int seed, size_t length = 40, bool upperCase = false);
// The 20 raw bytes a header keeps for `fuseIdText` (its first 40 hex characters); throws on bad text.
Bytes FuseIdBytes(const std::string& fuseIdText);

// `size` bytes that look like a calibration block: little-endian 16-bit gain and shading tables that vary
// smoothly, with some noise; they compress to roughly half their size, as real OTP data does.
Bytes CalibrationLikeBody(size_t size, unsigned int seed = 1);

}  // namespace otp_test

#endif  // OTP_TESTS_PACKER_H
