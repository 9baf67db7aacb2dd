// Header and body records: a random 64-byte header record and a random body written straight into the provbank
// stand-in, then the readers and checks over them: ReadOemOtpHeader, CheckOemOtpInfo, GetCameraOemOtpStatus,
// GetVendorCode and GetModuleSnFromProvbank, and the content comparisons CompareOemOtpContent and
// CheckOemOtpInfoWithHash. Each answer is compared with what the record layout says it must be, worked out here
// from the raw bytes with OpenSSL and zlib.
//
// Input: byte 0 the position (mod 7) and switches (bit 3 a header digest that matches the body, bit 4 a fuse-ID
// file that matches the header, bit 5 no header record, bit 6 no body record, bit 7 a version-2 header with the
// body's true length), byte 1 the vendor-code index, byte 2 the serial buffer's size, byte 3 the sensor node,
// bytes 4-67 the header record, bytes 68-69 the body length (x2), then the body pattern.
#include <openssl/sha.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "device_root.h"
#include "fuzz_support.h"
#include "provbank/provbank.h"

namespace {

fuzz::DeviceRoot* g_root;
bool g_verbose;  // FUZZ_VERBOSE=1: print what each input stored

using otp_layout::kBodyTypeBase;
using otp_layout::kChunk;
using otp_layout::kHeaderRecordSize;
using otp_layout::kHeaderSubTypeBase;
using otp_layout::kReusedArea;
using otp_layout::kSecondBodyType;

struct Stored {
    unsigned int position = 0;
    bool hasHeader = false;
    unsigned char header[kHeaderRecordSize] = {};
    std::string chunk0, chunk1;  // body records as stored (empty: absent)
    std::string fuseFile;
    bool hasFuseFile = false;
    std::string sensorName;
    bool hasSensorNode = false;
};

// The body length the header declares, as the reader decodes it: hex text for versions 0 and 1, a little-endian
// 32-bit value from version 2 on, taken as a signed int.
int DeclaredLength(const unsigned char* header) {
    uint32_t value = 0;
    if (header[60] <= 1) {
        for (int i = 55; i < 59 && header[i] != 0; ++i) {
            int c = header[i];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) {
                break;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
        }
    } else {
        value = static_cast<uint32_t>(header[55]) | static_cast<uint32_t>(header[56]) << 8 |
                static_cast<uint32_t>(header[57]) << 16 | static_cast<uint32_t>(header[58]) << 24;
    }
    return static_cast<int>(value);
}

// The first `length` body bytes as the store hands them out, or false when they cannot be read.
bool ReadBody(const Stored& s, int length, std::string& out) {
    int limit = s.position == 0 ? static_cast<int>(2 * kChunk) : static_cast<int>(kChunk);
    if (length < 1 || length > limit) {
        return false;
    }
    size_t first = static_cast<size_t>(length) < kChunk ? static_cast<size_t>(length) : kChunk;
    size_t second = static_cast<size_t>(length) - first;
    if (s.chunk0.size() < first || s.chunk1.size() < second) {
        return false;
    }
    out = s.chunk0.substr(0, first) + s.chunk1.substr(0, second);
    return true;
}

// Is the header's fuse ID the one the fuse-ID file names (its first 60 bytes up to a NUL, upper-cased, first 40
// characters)?
std::string FuseIdText(const Stored& s) {
    std::string text = s.fuseFile.substr(0, otp_layout::kFuseIdFieldSize);
    text = text.substr(0, std::strlen(text.c_str()));
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool FuseIdMatches(const Stored& s) {
    std::string text = FuseIdText(s);
    return s.hasFuseFile && text.size() >= 40 && text.compare(0, 40, fuzz::Hex(s.header + 34, 20, true)) == 0;
}

// The content comparisons: the stored body compressed again at zlib's default level, as hex text, is the same
// data, and the check digest over that text and the fitted sensor's fuse ID matches; neither holds for a copy
// that does not check out.
void CheckContentComparison(const Stored& s, int status, bool upperCase) {
    std::string body;
    std::string text;
    std::string compressed;
    if (status == OTP_STATUS_VALID && ReadBody(s, DeclaredLength(s.header), body)) {
        uLongf length = compressBound(body.size());
        compressed.resize(length);
        if (compress(reinterpret_cast<Bytef*>(&compressed[0]), &length, reinterpret_cast<const Bytef*>(body.data()),
                     body.size()) != Z_OK) {
            return;
        }
        compressed.resize(length);
    }
    // Text of a copy that does not check out: anything will do, it must not be looked at.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(compressed.data());
    text =
        status == OTP_STATUS_VALID ? fuzz::Hex(bytes, compressed.size(), upperCase) : std::string("789c030000000001");
    if (CompareOemOtpContent(s.position, fuzz::ExactText<char>(text).get(), text.size()) !=
        (status == OTP_STATUS_VALID ? 0 : -1)) {
        fuzz::Fail("CompareOemOtpContent");
    }
    std::string concat = FuseIdText(s) + fuzz::Hex(bytes, compressed.size());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(concat.data()), concat.size(), digest);
    std::string checkHash = fuzz::Hex(digest, sizeof digest, upperCase);
    bool fits = compressed.size() <= 131072;
    int ret = CheckOemOtpInfoWithHash(fuzz::PositionName(s.position), fuzz::ExactText<char>(checkHash).get());
    if (ret != (status == OTP_STATUS_VALID && fits ? 0 : -1)) {
        fuzz::Fail("CheckOemOtpInfoWithHash");
    }
}

int ExpectedStatus(const Stored& s) {
    std::string body;
    if (!s.hasHeader || !ReadBody(s, DeclaredLength(s.header), body)) {
        return OTP_STATUS_UNREADABLE;
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    if (std::memcmp(digest, s.header + 2, sizeof digest) != 0) {
        return OTP_STATUS_DAMAGED;
    }
    return FuseIdMatches(s) ? OTP_STATUS_VALID : OTP_STATUS_OTHER_SENSOR;
}

void CheckHeaderRead(const Stored& s) {
    OtpHeader h;
    std::memset(&h, 0x77, sizeof h);
    int ret = ReadOemOtpHeader(s.position, &h);
    if (ret != (s.hasHeader ? 0 : -1)) {
        fuzz::Fail("ReadOemOtpHeader result");
    }
    if (ret != 0) {
        return;
    }
    if (h.position != s.position || std::memcmp(h.hash, s.header + 2, 32) != 0 ||
        std::memcmp(h.fuseId, s.header + 34, 20) != 0 || h.version != s.header[60] ||
        h.otpLength != static_cast<size_t>(static_cast<long>(DeclaredLength(s.header)))) {
        fuzz::Fail("ReadOemOtpHeader decoded the record wrongly");
    }
    for (char c : h.positionName) {
        if (c != 0x77) {
            fuzz::Fail("ReadOemOtpHeader wrote a field it does not read");
        }
    }
}

void CheckVendorCode(const Stored& s, uint8_t indexByte) {
    int length = s.hasHeader ? DeclaredLength(s.header) : 0;
    unsigned int index = indexByte;
    switch (indexByte) {
        case 0xF0:
            index = static_cast<unsigned int>(length - 1);
            break;
        case 0xF1:
            index = static_cast<unsigned int>(length);
            break;
        case 0xF2:
            index = 262143;
            break;
        case 0xF3:
            index = 262144;
            break;
        case 0xF4:
            index = 0xFFFFFFFFu;
            break;
        default:
            break;
    }
    std::string body;
    int expected = -1;
    if (s.hasHeader && ReadBody(s, length, body) && index < body.size()) {
        expected = static_cast<unsigned char>(body[index]);
    }
    if (GetVendorCode(static_cast<int>(s.position), index) != expected) {
        fuzz::Fail("GetVendorCode");
    }
}

void CheckModuleSn(const Stored& s, uint8_t sizeByte) {
    size_t snLen = 56 + sizeByte % 12;
    const unsigned char sentinel = 0x3C;
    unsigned char* sn = static_cast<unsigned char*>(std::malloc(snLen));
    std::memset(sn, sentinel, snLen);
    int ret = GetModuleSnFromProvbank(fuzz::PositionName(s.position), reinterpret_cast<char*>(sn), snLen);

    std::string lower = s.sensorName;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t index = lower.find("c576") != std::string::npos ? 6 : 7;
    bool readable = s.hasSensorNode && s.chunk0.size() >= index + 30;
    bool ok = readable && snLen >= 60;
    if (ret != (ok ? 0 : -1)) {
        fuzz::Fail("GetModuleSnFromProvbank result");
    }
    std::string want =
        ok ? fuzz::Hex(reinterpret_cast<const unsigned char*>(s.chunk0.data()) + index, 30) : std::string();
    for (size_t i = 0; i < snLen; ++i) {
        unsigned char expect = i < want.size() ? static_cast<unsigned char>(want[i]) : sentinel;
        if (sn[i] != expect) {
            fuzz::Fail("GetModuleSnFromProvbank wrote other bytes than the serial's 60 characters");
        }
    }
    std::free(sn);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = new fuzz::DeviceRoot();
    g_verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_root->Reset();
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    uint8_t indexByte = in.Byte();
    uint8_t snSizeByte = in.Byte();
    uint8_t nodeByte = in.Byte();
    Stored s;
    s.position = (mode & 7) % fuzz::kPositions;
    for (unsigned char& b : s.header) {
        b = in.Byte();
    }
    size_t bodyLength = in.Word() * size_t{2};
    std::string pattern = in.TakeRest();
    if (pattern.empty()) {
        pattern = "\x01";
    }
    std::string body;
    body.reserve(bodyLength);
    while (body.size() < bodyLength) {
        body += pattern;
    }
    body.resize(bodyLength);

    if (mode & 0x80) {
        s.header[60] = 2;
        for (int i = 0; i < 4; ++i) {
            s.header[55 + i] = static_cast<unsigned char>(bodyLength >> (8 * i));
        }
    }
    if (mode & 8) {
        int length = DeclaredLength(s.header);
        if (length >= 0 && static_cast<size_t>(length) <= body.size()) {
            SHA256(reinterpret_cast<const unsigned char*>(body.data()), static_cast<size_t>(length), s.header + 2);
        }
    }

    // The records, through the stand-in's own interface.
    int position = static_cast<int>(s.position);
    if (!(mode & 0x20)) {
        s.hasHeader =
            rmt_provbank_write_for_reused(kReusedArea, kHeaderSubTypeBase + position, kHeaderRecordSize, s.header) == 0;
    }
    if (!(mode & 0x40) && !body.empty()) {
        std::string first = body.substr(0, kChunk);
        if (rmt_provbank_write(kBodyTypeBase + position, static_cast<int>(first.size()), first.data()) == 0) {
            s.chunk0 = first;
        }
        if (position == 0 && body.size() > kChunk) {
            std::string second = body.substr(kChunk, kChunk);
            if (rmt_provbank_write(kSecondBodyType, static_cast<int>(second.size()), second.data()) == 0) {
                s.chunk1 = second;
            }
        }
    }
    // The fuse-ID file: the header's own fuse ID (either case), another sensor's, or none.
    if (mode & 0x10) {
        s.fuseFile =
            fuzz::Hex(s.header + 34, 20, (nodeByte & 0x40) != 0) + std::string(20, '\0') + otp_layout::kSupportedFlag;
    } else if (!(nodeByte & 0x80)) {
        s.fuseFile = std::string(40, 'F') + std::string(20, '0') + otp_layout::kSupportedFlag;
    }
    if (!s.fuseFile.empty()) {
        s.hasFuseFile = g_root->WriteCameraFile(fuzz::FuseIdFileName(s.position), s.fuseFile);
    }
    static const char* const kSensors[] = {"", "imx_c576_v2", "OV_C658", "plainsensor"};
    if (nodeByte & 3) {
        s.sensorName = kSensors[nodeByte & 3];
        s.hasSensorNode =
            g_root->WriteCameraFile(otp_layout::kSensorNodePrefixes[0] + std::to_string(position), s.sensorName + "\n");
    }

    CheckHeaderRead(s);
    int status = ExpectedStatus(s);
    if (g_verbose) {
        std::fprintf(stderr, "position %u header %d length %d chunks %zu+%zu fuse file %d node [%s] status %d\n",
                     s.position, s.hasHeader, DeclaredLength(s.header), s.chunk0.size(), s.chunk1.size(), s.hasFuseFile,
                     s.sensorName.c_str(), status);
    }
    if (GetCameraOemOtpStatus(fuzz::PositionName(s.position)) != status) {
        fuzz::Fail("GetCameraOemOtpStatus");
    }
    if (CheckOemOtpInfo(s.position) != (status == OTP_STATUS_VALID ? 0 : -1)) {
        fuzz::Fail("CheckOemOtpInfo");
    }
    CheckContentComparison(s, status, (indexByte & 1) != 0);
    CheckVendorCode(s, indexByte);
    CheckModuleSn(s, snSizeByte);
    return 0;
}
