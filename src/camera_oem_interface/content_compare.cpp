// Is the position's stored copy valid and the same data that a caller holds: by the caller's check digest over
// the body compressed again, or by the digest of the caller's own compressed text once inflated.
#include <zlib.h>

#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/header_record.h"
#include "camera_oem_interface/integrity_checks.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace otp {
namespace {

// A comparison's second pass reads header and body again. What it read must be the copy that passed the full
// check (`checked`): a store running since may have left another header, or a body of another copy under it.
// 0 when they belong together; -1 otherwise, or when the body's digest cannot be computed.
int CheckSecondRead(const unsigned char* body, int length, const OtpHeader& header, const OtpHeader& checked,
                    const char* name) {
    unsigned char digest[kDigestSize] = {};
    if (SameStoredBody(header, checked)) {
        if (GenerateHash(body, length, digest) != 0)
            return -1;
        if (memcmp(digest, header.hash, kDigestSize) == 0)
            return 0;
    }
    OTP_LOGE("%s, the stored copy changed during the comparison", name);
    return -1;
}

// SHA-256 of the stored body of `position`, as its header gives the length; 0 or -1. The header and body read
// here must be the copy that passed the full check (`checked`).
int StoredBodyDigest(unsigned int position, const OtpHeader& checked, unsigned char (&digest)[kDigestSize]) {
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
    if (CheckSecondRead(body.get(), length, header, checked, "CompareOemOtpContent") != 0)
        return -1;
    return memcpy_s(digest, kDigestSize, header.hash, kDigestSize) == EOK ? 0 : -1;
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

// CheckCompressData; given `checked`, the header and body read here must also be the copy that passed the full
// check.
int CheckCompressedCopy(int position, const char* fuseIdText, const char* checkHash, const OtpHeader* checked) {
    constexpr const char* kName = "CheckCompressData";
    if (fuseIdText == nullptr || checkHash == nullptr)
        return -1;
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != 0)
        return -1;
    if (ReadOemOtpHeader(static_cast<unsigned int>(position), &header) != 0) {
        OTP_LOGE("%s, ReadOemOtpHeader failed", kName);
        return -1;
    }
    OTP_LOGD("%s, header otpLength: %zu", kName, header.otpLength);

    HeapBuffer body = AllocateBuffer(kBodyWorkSize);
    if (body == nullptr)
        return -1;
    HeapBuffer compressed = AllocateBuffer(kBodyWorkSize);
    if (compressed == nullptr)
        return -1;
    uLongf compressedLength = kBodyWorkSize;

    int length = BodyReadLength(header.otpLength);
    if (ReadOemOtpInfoFunc(static_cast<unsigned int>(position), "", body.get(), length) != 0) {
        OTP_LOGE("%s, ReadOemOtpInfoFunc failed", kName);
        return -1;
    }
    if (checked != nullptr && CheckSecondRead(body.get(), length, header, *checked, "CheckOemOtpInfoWithHash") != 0)
        return -1;
    // The default level, as the factory side compresses; other settings give other bytes and do not match.
    if (compress(compressed.get(), &compressedLength, body.get(), static_cast<uLong>(length)) != Z_OK) {
        OTP_LOGE("%s, compress failed", kName);
        return -1;
    }
    OTP_LOGI("%s, otpHeader.length: %zu | comprBufLen: %lu", kName, header.otpLength, compressedLength);
    return CheckConcatString(fuseIdText, compressed.get(), compressedLength, checkHash) == 0 ? 0 : -1;
}

}  // namespace
}  // namespace otp

int CheckCompressData(int position, const char* fuseIdText, const char* checkHash) {
    return otp::CheckCompressedCopy(position, fuseIdText, checkHash, nullptr);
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
    OtpHeader checked;
    if (otp::CheckStoredCopy(row->position, checked) != 0) {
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
    return otp::CheckCompressedCopy(static_cast<int>(row->position), fuseId, checkHash, &checked);
}

int CompareOemOtpContent(unsigned int position, const char* otpText, size_t textLength) {
    // The caller's text is looked at only once the stored copy is known to be sound.
    OtpHeader checked;
    if (otp::CheckStoredCopy(position, checked) != 0) {
        OTP_LOGE("%s, CheckOemOtpInfo failed", __func__);
        return -1;
    }
    unsigned char stored[otp::kDigestSize];
    unsigned char offered[otp::kDigestSize];
    if (memset_s(stored, sizeof(stored), 0, sizeof(stored)) != 0 ||
        memset_s(offered, sizeof(offered), 0, sizeof(offered)) != 0) {
        return -1;
    }
    if (otp::StoredBodyDigest(position, checked, stored) != 0)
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
