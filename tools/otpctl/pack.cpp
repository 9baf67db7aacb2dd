/*
 * Compresses a body with zlib, writes the stream as hex and hashes that hex behind the fuse-ID
 * text, so the digest covers the characters handed over and not the raw bytes.
 */
#include "pack.h"

#include <openssl/sha.h>
#include <zlib.h>

#include <cctype>

#include "errors.h"
#include "output.h"

namespace otpctl {

std::string Sha256Hex(const void* data, size_t length) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<const unsigned char*>(data), length, digest);
    return HexOf(digest, sizeof(digest));
}

Packed Pack(const std::vector<unsigned char>& body, const std::string& fuseIdText, int level) {
    std::vector<unsigned char> compressed(compressBound(static_cast<uLong>(body.size())));
    // On entry this is the room in the buffer, on return the stream's real length. compressBound
    // makes the room large enough for the whole body, and the unused tail stays out of the hex.
    uLongf compressedLength = static_cast<uLongf>(compressed.size());
    if (compress2(compressed.data(), &compressedLength, body.data(), static_cast<uLong>(body.size()), level) != Z_OK)
        throw OperationError("zlib could not compress the body");

    Packed packed;
    packed.bodyLength = body.size();
    packed.compressedLength = compressedLength;
    packed.level = level;
    packed.otpText = HexOf(compressed.data(), compressedLength);
    packed.fuseIdText = fuseIdText;
    for (char& c : packed.fuseIdText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Letter case and order both change the hash: fuse text "ab12" with OTP text "789c" is hashed
    // as "AB12789c".
    std::string digested = packed.fuseIdText + packed.otpText;
    packed.checkDigest = Sha256Hex(digested.data(), digested.size());
    return packed;
}

}  // namespace otpctl
