/*
 * Builds test OTP inputs from a plain body and a fuse-ID text, with no state kept between calls.
 * PackOtp deflates the body and passes the block to PackCompressed, which pairs its hex with the
 * digest from CheckDigest; the Sha256Hex overloads all end in Sha256 and HexText. The two
 * generators at the end depend on their arguments alone, so a failing test can be repeated
 * exactly.
 */
#include "support/packer.h"

#include <openssl/sha.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace otp_test {

Bytes Compress(const Bytes& body, int level) {
    // compressBound gives the worst-case size, so the output cannot run out of room. compress2
    // takes `length` as the capacity and overwrites it with the bytes written, hence the resize
    // afterwards.
    uLongf length = compressBound(static_cast<uLong>(body.size()));
    Bytes out(length);
    int rc = compress2(out.data(), &length, body.data(), static_cast<uLong>(body.size()), level);
    if (rc != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(length);
    return out;
}

std::string HexText(const Bytes& bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

Bytes Sha256(const void* data, size_t length) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(static_cast<const unsigned char*>(data), length, digest.data());
    return digest;
}

std::string Sha256Hex(const void* data, size_t length) {
    return HexText(Sha256(data, length));
}
std::string Sha256Hex(const std::string& text) {
    return Sha256Hex(text.data(), text.size());
}
std::string Sha256Hex(const Bytes& bytes) {
    return Sha256Hex(bytes.data(), bytes.size());
}

std::string CheckDigest(const std::string& fuseIdText, const Bytes& compressed) {
    std::string message;
    // toupper is undefined for negative values, so each char goes through unsigned char first.
    for (char c : fuseIdText)
        message.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // Always lower case, whatever case PackCompressed uses for otpText, so both spellings of a
    // block share one digest.
    message += HexText(compressed, false);
    return Sha256Hex(message);
}

PackedOtp PackCompressed(const Bytes& compressed, const std::string& fuseIdText, bool upperCase) {
    return PackedOtp{HexText(compressed, upperCase), CheckDigest(fuseIdText, compressed), compressed};
}

PackedOtp PackOtp(const Bytes& body, const std::string& fuseIdText, int level, bool upperCase) {
    return PackCompressed(Compress(body, level), fuseIdText, upperCase);
}

std::string MakeFuseIdText(unsigned int seed, size_t length, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    // Unsigned arithmetic wraps modulo 2^32 by design. Digits come from bits 16 to 19 because the
    // lowest bits of such a generator repeat quickly; seed 0 gives 'c' first.
    uint32_t state = seed * 2654435761u + 12345u;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        text.push_back(digits[(state >> 16) & 0xF]);
    }
    return text;
}

Bytes FuseIdBytes(const std::string& fuseIdText) {
    // Longer text is accepted, but characters after the fortieth are neither read nor checked.
    if (fuseIdText.size() < 40)
        throw std::runtime_error("fuse-ID text shorter than 40 characters");
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::runtime_error("not a hex digit");
    };
    Bytes bytes;
    for (size_t i = 0; i < 40; i += 2) {
        bytes.push_back(static_cast<unsigned char>((nibble(fuseIdText[i]) << 4) | nibble(fuseIdText[i + 1])));
    }
    return bytes;
}

Bytes CalibrationLikeBody(size_t size, unsigned int seed) {
    Bytes body(size);
    uint32_t noise = seed * 747796405u + 1u;
    // Stops before a lone last byte, and never runs for size 0 or 1.
    for (size_t i = 0; i + 1 < size; i += 2) {
        size_t cell = i / 2;
        // A gain surface of 17 x 13 cells per table, repeated with a slow drift, plus two bits of noise.
        uint32_t x = cell % 17, y = (cell / 17) % 13, table = cell / (17 * 13);
        // Byte offset 40 is cell 20, so x = 3, y = 1, table = 0 and the value is 1024 + 10 * 3 =
        // 1054 (0x41E) before 0 to 3 of noise is added.
        uint32_t value = 0x400 + (x * x + y * y) * 3 + table * 5;
        noise = noise * 1103515245u + 12345u;
        value += (noise >> 28) & 0x3;
        body[i] = static_cast<unsigned char>(value & 0xFF);
        body[i + 1] = static_cast<unsigned char>(value >> 8);
    }
    if (size % 2 == 1)
        body[size - 1] = static_cast<unsigned char>(seed);
    return body;
}

}  // namespace otp_test
