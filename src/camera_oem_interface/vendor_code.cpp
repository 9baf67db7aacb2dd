// The vendor code stored in a position's OTP body, and the extended name built from it.
#include <climits>
#include <cstdint>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/heap_buffer.h"
#include "common/log.h"

namespace otp {
namespace {

// The header keeps the body length as a size; the body read takes it as a 32-bit int and bounds it itself.
int BodyLengthArgument(size_t otpLength) {
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(otpLength)));
}

}  // namespace
}  // namespace otp

int GetVendorCode(int position, unsigned int index) {
    OtpHeader header;
    if (memset_s(&header, sizeof(header), 0, sizeof(header)) != EOK)
        return -1;
    const unsigned int pos = static_cast<unsigned int>(position);
    if (ReadOemOtpHeader(pos, &header) != 0) {
        OTP_LOGE("%s, ReadOemOtpHeader failed", __func__);
        return -1;
    }
    OTP_LOGD("%s, header otpLength: %zu", __func__, header.otpLength);

    otp::HeapBuffer body = otp::AllocateBuffer(otp::kVendorBodyBufferSize);
    if (!body)
        return -1;
    const int length = otp::BodyLengthArgument(header.otpLength);
    if (ReadOemOtpInfoFunc(pos, "", body.get(), length) != 0) {
        OTP_LOGE("%s, ReadOemOtpInfoFunc failed", __func__);
        return -1;
    }
    // A successful read took `length` bytes (at most the body bound, far below the buffer size); the byte must lie
    // inside what was read.
    if (index >= otp::kVendorBodyBufferSize || length <= 0 || index >= static_cast<unsigned int>(length))
        return -1;
    const int code = body[index];
    OTP_LOGD("%s, vendor code is %d", __func__, code);
    return code;
}

extern "C" int GetExtendName(int position, unsigned int index, const char* name, char* out) {
    if (name == nullptr || out == nullptr)
        return -1;
    const int code = GetVendorCode(position, index);
    OTP_LOGD("%s, vendorCode is %d", __func__, code);
    if (code == -1)
        return -1;
    return GetExtendNameByCode(code, name, out, otp::kExtendNameOutSize);
}
