// Does a position keep a provbank copy, and what state is that copy in.
#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/header_record.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace {

// The result of a status query that could not be made; every other result is an OtpStatus.
constexpr int kQueryFailed = -1;

}  // namespace

extern "C" {

// Each failure answers 0, so a caller cannot tell a failed lookup from a position whose flag is
// not kSupportFlagYes.
int IsCameraOemOtpSupport(const char* positionName) {
    if (positionName == nullptr)
        return 0;
    char info[otp::kCameraInfoBufferSize];
    if (memset_s(info, sizeof(info), 0, sizeof(info)) != 0)
        return 0;
    if (GetCameraInfo(positionName, info, sizeof(info)) != 0) {
        OTP_LOGE("%s, GetCameraInfo failed", __func__);
        return 0;
    }
    char flag[otp::kSupportFlagBufferSize];
    if (memset_s(flag, sizeof(flag), 0, sizeof(flag)) != 0)
        return 0;
    // The flag is a fixed-length slice of the info text and memcpy_s adds no terminator. The log
    // line and strcmp below rely on a zero byte left from the memset, so kSupportFlagLength must
    // stay below kSupportFlagBufferSize.
    if (memcpy_s(flag, sizeof(flag), info + otp::kSupportFlagOffset, otp::kSupportFlagLength) != 0)
        return 0;
    OTP_LOGD("%s, oemOtpSupport:%s", __func__, flag);
    return strcmp(flag, otp::kSupportFlagYes) == 0 ? 1 : 0;
}

int IsOemOtpSupport(unsigned int position) {
    const CameraInfoTbl* row = GetInfoTblByPosition(position);
    if (row == nullptr)
        return 0;
    return IsCameraOemOtpSupport(row->name);
}

// The first step that fails decides the answer: header read, body read, integrity, then fuse ID.
// OTP_STATUS_OTHER_SENSOR is therefore reported only for a copy that has already proved readable
// and undamaged.
int GetCameraOemOtpStatus(const char* positionName) {
    if (positionName == nullptr)
        return kQueryFailed;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return kQueryFailed;

    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != 0)
        return kQueryFailed;
    if (ReadOemOtpHeader(row->position, &header) != 0)
        return OTP_STATUS_UNREADABLE;

    // The body is read once here only to tell an unreadable copy from a damaged one.
    otp::HeapBuffer body = otp::AllocateBuffer(otp::kBodyWorkSize);
    if (body == nullptr)
        return kQueryFailed;
    // The read length is derived from the header's otpLength, so the header has to be read first.
    int readResult = ReadOemOtpInfo(row->position, body.get(), otp::BodyReadLength(header.otpLength));
    body.reset();
    if (readResult != 0)
        return OTP_STATUS_UNREADABLE;

    if (CheckOemOtpOnly(positionName, header) != 0)
        return OTP_STATUS_DAMAGED;
    return CheckFuseIdIsSame(positionName, header) ? OTP_STATUS_VALID : OTP_STATUS_OTHER_SENSOR;
}

// The return value tells only whether the query could be made; the verdict goes to *valid.
int GetOemOtpStatus(const char* positionName, int* valid) {
    if (positionName == nullptr || valid == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return -1;
    int support = IsCameraOemOtpSupport(positionName) == 1 ? 1 : 0;
    // An unsupported position counts as valid whatever this check says: support 0 with checkOk 0
    // gives 1, while support 1 with checkOk 0 gives 0.
    int checkOk = CheckOemOtpInfo(row->position) == 0 ? 1 : 0;
    OTP_LOGD("%s, OemOtpSupport:%d | checkOemOtpInfoOk:%d", __func__, support, checkOk);
    *valid = (checkOk != 0 || support == 0) ? 1 : 0;
    return 0;
}

// A return of 0 does not mean that *status was written: an unsupported position leaves it
// untouched, so callers must look at *support first. When written, it can still be -1, if the
// status query itself failed.
int GetOemOtpStatusByPosition(unsigned int position, int* support, int* status) {
    if (support == nullptr || status == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByPosition(position);
    if (row == nullptr)
        return -1;
    int supported = IsCameraOemOtpSupport(row->name);
    *support = supported;
    if (supported != 1) {
        OTP_LOGD("%s, IsCameraOemOtpSupport not support", __func__);
        return 0;
    }
    *status = GetCameraOemOtpStatus(row->name);
    return 0;
}

}  // extern "C"
