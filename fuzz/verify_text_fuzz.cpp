// The text path of the verified write: UncompressOtp, VerifyOtp, ConvertStringToBin and HashCompareSec on random
// text and lengths. Every buffer is a heap block of exactly the length passed with it, and every result is
// compared with what zlib, OpenSSL and a plain hex decoder say it must be. Text that VerifyOtp accepts also goes
// through the verified write, whose stored copy must then check out (FUZZ_VERBOSE=1 prints each write).
//
// Input: byte 0 is the mode (bits 0-1 the function; bit 2 hex-encode the payload, bit 3 in upper case; bits 4 to 7
// all set: a payload repeated past the work buffers' sizes; bit 6 a correct digest), bytes 1-2 and 3 two
// length parameters, then for VerifyOtp the fuse-ID text and the check digest (each a length byte and bytes),
// the case pattern and the position of the write, then the payload.
#include <openssl/sha.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "device_root.h"
#include "fuzz_support.h"
#include "provbank/provbank.h"

namespace {

fuzz::DeviceRoot* g_root;

// A heap block holding exactly `bytes`, without a terminator.
struct Block {
    explicit Block(const std::string& bytes) : size(bytes.size()), data(static_cast<char*>(std::malloc(size))) {
        if (size != 0) {
            std::memcpy(data, bytes.data(), size);
        }
    }
    ~Block() { std::free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    size_t size;
    char* data;
};

// Decodes `n` bytes from the first 2n characters; false at the first character that is not a hex digit, with
// `out` holding the bytes before it.
bool DecodeHex(const char* text, size_t n, std::vector<unsigned char>& out) {
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        int hi = fuzz::HexValue(text[2 * i]);
        int lo = hi < 0 ? -1 : fuzz::HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}

std::string Digest(const void* data, size_t size) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<const unsigned char*>(data), size, d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

// Does `text` (of `length` characters) spell `digest` as HashCompareSec reads it?
bool SpellsDigest(const char* text, size_t length, const std::string& digest) {
    std::vector<unsigned char> bytes;
    return (length == 64 || length == 65) && DecodeHex(text, 32, bytes) &&
           std::memcmp(bytes.data(), digest.data(), 32) == 0;
}

// Mixes the case of the letters in a digest text, steered by `pattern`.
std::string MixCase(std::string text, uint8_t pattern) {
    for (size_t i = 0; i < text.size(); ++i) {
        if ((pattern >> (i % 8)) & 1) {
            text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        }
    }
    return text;
}

// Payloads past the work buffers' sizes cost milliseconds each: kept to one input in sixteen.
bool IsBig(uint8_t mode) {
    return (mode & 0xF0) == 0xF0;
}

std::string Payload(fuzz::Reader& in, uint8_t mode) {
    std::string raw = in.TakeRest();
    if (mode & 4) {
        return fuzz::Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), (mode & 8) != 0);
    }
    return raw;
}

// Repeats `pattern` to `length` characters (a run of "0" when empty), doubling rather than appending.
std::string Tile(std::string out, size_t length) {
    if (out.empty()) {
        out = "0";
    }
    while (out.size() < length) {
        out += out;
    }
    out.resize(length);
    return out;
}

void FuzzUncompress(uint8_t mode, uint16_t a, uint8_t b, std::string text) {
    if (IsBig(mode)) {
        text = Tile(text, 262140 + (b & 15));  // decodes to 131070 .. 131077 bytes around the work buffer's size
    }
    size_t textLength = text.size() >= (b & 3u) ? text.size() - (b & 3u) : 0;
    Block otpText(text);
    size_t capacity = a;
    unsigned char* out = static_cast<unsigned char*>(std::malloc(capacity));
    unsigned long outLength = capacity;
    int ret = UncompressOtp(otpText.data, textLength, out, &outLength);

    size_t n = textLength / 2;
    if (IsBig(mode)) {
        // Only the refusal past the 131072-byte work buffer is worth the time of a reference here.
        if (ret < -1 || ret > 0 || (n > 131072 && ret != -1)) {
            fuzz::Fail("UncompressOtp accepted text past its work buffer");
        }
        std::free(out);
        return;
    }
    std::vector<unsigned char> packed;
    int expected = -1;
    std::vector<unsigned char> want(capacity + 1);
    uLongf wantLength = capacity;
    if (n >= 1 && n <= 131072 && DecodeHex(otpText.data, n, packed) &&
        uncompress(want.data(), &wantLength, packed.data(), n) == Z_OK) {
        expected = 0;
    }
    if (ret != expected) {
        fuzz::Fail("UncompressOtp disagrees with zlib");
    }
    if (ret == 0 && (outLength != wantLength || std::memcmp(out, want.data(), wantLength) != 0)) {
        fuzz::Fail("UncompressOtp produced other bytes than zlib");
    }
    std::free(out);
}

