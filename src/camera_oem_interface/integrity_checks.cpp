// Integrity of a stored copy (body against the header digest, header fuse ID against the sensor fitted now) and
// verification of the check digest that accompanies data handed over for storage. Everything here only reads.
#include "camera_oem_interface/integrity_checks.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace {

// A caller's text length as the 32-bit count the digest comparison takes; longer texts are refused there anyway.
unsigned int TextLength32(const char* text) {
    size_t length = strlen(text);
    return length > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(length);
}

// The header comparison step of CheckOemOtpInfoByHash: the lower-case hex of the header digest against the
// caller's text, compared as text (so case-sensitively). The header read here must still be the one whose body
// was checked: a store running meanwhile may have replaced it by one whose body was never looked at.
int CheckHeaderHash(unsigned int position, const char* digestText, const OtpHeader& checked) {
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != EOK) {
        OTP_LOGE("%s, memset_s failed", __func__);
        return -1;
    }
    if (ReadOemOtpHeader(position, &header) != 0) {
        OTP_LOGE("%s, ReadOemOtpHeader failed", __func__);
        return -1;
    }
    if (!otp::SameStoredBody(header, checked)) {
        OTP_LOGE("%s, header changed since the check", __func__);
        return -1;
    }
    char hashText[OTP_DIGEST_TEXT_LENGTH + 1] = {};
    if (ConvertBinToString(header.hash, otp::kDigestSize, hashText, OTP_DIGEST_TEXT_LENGTH) != 0) {
        OTP_LOGE("%s, ConvertBinToString failed", __func__);
        return -1;
    }
    if (strncmp(hashText, digestText, OTP_DIGEST_TEXT_LENGTH) != 0) {
        OTP_LOGE("%s: Hash Compare ERROR.\n", __func__);
        return -1;
    }
    return 0;
}

}  // namespace

bool CheckFuseIdIsSame(const char* positionName, OtpHeader header) {
    char sensorText[otp::kFuseIdTextBufferSize] = {};
    if (GetCameraFuseId(positionName, sensorText, OTP_FUSE_ID_TEXT_MAX) != 0) {
        OTP_LOGE("%s: GetCameraFuseId failed", __func__);
        return false;
    }
    char headerText[OTP_FUSE_ID_DIGITS + 1] = {};
    if (ConvertBinToString(header.fuseId, otp::kFuseIdBytes, headerText, OTP_FUSE_ID_DIGITS) != 0) {
        OTP_LOGE("%s: ConvertBinToString failed", __func__);
        return false;
    }
    ToUpperStr(sensorText, OTP_FUSE_ID_TEXT_MAX);
    ToUpperStr(headerText, OTP_FUSE_ID_DIGITS);
    // Stops at the sensor text's terminator too, so a sensor text shorter than 40 characters never matches.
    if (strncmp(sensorText, headerText, OTP_FUSE_ID_DIGITS) != 0) {
        OTP_LOGE("%s: strncmp failed", __func__);
        return false;
    }
    return true;
}

int CheckOemOtpOnly(const char* positionName, OtpHeader header) {
    char hashText[OTP_DIGEST_TEXT_LENGTH + 1] = {};
    if (ConvertBinToString(header.hash, otp::kDigestSize, hashText, OTP_DIGEST_TEXT_LENGTH) != 0) {
        OTP_LOGE("%s, ConvertBinToString failed", __func__);
        return -1;
    }
    // The body never exceeds the work buffer's 262144 bytes; a shorter one needs only its own length, which
    // spares clearing the rest on every check.
    size_t bufferSize = header.otpLength == 0 ? 1 : std::min(header.otpLength, otp::kBodyWorkSize);
    otp::HeapBuffer body = otp::AllocateBuffer(bufferSize);
    if (body == nullptr)
        return -1;
    // The body read takes a 32-bit length. Stored lengths always fit (a negative one is kept sign-extended and
    // refused by the read); a caller's header whose length does not fit is refused here like any length the read
    // cannot serve, rather than cut down to a shorter range that would then be checked.
    auto length = static_cast<int64_t>(header.otpLength);
    if (length < INT_MIN || length > INT_MAX ||
        ReadOemOtpInfoFunc(0, positionName, body.get(), static_cast<int>(length)) != 0) {
        OTP_LOGE("%s, ReadOemOtpInfoFunc failed", __func__);
        return -1;
    }
    return HashCompareSec(reinterpret_cast<char*>(body.get()), static_cast<unsigned int>(header.otpLength), hashText,
                          OTP_DIGEST_TEXT_LENGTH);
}

