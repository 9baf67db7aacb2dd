// Hex text and SHA-256 digests: the primitives every integrity check rests on. Stateless; nothing allocated.

// The one-shot SHA256() of libcrypto 3 fetches the algorithm on every call: it allocates, and the first call of a
// process sets libcrypto up, which under memory shortage can leave it with a lock it then takes as NULL. The
// context functions below compute the digest in a caller's structure without fetching, allocating or locking;
// libcrypto 3 marks them deprecated, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

namespace {

constexpr signed char kNotHex = -1;

constexpr std::array<signed char, 256> MakeNibbleTable() {
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<signed char>(c - 'A' + 10);
    return table;
}
constexpr std::array<signed char, 256> kNibble = MakeNibbleTable();

// Two lower-case hex characters per byte value, high nibble first.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairTable() {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = {digits[b >> 4], digits[b & 0xF]};
    return table;
}
constexpr std::array<std::array<char, 2>, 256> kHexPair = MakeHexPairTable();

// The per-character step of the text-to-bytes conversion: the nibble value of `c`, or -1 after logging it.
int ConvertCharToBin(char c) {
    int value = kNibble[static_cast<unsigned char>(c)];
    if (value < 0)
        OTP_LOGE("%s: bad charVal %c\n", "ConvertCharToBin", c);
    return value;
}

// SHA-256 of `length` bytes at `data` into `digest`; false when libcrypto reports a failure, and `digest` is then
// not to be used.
bool ComputeSha256(const void* data, size_t length, unsigned char (&digest)[otp::kDigestSize]) {
    SHA256_CTX context;
    return SHA256_Init(&context) == 1 && SHA256_Update(&context, data, length) == 1 &&
           SHA256_Final(digest, &context) == 1;
}

}  // namespace

extern "C" int GenerateHash(const unsigned char* data, int length, unsigned char* digest) {
    if (data == nullptr || digest == nullptr || length < 0)
        return -1;
    unsigned char local[otp::kDigestSize];
    if (!ComputeSha256(data, static_cast<size_t>(length), local)) {
        OTP_LOGE("%s, SHA256 failed", "GenerateHash");
        return -1;
    }
    if (memcpy_s(digest, otp::kDigestSize, local, otp::kDigestSize) != EOK) {
        OTP_LOGE("%s, memcpy_s failed, %d", "GenerateHash", __LINE__);
        return -1;
    }
    return 0;
}

void ToUpperStr(char* text, int length) {
    if (text == nullptr)
        return;
    for (int i = 0; i < length && text[i] != '\0'; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
}

void ToLowerStr(char* text, int length) {
    if (text == nullptr)
        return;
    for (int i = 0; i < length && text[i] != '\0'; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
}

bool IfCharIsHex(char c) {
    return kNibble[static_cast<unsigned char>(c)] != kNotHex;
}

void HexString2Int(const char* text, int length, int* result) {
    if (text == nullptr || result == nullptr)
        return;
    uint32_t value = 0;  // unsigned, so that digits beyond the eighth shift the earlier ones out without overflow
    for (int i = 0; i < length && IfCharIsHex(text[i]); ++i) {
        value = (value << 4) | static_cast<uint32_t>(kNibble[static_cast<unsigned char>(text[i])]);
    }
    *result = static_cast<int>(value);
}

int ConvertStringToBin(const char* str, unsigned int strLen, unsigned char* num, unsigned int numLen) {
    if (str == nullptr || num == nullptr || numLen == 0 || strLen < 2ULL * numLen) {
        OTP_LOGE("%s: parameter invalid, numLen %u, strLen %u\n", "ConvertStringToBin", numLen, strLen);
        return -1;
    }
    for (unsigned int i = 0; i < numLen; ++i) {
        // The low character is read only once the high one proved to be a digit: a terminator in the high place
        // ends the conversion before anything past it is touched.
        int high = ConvertCharToBin(str[2 * static_cast<size_t>(i)]);
        if (high < 0)
            return -1;
        int low = ConvertCharToBin(str[2 * static_cast<size_t>(i) + 1]);
        if (low < 0)
            return -1;
        num[i] = static_cast<unsigned char>((high << 4) | low);
    }
    return 0;
}

int ConvertBinToString(const unsigned char* bin, unsigned int binLen, char* str, unsigned int strLen) {
    if (strLen < 2ULL * binLen || binLen == 0 || bin == nullptr || str == nullptr) {
        OTP_LOGE("%s: parameter invalid, binLen %u, strLen %u\n", "ConvertBinToString", binLen, strLen);
        return -1;
    }
    for (unsigned int i = 0; i < binLen; ++i) {
        const std::array<char, 2>& pair = kHexPair[bin[i]];
        str[2 * static_cast<size_t>(i)] = pair[0];
        str[2 * static_cast<size_t>(i) + 1] = pair[1];
    }
    return 0;
}

int HashCompareSec(char* data, unsigned int dataLength, const char* digestText, unsigned int digestTextLength) {
    if (data == nullptr || digestText == nullptr) {
        OTP_LOGE("%s: parameters invalid.\n", "HashCompareSec");
        return -1;
    }
    if (digestTextLength != OTP_DIGEST_TEXT_LENGTH && digestTextLength != otp::kDigestTextLengthMax) {
        OTP_LOGE("%s: Parameter Length:%u ERROR.\n", "HashCompareSec", digestTextLength);
        return -1;
    }
    unsigned char computed[otp::kDigestSize];
    if (!ComputeSha256(data, dataLength, computed)) {
        OTP_LOGE("%s: SHA256 failed.\n", "HashCompareSec");
        return -1;
    }
    unsigned char expected[otp::kDigestSize];
    if (ConvertStringToBin(digestText, OTP_DIGEST_TEXT_LENGTH, expected, otp::kDigestSize) != 0) {
        OTP_LOGE("%s: Convert Str To Bin ERROR.\n", "HashCompareSec");
        return -1;
    }
    // All 32 bytes are always compared, so the time taken says nothing about where a mismatch is.
    if (CRYPTO_memcmp(computed, expected, otp::kDigestSize) != 0) {
        OTP_LOGE("%s: Hash Compare ERROR.\n", "HashCompareSec");
        return -1;
    }
    OTP_LOGD("%s: Hash Compare OK.\n", "HashCompareSec");
    return 0;
}
