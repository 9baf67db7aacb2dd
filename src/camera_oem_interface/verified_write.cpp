// The verified write: OTP text (hex of a zlib stream) and its check digest are verified against the fuse ID of
// the sensor fitted at the position, decompressed, and stored as body then header. Nothing reaches the partition
// before the check digest and the stream have both proved good.
#include <zlib.h>

#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace {

constexpr const char* kProcessHidl = "2";
constexpr const char* kProcessDiag = "3";

}  // namespace

namespace otp {

// The common worker of both entries; `processName` ("2" or "3") is recorded in the header.
int WriteOemOtpInfoInner(int position, const char* otpText, const char* checkHash, const char* processName) {
    if (otpText == nullptr || checkHash == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByPosition(static_cast<unsigned int>(position));
    if (row == nullptr)
        return -1;
    char fuseId[kFuseIdTextBufferSize] = {};
    if (GetCameraFuseIdByPosition(row->position, fuseId) != 0)
        return -1;

    size_t textLength = strlen(otpText);
    if (VerifyOtp(otpText, textLength, fuseId, checkHash) != 0)
        return -1;

    HeapBuffer body = AllocateBuffer(kBodyWorkSize);
    if (body == nullptr)
        return -1;
    unsigned long bodyLength = kBodyWorkSize;
    if (UncompressOtp(otpText, textLength, body.get(), &bodyLength) != 0)
        return -1;

    unsigned char digest[kDigestSize] = {};
    if (GenerateHash(body.get(), static_cast<int>(bodyLength), digest) != 0)
        return -1;
    if (WriteOemOtpInfo(row->name, reinterpret_cast<const char*>(body.get()), static_cast<int>(bodyLength)) != 0) {
        return -1;
    }
    return WriteOemOtpHeaderItems(row->name, fuseId, digest, 0, processName, bodyLength) == 0 ? 0 : -1;
}

}  // namespace otp

extern "C" int WriteOemOtpInfoFromDiag(int position, const char* otpText, const char* checkHash) {
    return otp::WriteOemOtpInfoInner(position, otpText, checkHash, kProcessDiag);
}

extern "C" int WriteOemOtpInfoFromHidl(int position, const char* otpText, const char* checkHash) {
    return otp::WriteOemOtpInfoInner(position, otpText, checkHash, kProcessHidl);
}

extern "C" int UncompressOtp(const char* otpText, size_t textLength, unsigned char* out, unsigned long* outLength) {
    if (otpText == nullptr || out == nullptr || outLength == nullptr)
        return -1;
    // The work buffer holds the 131072 bytes of a 262144-character text; a longer text is refused here, before
    // anything is decoded, whoever the caller is.
    if (textLength > OTP_TEXT_MAX_LENGTH)
        return -1;
    // The decoded block needs half the text length, at most the 131072 bytes the bound allows.
    auto blockLength = static_cast<unsigned int>(textLength / 2);
    otp::HeapBuffer work = otp::AllocateBuffer(blockLength == 0 ? 1 : blockLength);
    if (work == nullptr)
        return -1;
    if (ConvertStringToBin(otpText, static_cast<unsigned int>(textLength), work.get(), blockLength) != 0) {
        OTP_LOGE("%s, ConvertStringToBin failed", __func__);
        return -1;
    }
    if (uncompress(out, outLength, work.get(), blockLength) != Z_OK) {
        OTP_LOGE("%s, uncompress failed", __func__);
        return -1;
    }
    return 0;
}
