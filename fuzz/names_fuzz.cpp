// Names: HandleVendorName, GetExtendNameByCode and UpdateVendorNameFromProvbank on random names, codes and
// buffer sizes. Buffers are heap blocks of exactly the size passed; every result is compared with the naming
// rules worked out here (segments cut at "_", the key segment's third character, "<token>_M0<code>0").
//
// Input: byte 0 the vendor code, byte 1 the extended name's buffer size, byte 2 the position (bits 0-2) and
// switches (bit 3 no header record, bit 4 no sensor node, bits 5-6 the sensor name, bit 7 a body shorter than
// the vendor-code index), byte 3 spare room after the name, byte 4 the stored vendor code, byte 5 the other body
// bytes, then the name (up to its first NUL).
#include <climits>
#include <cstdint>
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

// The rewritten name, or false where HandleVendorName must fail.
bool ModelVendorName(const std::string& name, int code, std::string& out) {
    if (code >= 16) {
        return false;
    }
    std::vector<std::string> segments;
    size_t start = 0;
    if (!name.empty()) {
        size_t at;
        while ((at = name.find('_', start)) != std::string::npos) {
            segments.push_back(name.substr(start, at - start));
            start = at + 1;
        }
        if (start < name.size()) {
            segments.push_back(name.substr(start));
        }
    }
    if (segments.size() < 2) {
        return false;
    }
    if (segments[1].size() >= 3) {
        if (code < 0) {
            return false;  // "%x" of a negative code is eight digits: it does not fit the one allowed
        }
        segments[1][2] = "0123456789abcdef"[code];
    }
    out = segments[0];
    for (size_t i = 1; i < segments.size(); ++i) {
        out += "_" + segments[i];
    }
    return true;
}

void CheckHandleVendorName(const std::string& name, int code) {
    std::string out = "left as it was";
    int ret = HandleVendorName(fuzz::ExactText<char>(name).get(), out, code);
    std::string want;
    bool ok = ModelVendorName(name, code, want);
    if (ret != (ok ? 0 : -1) || out != (ok ? want : std::string("left as it was"))) {
        fuzz::Fail("HandleVendorName");
    }
}

void CheckExtendName(const std::string& name, int code, size_t outLen) {
    const char sentinel = 0x2E;
    char* out = static_cast<char*>(std::malloc(outLen));
    std::memset(out, sentinel, outLen);
    int ret = GetExtendNameByCode(code, fuzz::ExactText<char>(name).get(), out, outLen);

    size_t first = name.find_first_not_of('_');
    std::string token = first == std::string::npos ? "" : name.substr(first, name.find('_', first) - first);
    if (name.size() == 20) {
        // Where a token that runs to the end of a 20-character name stops is not pinned down; only its safety.
        if (ret == 0 && std::memchr(out, 0, outLen) == nullptr) {
            fuzz::Fail("GetExtendNameByCode left its output unterminated");
        }
        std::free(out);
        return;
    }
    bool formatted = outLen != 0 && code >= 1 && code <= 14 && name.size() <= 20 && !token.empty();
    std::string want = token + "_M0" + "0123456789ABCDEF"[code & 15] + "0";
    bool fits = formatted && want.size() <= outLen - 1;
    if (ret != (fits ? 0 : -1)) {
        fuzz::Fail("GetExtendNameByCode result");
    }
    for (size_t i = 0; i < outLen; ++i) {
        char expect = sentinel;
        if (formatted) {
            // A text that does not fit is cut to outLen - 1 characters by the bounded formatting.
            size_t kept = want.size() < outLen - 1 ? want.size() : outLen - 1;
            expect = i < kept ? want[i] : (i == kept ? '\0' : sentinel);
        }
        if (out[i] != expect) {
            fuzz::Fail("GetExtendNameByCode output");
        }
    }
    std::free(out);
}

void CheckUpdateFromProvbank(const std::string& name, uint8_t store, uint8_t room, uint8_t storedCode, uint8_t filler) {
    unsigned int position = (store & 7) % fuzz::kPositions;
    static const char* const kSensors[] = {"imx_c576", "ov_c658_b", "plain", ""};
    std::string sensor = kSensors[(store >> 5) & 3];
    bool hasNode =
        !(store & 0x10) && g_root->WriteCameraFile(otp_layout::kSensorNodePrefixes[0] + std::to_string(position),
                                                   sensor.empty() ? std::string() : "  " + sensor + " c576\n");
    size_t index = sensor.find("c576") != std::string::npos || sensor.find("c658") != std::string::npos ? 4 : 5;

    std::string body(8, static_cast<char>(filler));
    body[index] = static_cast<char>(storedCode);
    size_t length = (store & 0x80) ? filler % 6 : body.size();
    bool stored =
        rmt_provbank_write(otp_layout::BodyType(position, 0), static_cast<int>(body.size()), body.data()) == 0;
    bool hasHeader = false;
    if (!(store & 8)) {
        unsigned char header[otp_layout::kHeaderRecordSize] = {};
        header[0] = static_cast<unsigned char>('0' + position);
        header[otp_layout::kHeaderVersionOffset] = 2;
        header[otp_layout::kHeaderLengthOffset] = static_cast<unsigned char>(length);
        hasHeader = rmt_provbank_write_for_reused(otp_layout::kReusedArea, otp_layout::HeaderSubType(position),
                                                  otp_layout::kHeaderRecordSize, header) == 0;
    }
    int code = hasHeader && stored && length >= 1 && index < length ? storedCode : -1;

    std::string buffer = name + '\0' + std::string(room % 8, '#');
    std::vector<char> block(buffer.begin(), buffer.end());
    int ret = UpdateVendorNameFromProvbank(fuzz::PositionName(position), block.data(), block.size());

    std::string rewritten;
    bool ok = hasNode && ModelVendorName(name, code, rewritten);
    std::string want = ok ? rewritten + buffer.substr(rewritten.size()) : buffer;
    if (ret != (ok ? 0 : -1) || std::string(block.begin(), block.end()) != want) {
        fuzz::Fail("UpdateVendorNameFromProvbank");
    }
}

int PickCode(uint8_t b) {
    if (b == 0x80) {
        return INT_MIN;
    }
    if (b == 0x7F) {
        return INT_MAX;
    }
    return static_cast<int8_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = new fuzz::DeviceRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_root->Reset();
    fuzz::Reader in(data, size);
    int code = PickCode(in.Byte());
    size_t outLen = in.Byte() % 40;
    uint8_t store = in.Byte();
    uint8_t room = in.Byte();
    uint8_t storedCode = in.Byte();
    uint8_t filler = in.Byte();
    std::string name = in.TakeRest();
    name.resize(std::strlen(name.c_str()));

    CheckHandleVendorName(name, code);
    CheckExtendName(name, code, outLen);
    CheckUpdateFromProvbank(name, store, room, storedCode, filler);
    return 0;
}
