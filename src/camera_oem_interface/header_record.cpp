// The 64-byte header record: OtpHeader to record and back, the status byte on its own, the stored body length.
//
// Record layout: [0] position digit, [1] flag digit, [2..33] body digest, [34..53] fuse ID, [54] status,
// [55..58] length (hex text for versions 0 and 1, 32-bit little-endian from version 2), [59] process name,
// [60] version, [61..63] zero.
#include "camera_oem_interface/header_record.h"

#include <endian.h>

#include <cstdint>
#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

namespace {

constexpr size_t kRecordSize = OTP_HEADER_RECORD_SIZE;
constexpr size_t kDigitBufferSize = 2;                                // one digit and a terminator
constexpr size_t kLengthTextBufferSize = otp::kHeaderLengthSize + 1;  // four hex digits and a terminator

// The reader and the writer of the length both branch on this one test, so a record is decoded in
// the form in which it was encoded. A new version number must be placed on the right side of the
// limit here.
bool UsesTextLength(unsigned int version) {
    return version <= otp::kHeaderTextLengthVersionMax;
}

// Decodes bytes 55 to 58 of a record (given as a terminated text buffer) by the record's version.
int CharArr2OtpLength(const char* lengthText, unsigned int version, uint32_t* length) {
    // Text form: the digits '1' 'a' '2' 'b' give 0x1a2b, which is 6699. A short value is padded
    // with zero bytes, so "ff" counts as two digits and gives 255. Parsing stops at the first
    // character that is not a hex digit, and with no digits at all the length is 0 and the call
    // still succeeds.
    if (UsesTextLength(version)) {
        int value = 0;
        HexString2Int(lengthText, static_cast<int>(strnlen(lengthText, otp::kHeaderLengthSize)), &value);
        *length = static_cast<uint32_t>(value);
        return 0;
    }
    // Binary form: the bytes 00 10 00 00 give 0x1000, which is 4096. Copying into an integer first
    // avoids an unaligned read through the character pointer, and le32toh then makes the result
    // independent of the host's byte order.
    uint32_t little = 0;
    if (memcpy_s(&little, sizeof(little), lengthText, otp::kHeaderLengthSize) != EOK) {
        OTP_LOGE("%s, memcpy_s failed", "CharArr2OtpLength");
        return -1;
    }
    *length = le32toh(little);
    return 0;
}

// Encodes the low 32 bits of `otpLength` into the 4 length bytes (`out` has room for 5) by `version`.
int OtpLength2CharArr(size_t otpLength, unsigned int version, char* out) {
    uint32_t length = static_cast<uint32_t>(otpLength);
    // Text is written without leading zeros: 255 becomes "ff" and leaves the remaining bytes to
    // the caller, whose buffer must therefore start zeroed. 65536 would need the five digits
    // "10000" and is refused, while the binary form stores it as 00 00 01 00.
    if (UsesTextLength(version)) {
        // Four hex digits at most: a length above 0xFFFF does not fit and fails here.
        if (snprintf_s(out, kLengthTextBufferSize, otp::kHeaderLengthSize, "%zx", static_cast<size_t>(length)) < 0) {
            OTP_LOGE("%s, snprintf_s failed", "OtpLength2CharArr");
            return -1;
        }
        return 0;
    }
    uint32_t little = htole32(length);
    if (memcpy_s(out, kLengthTextBufferSize, &little, sizeof(little)) != EOK) {
        OTP_LOGE("%s, memcpy_s failed", "OtpLength2CharArr");
        return -1;
    }
    return 0;
}

// One field to be placed in a record: `size` bytes from `source` go to `offset`. The source is
// only borrowed, so it must outlive the loop that copies the items.
struct RecordItem {
    size_t offset;
    const void* source;
    size_t size;
};

}  // namespace

