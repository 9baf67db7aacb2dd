#include "support/store_records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "provbank/provbank.h"
#include "support/packer.h"

namespace otp_test {
namespace {

using otp_layout::BodyType;
using otp_layout::HeaderSubType;
using otp_layout::kChunk;
using otp_layout::kReusedArea;
constexpr size_t kRecordSize = otp_layout::kHeaderRecordSize;

}  // namespace

Bytes MakeHeaderRecord(const HeaderFields& f) {
    if (f.hash.size() != 32 || f.fuseId.size() != 20 || f.position > 9)
        throw std::invalid_argument("header fields");
    Bytes r(kRecordSize, 0);
    r[0] = static_cast<unsigned char>('0' + f.position);
    r[1] = '1';
    std::memcpy(&r[otp_layout::kHeaderHashOffset], f.hash.data(), 32);
    std::memcpy(&r[otp_layout::kHeaderFuseIdOffset], f.fuseId.data(), 20);
    r[otp_layout::kHeaderStatusOffset] = f.status;
    for (size_t i = 0; i < 4; ++i)
        r[otp_layout::kHeaderLengthOffset + i] = static_cast<unsigned char>(f.length >> (8 * i));
    r[otp_layout::kHeaderProcessOffset] = static_cast<unsigned char>(f.process);
    r[otp_layout::kHeaderVersionOffset] = 2;
    return r;
}

Bytes HeaderRecordFor(unsigned int position, const Bytes& body, const std::string& fuseIdText, uint8_t status,
                      char process) {
    HeaderFields f;
    f.position = position;
    // The digest covers the body exactly as passed in, as does the length below.
    f.hash = Sha256(body.data(), body.size());
    f.fuseId = FuseIdBytes(fuseIdText);
    f.status = status;
    f.length = static_cast<uint32_t>(body.size());
    f.process = process;
    return MakeHeaderRecord(f);
}

Bytes ReadHeaderRecord(unsigned int position) {
    Bytes record(kRecordSize);
    if (rmt_provbank_read_for_reused(kReusedArea, HeaderSubType(position), kRecordSize, record.data()) != 0) {
        return Bytes();
    }
    return record;
}

bool PlantHeaderRecord(unsigned int position, const Bytes& record) {
    return record.size() == kRecordSize &&
           rmt_provbank_write_for_reused(kReusedArea, HeaderSubType(position), kRecordSize, record.data()) == 0;
}

Bytes ReadBody(unsigned int position, size_t length) {
    Bytes body(length);
    // For 70000 bytes at position 0, 65024 come from 0x154 and the other 4976 from 0x15B. A length
    // of 0 reads nothing and returns the same empty result as a failure.
    for (size_t offset = 0, index = 0; offset < length; offset += kChunk, ++index) {
        size_t chunk = std::min(kChunk, length - offset);
        if (rmt_provbank_read(BodyType(position, static_cast<int>(index)), static_cast<int>(chunk),
                              body.data() + offset) != 0) {
            return Bytes();
        }
    }
    return body;
}

// Stops at the first failed write without undoing earlier chunks; an empty body writes nothing and
// succeeds.
bool PlantBody(unsigned int position, const Bytes& body) {
    for (size_t offset = 0, index = 0; offset < body.size(); offset += kChunk, ++index) {
        size_t chunk = std::min(kChunk, body.size() - offset);
        if (rmt_provbank_write(BodyType(position, static_cast<int>(index)), static_cast<int>(chunk),
                               body.data() + offset) != 0) {
            return false;
        }
    }
    return true;
}

bool PlantCopy(unsigned int position, const Bytes& body, const std::string& fuseIdText, uint8_t status) {
    // A failed body write skips the header, so no new header describes a body that was not fully
    // stored.
    return PlantBody(position, body) &&
           PlantHeaderRecord(position, HeaderRecordFor(position, body, fuseIdText, status));
}

}  // namespace otp_test