namespace otp {

int CheckStoredCopy(unsigned int position, OtpHeader& checked) {
    constexpr const char* kName = "CheckOemOtpInfo";
    if (memset_s(&checked, sizeof(checked), 0, sizeof(checked)) != EOK || ReadOemOtpHeader(position, &checked) != 0) {
        OTP_LOGE("%s, ReadOemOtpHeader failed", kName);
        return -1;
    }
    const CameraInfoTbl* row = GetInfoTblByPosition(position);
    if (row == nullptr)
        return -1;
    if (CheckOemOtpOnly(row->name, checked) != 0) {
        OTP_LOGE("%s, CheckOemOtpOnly failed", kName);
        return -1;
    }
    if (!CheckFuseIdIsSame(row->name, checked)) {
        OTP_LOGE("%s, CheckFuseIdIsSame failed", kName);
        return -1;
    }
    return 0;
}

bool SameStoredBody(const OtpHeader& a, const OtpHeader& b) {
    return a.otpLength == b.otpLength && memcmp(a.hash, b.hash, sizeof(a.hash)) == 0 &&
           memcmp(a.fuseId, b.fuseId, sizeof(a.fuseId)) == 0;
}

}  // namespace otp

extern "C" int CheckOemOtpInfo(unsigned int position) {
    OtpHeader header;
    return otp::CheckStoredCopy(position, header);
}

extern "C" int CheckOemOtpInfoByName(const char* positionName) {
    if (positionName == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return -1;
    return CheckOemOtpInfo(row->position);
}

extern "C" int CheckOemOtpInfoByHash(unsigned int position, const char* digestText) {
    if (digestText == nullptr)
        return -1;
    OtpHeader checked;
    if (otp::CheckStoredCopy(position, checked) != 0) {
        OTP_LOGE("%s, CheckOemOtpInfo failed", __func__);
        return -1;
    }
    return CheckHeaderHash(position, digestText, checked);
}

int CheckConcatString(const char* fuseIdText, unsigned char* data, unsigned long dataLength, const char* checkHash) {
    if (fuseIdText == nullptr || data == nullptr || checkHash == nullptr)
        return -1;
    // The hex conversion takes a 32-bit count: a length that does not fit fails as too long, instead of being
    // cut down to a shorter range whose digest would then be checked.
    if (dataLength > UINT_MAX) {
        OTP_LOGE("%s, ConvertBinToString failed", __func__);
        return -1;
    }
    // The hex text may take up to 262144 characters, and the digested text up to 262203 (a fuse-ID text of up to
    // 59 characters in front of the longest hex text). Each buffer is sized to what this call can use within
    // those bounds, with one spare byte that keeps the text terminated even when the bound is filled: the limits,
    // results and messages are those of the full-size buffers, without clearing half a megabyte per call.
    size_t hexCapacity =
        (dataLength == 0 || dataLength > otp::kCompressedWorkSize) ? otp::kHexWorkSize : 2 * dataLength;
    otp::HeapBuffer strBuf = otp::AllocateBuffer(hexCapacity + 1);
    if (strBuf == nullptr)
        return -1;
    if (memset_s(strBuf.get(), hexCapacity + 1, 0, hexCapacity + 1) != EOK) {
        OTP_LOGE("%s, memset for strBuf failed", __func__);
        return -1;
    }
    size_t concatCapacity = std::min(strlen(fuseIdText) + hexCapacity + 1, otp::kConcatWorkSize);
    otp::HeapBuffer concatStr = otp::AllocateBuffer(concatCapacity);
    if (concatStr == nullptr)
        return -1;
    if (memset_s(concatStr.get(), concatCapacity, 0, concatCapacity) != EOK) {
        OTP_LOGE("%s, memset for concatStr failed", __func__);
        return -1;
    }
    auto* hexText = reinterpret_cast<char*>(strBuf.get());
    if (ConvertBinToString(data, static_cast<unsigned int>(dataLength), hexText,
                           static_cast<unsigned int>(hexCapacity)) != 0) {
        OTP_LOGE("%s, ConvertBinToString failed", __func__);
        return -1;
    }
    auto* concat = reinterpret_cast<char*>(concatStr.get());
    int concatLength = snprintf_s(concat, concatCapacity, concatCapacity - 1, "%s%s", fuseIdText, hexText);
    if (concatLength < 0) {
        OTP_LOGE("%s, snprintf_s failed", __func__);
        return -1;
    }
    OTP_LOGI("%s, concatStr len: %zu | strBuf len: %zu", __func__, static_cast<size_t>(concatLength),
             static_cast<size_t>(2 * dataLength));
    return HashCompareSec(concat, static_cast<unsigned int>(concatLength), checkHash, TextLength32(checkHash)) == 0
               ? 0
               : -1;
}

int VerifyOtp(const char* otpText, unsigned long textLength, const char* fuseIdText, const char* checkHash) {
    unsigned long byteCount = textLength / 2;  // an odd last character is ignored
    // The decode buffer holds 262144 bytes; anything longer is refused before a character is decoded. (Data over
    // 131072 bytes fails the check digest's hex conversion anyway.)
    if (byteCount > otp::kHexWorkSize)
        return -1;
    otp::HeapBuffer data = otp::AllocateBuffer(byteCount == 0 ? 1 : byteCount);
    if (data == nullptr)
        return -1;
    if (ConvertStringToBin(otpText, static_cast<unsigned int>(textLength), data.get(),
                           static_cast<unsigned int>(byteCount)) != 0) {
        return -1;
    }
    return CheckConcatString(fuseIdText, data.get(), byteCount, checkHash) == 0 ? 0 : -1;
}