// A verified write of text whose check digest matches: it must store exactly what zlib inflates (when that fits
// a position's body) under a header that then checks out, or fail.
void CheckVerifiedWrite(unsigned int position, const std::string& fuseId, const std::string& text,
                        const std::string& checkHash, const std::vector<unsigned char>& packed) {
    // The fuse-ID file that yields exactly this fuse-ID text (already upper-cased, at most 60 characters).
    std::string file =
        fuseId + std::string(otp_layout::kFuseIdFieldSize - fuseId.size(), '\0') + otp_layout::kSupportedFlag;
    if (!g_root->WriteCameraFile(fuzz::FuseIdFileName(position), file)) {
        return;
    }
    int ret = WriteOemOtpInfoFromHidl(static_cast<int>(position), fuzz::ExactText<char>(text).get(),
                                      fuzz::ExactText<char>(checkHash).get());

    std::vector<unsigned char> body(262144);
    uLongf length = body.size();
    size_t limit = position == 0 ? 130048 : 65024;
    bool inflates = uncompress(body.data(), &length, packed.data(), packed.size()) == Z_OK;
    bool fuseIdIsHex = fuseId.size() >= 40;
    for (size_t i = 0; i < 40 && fuseIdIsHex; ++i) {
        fuseIdIsHex = fuzz::HexValue(fuseId[i]) >= 0;
    }
    bool stores = inflates && length >= 1 && length <= limit && fuseIdIsHex;
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "write at %u: inflates %d to %lu bytes, fuse ID %s, result %d\n", position, inflates,
                     static_cast<unsigned long>(length), fuseIdIsHex ? "hex" : "not hex", ret);
    }
    if (ret != (stores ? 0 : -1)) {
        fuzz::Fail("WriteOemOtpInfoFromHidl result");
    }
    if (!stores) {
        return;
    }
    std::vector<unsigned char> stored(length);
    unsigned char header[otp_layout::kHeaderRecordSize];
    if (ReadOemOtpInfo(position, stored.data(), static_cast<int>(length)) != 0 ||
        std::memcmp(stored.data(), body.data(), length) != 0) {
        fuzz::Fail("the stored body is not what zlib inflates");
    }
    if (rmt_provbank_read_for_reused(otp_layout::kReusedArea, otp_layout::HeaderSubType(position),
                                     otp_layout::kHeaderRecordSize, header) != 0 ||
        header[otp_layout::kHeaderProcessOffset] != '2' || GetOemOtpLength(position) != static_cast<int>(length)) {
        fuzz::Fail("the stored header does not describe the write");
    }
    if (GetCameraOemOtpStatus(fuzz::PositionName(position)) != OTP_STATUS_VALID) {
        fuzz::Fail("a verified write left a copy that does not check out");
    }
}