// Fills position, hash, fuseId, version and otpLength; the status, flag, process name and position
// name of the struct keep what the caller had in them, so callers zero it first. A failure after
// the record was read can leave the struct partly filled.
extern "C" int ReadOemOtpHeader(unsigned int position, OtpHeader* header) {
    if (header == nullptr)
        return -1;
    unsigned char record[otp::kHeaderRecordBufferSize] = {};
    if (ReadOemOtpHeaderFunc(position, "", record) != 0) {
        OTP_LOGE("%s, position: %u, read header failed", __func__, position);
        return -1;
    }
    // Taken from the argument; the position digit stored in byte 0 is not compared with it.
    header->position = position;
    if (memcpy_s(header->hash, sizeof(header->hash), record + otp::kHeaderHashOffset, otp::kDigestSize) != EOK) {
        OTP_LOGE("%s, memcpy_s hash failed", __func__);
        return -1;
    }
    if (memcpy_s(header->fuseId, sizeof(header->fuseId), record + otp::kHeaderFuseIdOffset, otp::kFuseIdBytes) != EOK) {
        OTP_LOGE("%s, memcpy_s fuseId failed", __func__);
        return -1;
    }
    // The version has to be extracted before the length, because it selects how the four length
    // bytes are decoded.
    if (memcpy_s(&header->version, sizeof(header->version), record + otp::kHeaderVersionOffset, 1) != EOK) {
        OTP_LOGE("%s, memcpy_s otp header version failed", __func__);
        return -1;
    }
    // Progress at ERROR level, as the log contract fixes it for this message.
    OTP_LOGE("%s, provbank otp header version: %d", __func__, header->version);

    // One byte more than is copied, so the zero at the end terminates the text form even when all
    // four digits are used.
    char lengthText[kLengthTextBufferSize] = {};
    if (memcpy_s(lengthText, sizeof(lengthText), record + otp::kHeaderLengthOffset, otp::kHeaderLengthSize) != EOK) {
        OTP_LOGE("%s, memcpy_s otpLengthStr failed", __func__);
        return -1;
    }
    uint32_t length = 0;
    if (CharArr2OtpLength(lengthText, header->version, &length) != 0) {
        OTP_LOGE("%s, CharArr2OtpLength failed", __func__);
        return -1;
    }
    // The stored value is a signed 32-bit length; widening keeps its sign, so a negative one stays out of range.
    header->otpLength = static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(length)));
    OTP_LOGD("%s, otpLength: %zu", __func__, header->otpLength);
    return 0;
}

// Builds the whole record in memory and hands it over in a single write, so any failure while
// encoding leaves the stored record as it was. The position comes from the table row found by
// name; `header.position` is ignored.
int WriteOemOtpHeader(OtpHeader header) {
    // The name comes from the caller's struct and need not be terminated: it is read within its 20 bytes only.
    char positionName[sizeof(header.positionName) + 1] = {};
    if (memcpy_s(positionName, sizeof(positionName), header.positionName, sizeof(header.positionName)) != EOK) {
        return -1;
    }
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return -1;

    // Both values are stored as one ASCII digit, so position 0 becomes '0' (0x30), not a zero
    // byte. A value that needs two characters, such as 10 or -1, does not fit the count of one and
    // fails the write.
    char flagDigit[kDigitBufferSize] = {};
    char positionDigit[kDigitBufferSize] = {};
    if (snprintf_s(flagDigit, sizeof(flagDigit), 1, "%d", header.otpFlag) < 0 ||
        snprintf_s(positionDigit, sizeof(positionDigit), 1, "%u", row->position) < 0) {
        OTP_LOGE("%s, snprintf_s failed", __func__);
        return -1;
    }
    char lengthBytes[kLengthTextBufferSize] = {};
    if (OtpLength2CharArr(header.otpLength, header.version, lengthBytes) != 0) {
        OTP_LOGE("%s, OtpLength2CharArr failed", __func__);
        return -1;
    }

    // The sizes leave out the terminators of the digit and length buffers. The ranges do not
    // overlap, so the order of the items does not matter.
    const RecordItem items[] = {
        {otp::kHeaderPositionOffset, positionDigit, 1},
        {otp::kHeaderFlagOffset, flagDigit, 1},
        {otp::kHeaderHashOffset, header.hash, otp::kDigestSize},
        {otp::kHeaderFuseIdOffset, header.fuseId, otp::kFuseIdBytes},
        {otp::kHeaderStatusOffset, &header.status, 1},
        {otp::kHeaderLengthOffset, lengthBytes, otp::kHeaderLengthSize},
        {otp::kHeaderProcessOffset, header.processName, 1},
        {otp::kHeaderVersionOffset, &header.version, 1},
    };
    // Starting from zeros is what keeps the bytes after the version at zero, as no item covers
    // them.
    char record[otp::kHeaderRecordBufferSize] = {};
    for (size_t idx = 0; idx < sizeof(items) / sizeof(items[0]); ++idx) {
        const RecordItem& item = items[idx];
        // The capacity passed is the room left from the item's offset to the end of the buffer, so
        // an item that would run past the end is rejected rather than written.
        if (memcpy_s(record + item.offset, sizeof(record) - item.offset, item.source, item.size) != EOK) {
            OTP_LOGE("%s: write header item idx: %d failed", __func__, static_cast<int>(idx));
            return -1;
        }
    }
    if (WriteOemOtpHeaderFunc(row->position, positionName, record) != 0) {
        OTP_LOGE("%s: write otp header failed", __func__);
        return -1;
    }
    return 0;
}

