// Plain body access: thin entries over the record operations, adding one message each. Reading addresses the
// position by number, writing and erasing by name.
#include <cstdlib>

#include "camera_oem_interface.h"
#include "common/log.h"

extern "C" {

int ReadOemOtpInfo(unsigned int position, unsigned char* buffer, int length) {
    if (buffer == nullptr)
        return -1;
    if (ReadOemOtpInfoFunc(position, "", buffer, length) == 0)
        return 0;
    OTP_LOGE("%s: read otp body failed, %s:%d", __func__, __FILE__, __LINE__);
    return -1;
}

int WriteOemOtpInfo(const char* positionName, const char* data, int length) {
    if (positionName == nullptr || data == nullptr)
        return -1;
    if (WriteOemOtpInfoFunc(0, positionName, data, length) == 0)
        return 0;
    OTP_LOGE("%s: write otp body failed", __func__);
    return -1;
}

int EraseProvbank(const char* positionName) {
    if (positionName == nullptr)
        return -1;
    if (EraseOemOtpInfoFunc(positionName) == 0)
        return 0;
    OTP_LOGE("%s, erase body failed", __func__);
    return -1;
}

}  // extern "C"

void FreeFunc(unsigned char* buffer) {
    free(buffer);
}