void FuzzVerify(uint8_t mode, uint8_t b, fuzz::Reader& in) {
    std::string fuseId = in.Take(in.Byte() % 80);
    std::string checkHash = in.Take(in.Byte() % 80);
    uint8_t casePattern = in.Byte();
    unsigned int position = in.Byte() % fuzz::kPositions;
    std::string text = Payload(in, mode);
    if (IsBig(mode)) {
        text = Tile(text, 524284 + (b & 15));  // half-lengths around the 262144-byte decoding buffer
    }
    size_t textLength = text.size() >= (b & 3u) ? text.size() - (b & 3u) : 0;
    fuseId.resize(std::strlen(fuseId.c_str()));  // terminated texts: cut at a NUL
    bool forged = (mode & 0x40) != 0;
    if (forged) {
        // The form a fuse-ID file yields, so the same digest also serves a verified write.
        fuseId.resize(std::min<size_t>(fuseId.size(), 60));
        for (char& c : fuseId) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    size_t n = textLength / 2;
    std::vector<unsigned char> packed;
    // Data past 131072 bytes never fits the check digest's hex buffer, so it is not decoded here.
    bool decodes = n >= 1 && n <= 131072 && DecodeHex(text.data(), n, packed);
    std::string concat;
    if (decodes) {
        concat = fuseId + fuzz::Hex(packed.data(), packed.size());
    }
    if (forged) {
        std::string d = Digest(concat.data(), concat.size());
        checkHash = MixCase(fuzz::Hex(reinterpret_cast<const unsigned char*>(d.data()), d.size()), casePattern);
    }
    checkHash.resize(std::strlen(checkHash.c_str()));
    Block otpText(text);
    int ret = VerifyOtp(otpText.data, textLength, fuzz::ExactText<char>(fuseId).get(),
                        fuzz::ExactText<char>(checkHash).get());
    bool matches = decodes && concat.size() <= 262203 &&
                   SpellsDigest(checkHash.c_str(), checkHash.size(), Digest(concat.data(), concat.size()));
    if (ret != (matches ? 0 : -1)) {
        fuzz::Fail("VerifyOtp disagrees with the check digest");
    }
    // The write measures the text with strlen: only text without a NUL, passed whole, takes the same path.
    if (forged && ret == 0 && textLength == text.size() && text.find('\0') == std::string::npos) {
        CheckVerifiedWrite(position, fuseId, text, checkHash, packed);
    }
}

void FuzzConvert(uint16_t a, uint8_t b, const std::string& text) {
    size_t strLen = a < text.size() ? a : text.size();
    Block str(text.substr(0, strLen));
    unsigned int numLen = b;
    const unsigned char sentinel = 0xC3;
    std::vector<unsigned char> guard(numLen, sentinel);
    unsigned char* num = static_cast<unsigned char*>(std::malloc(numLen));
    if (numLen != 0) {
        std::memcpy(num, guard.data(), numLen);
    }
    int ret = ConvertStringToBin(str.data, static_cast<unsigned int>(strLen), num, numLen);

    std::vector<unsigned char> want;
    bool accepted = numLen != 0 && strLen >= 2 * size_t{numLen};
    bool ok = accepted && DecodeHex(str.data, numLen, want);
    if (ret != (ok ? 0 : -1)) {
        fuzz::Fail("ConvertStringToBin result");
    }
    for (size_t i = 0; i < numLen; ++i) {
        unsigned char expect = i < want.size() ? want[i] : sentinel;
        if (num[i] != expect) {
            fuzz::Fail("ConvertStringToBin output");
        }
    }
    std::free(num);
}

void FuzzHashCompare(uint8_t mode, uint8_t b, fuzz::Reader& in) {
    uint8_t casePattern = in.Byte();
    std::string digestText = in.Take(in.Byte() % 80);
    std::string data = in.TakeRest();
    std::string digest = Digest(data.data(), data.size());
    if (mode & 0x40) {
        digestText =
            MixCase(fuzz::Hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size()), casePattern) +
            digestText;
    }
    static const unsigned int kLengths[] = {64, 65, 63, 66, 0, 1};
    unsigned int textLength = (b & 0x80) ? static_cast<unsigned int>(digestText.size()) : kLengths[b % 6];
    if (textLength > digestText.size()) {
        digestText.resize(textLength, 'a');
    }
    Block dataBlock(data);
    Block textBlock(digestText.substr(0, textLength));
    int ret = HashCompareSec(dataBlock.data, static_cast<unsigned int>(data.size()), textBlock.data, textLength);
    if (ret != (SpellsDigest(textBlock.data, textLength, digest) ? 0 : -1)) {
        fuzz::Fail("HashCompareSec disagrees with SHA-256");
    }
    if (data.size() != 0 && std::memcmp(dataBlock.data, data.data(), data.size()) != 0) {
        fuzz::Fail("HashCompareSec changed the data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = new fuzz::DeviceRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_root->Reset();
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    uint16_t a = in.Word();
    uint8_t b = in.Byte();
    switch (mode & 3) {
        case 0:
            FuzzUncompress(mode, a, b, Payload(in, mode));
            break;
        case 1:
            FuzzVerify(mode, b, in);
            break;
        case 2:
            FuzzConvert(a, b, Payload(in, mode));
            break;
        default:
            FuzzHashCompare(mode, b, in);
            break;
    }
    return 0;
}
