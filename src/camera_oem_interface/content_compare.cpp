// Is the position's stored copy valid and the same data that a caller holds: by the caller's check digest over
// the body compressed again, or by the digest of the caller's own compressed text once inflated.
#include <zlib.h>

#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/header_record.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace otp {
namespace {

// SHA-256 of the stored body of `position`, as its header gives the length; 0 or -1.
int StoredBodyDigest(unsigned int position, unsigned char (&digest)[kDigestSize]) {
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != 0)
        return -1;
    if (ReadOemOtpHeader(position, &header) != 0)
        return -1;
    HeapBuffer body = AllocateBuffer(kBodyWorkSize);
    if (body == nullptr)
        return -1;
    int length = BodyReadLength(header.otpLength);
    if (ReadOemOtpInfo(position, body.get(), length) != 0)
        return -1;
    return GenerateHash(body.get(), length, digest);
}

// SHA-256 of the caller's compressed OTP text once inflated; 0 or -1.
int InflatedTextDigest(const char* otpText, size_t textLength, unsigned char (&digest)[kDigestSize]) {
    HeapBuffer out = AllocateBuffer(kBodyWorkSize);
    if (out == nullptr)
        return -1;
    unsigned long outLength = kBodyWorkSize;
    if (UncompressOtp(otpText, textLength, out.get(), &outLength) != 0)
        return -1;
    if (outLength > kBodyWorkSize)
        return -1;
    return GenerateHash(out.get(), static_cast<int>(outLength), digest);
}

}  // namespace
}  // namespace otp

int CheckCompressData(int position, const char* fuseIdText, const char* checkHash) {
    if (fuseIdText == nullptr || checkHash == nullptr)
        return -1;
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != 0)
        return -1;
    if (ReadOemOtpHeader(static_cast<unsigned int>(position), &header) != 0) {
        OTP_LOGE("%s, ReadOemOtpHeader failed", __func__);
        return -1;
    }
    OTP_LOGD("%s, header otpLength: %zu", __func__, header.otpLength);

    otp::HeapBuffer body = otp::AllocateBuffer(otp::kBodyWorkSize);
    if (body == nullptr)
        return -1;
    otp::HeapBuffer compressed = otp::AllocateBuffer(otp::kBodyWorkSize);
    if (compressed == nullptr)
        return -1;
    uLongf compressedLength = otp::kBodyWorkSize;

    int length = otp::BodyReadLength(header.otpLength);
    if (ReadOemOtpInfoFunc(static_cast<unsigned int>(position), "", body.get(), length) != 0) {
        OTP_LOGE("%s, ReadOemOtpInfoFunc failed", __func__);
        return -1;
    }
    // The default level, as the factory side compresses; other settings give other bytes and do not match.
    if (compress(compressed.get(), &compressedLength, body.get(), static_cast<uLong>(length)) != Z_OK) {
        OTP_LOGE("%s, compress failed", __func__);
        return -1;
    }
    OTP_LOGI("%s, otpHeader.length: %zu | comprBufLen: %lu", __func__, header.otpLength, compressedLength);
    return CheckConcatString(fuseIdText, compressed.get(), compressedLength, checkHash) == 0 ? 0 : -1;
}

extern "C" {

int CheckOemOtpInfoWithHash(const char* positionName, const char* checkHash) {
    if (positionName == nullptr || checkHash == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr) {
        OTP_LOGE("%s, GetInfoTblByName failed", __func__);
        return -1;
    }
    if (CheckOemOtpInfo(row->position) != 0) {
        OTP_LOGE("%s, CheckOemOtpInfo failed", __func__);
        return -1;
    }
    char fuseId[otp::kFuseIdTextBufferSize];
    if (memset_s(fuseId, sizeof(fuseId), 0, sizeof(fuseId)) != 0)
        return -1;
    if (GetCameraFuseId(positionName, fuseId, OTP_FUSE_ID_TEXT_MAX) != 0) {
        OTP_LOGE("%s, GetSensorSnByStr failed", __func__);
        return -1;
    }
    return CheckCompressData(static_cast<int>(row->position), fuseId, checkHash);
}

int CompareOemOtpContent(unsigned int position, const char* otpText, size_t textLength) {
    // The caller's text is looked at only once the stored copy is known to be sound.
    if (CheckOemOtpInfo(position) != 0) {
        OTP_LOGE("%s, CheckOemOtpInfo failed", __func__);
        return -1;
    }
    unsigned char stored[otp::kDigestSize];
    unsigned char offered[otp::kDigestSize];
    if (memset_s(stored, sizeof(stored), 0, sizeof(stored)) != 0 ||
        memset_s(offered, sizeof(offered), 0, sizeof(offered)) != 0) {
        return -1;
    }
    if (otp::StoredBodyDigest(position, stored) != 0)
        return -1;
    if (otp::InflatedTextDigest(otpText, textLength, offered) != 0)
        return -1;
    if (memcmp(stored, offered, sizeof(stored)) != 0) {
        OTP_LOGE("%s: Hash Compare ERROR.\n", __func__);
        return -1;
    }
    return 0;
}

}  // extern "C"