// Assembles a header from separate values, keeps the status already stored for the position, and
// passes the result to WriteOemOtpHeader. The body itself is not touched; digest and length are
// taken as the caller gives them.
extern "C" int WriteOemOtpHeaderItems(const char* positionName, const char* fuseIdText, const unsigned char* hash,
                                      int /*unused*/, const char* processName, size_t otpLength) {
    if (positionName == nullptr || fuseIdText == nullptr)
        return -1;
    OtpHeader header;
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    // Copied without its terminator: a name that fills the field exactly is accepted, and
    // WriteOemOtpHeader adds the terminator in its own copy. A longer name fails here.
    if (memcpy_s(header.positionName, sizeof(header.positionName), positionName, strlen(positionName)) != EOK) {
        OTP_LOGD("%s, memcpy_s positionName failed", __func__);
        return -1;
    }
    if (memcpy_s(header.hash, sizeof(header.hash), hash, otp::kDigestSize) != EOK) {
        OTP_LOGD("%s, memcpy_s hash failed", __func__);
        return -1;
    }
    // Only the first 40 characters are decoded, so the length is never needed beyond them.
    auto fuseIdLength = static_cast<unsigned int>(strnlen(fuseIdText, OTP_FUSE_ID_DIGITS));
    // Two digits make one byte, so "0A1f" starts the ID with 0x0A 0x1F. Text shorter than 40
    // characters, or with a non-hex character among the first 40, is refused.
    if (ConvertStringToBin(fuseIdText, fuseIdLength, header.fuseId, otp::kFuseIdBytes) != 0) {
        OTP_LOGE("%s, ConvertStringToBin failed", __func__);
        return -1;
    }
    // The write below replaces the entire record, status byte included, so the old status must be
    // fetched first. When no record can be read, as before the first write, the unknown status is
    // stored instead of failing.
    int status = otp::kStatusUnknown;
    if (GetEepromStatus(positionName, &status) != 0)
        status = otp::kStatusUnknown;
    header.status = static_cast<uint8_t>(status & 0xFF);
    // Only the first character of the process name has room in the record.
    if (memcpy_s(header.processName, sizeof(header.processName), processName, 1) != EOK) {
        OTP_LOGD("%s, memcpy_s processname failed", __func__);
        return -1;
    }
    header.otpFlag = otp::kHeaderOtpFlag;
    header.otpLength = otpLength;
    // This also fixes the encoding that WriteOemOtpHeader uses for the length.
    header.version = otp::kHeaderVersionCurrent;
    if (WriteOemOtpHeader(header) != 0) {
        OTP_LOGD("%s, WriteOemOtpHeader failed", __func__);
        return -1;
    }
    return 0;
}

// Addresses the record by name, with 0 in the unused position argument. The result is an unsigned
// byte, 0 to 255, and `*status` is left unchanged on failure.
extern "C" int GetEepromStatus(const char* positionName, int* status) {
    if (status == nullptr)
        return -1;
    unsigned char record[kRecordSize] = {};
    if (ReadOemOtpHeaderFunc(0, positionName, record) != 0) {
        OTP_LOGD("%s, header might be empty", __func__);
        return -1;
    }
    *status = record[otp::kHeaderStatusOffset];
    OTP_LOGI("%s, status from provbank : 0x%x", __func__, static_cast<unsigned int>(*status));
    OTP_LOGI("%s, status int is %d", __func__, *status);
    return 0;
}

// Reads the record, changes one byte and writes it back, so digest, fuse ID and length survive.
// Without a readable record nothing is written.
extern "C" int SetEepromStatus(unsigned int position, int status) {
    unsigned char record[kRecordSize] = {};
    if (ReadOemOtpHeaderFunc(position, "", record) != 0) {
        OTP_LOGD("%s, header might be empty", __func__);
        return -1;
    }
    // Only the low eight bits are kept: -1 is stored as 0xFF and GetEepromStatus later reports it
    // as 255.
    record[otp::kHeaderStatusOffset] = static_cast<unsigned char>(status & 0xFF);
    if (WriteOemOtpHeaderFunc(position, "", reinterpret_cast<const char*>(record)) != 0) {
        OTP_LOGE("%s, WriteOemOtpHeaderFunc failed", __func__);
        return -1;
    }
    OTP_LOGI("%s, set status %d success for %d", __func__, status, static_cast<int>(position));
    return 0;
}

// Undoes the widening done by ReadOemOtpHeader: stored bytes FF FF FF FF in the binary form come
// back as -1, the same value as a failed read. Callers should treat every negative result as no
// usable length.
extern "C" int GetOemOtpLength(unsigned int position) {
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != EOK)
        return -1;
    if (ReadOemOtpHeader(position, &header) != 0)
        return -1;
    return static_cast<int>(static_cast<uint32_t>(header.otpLength));
}
