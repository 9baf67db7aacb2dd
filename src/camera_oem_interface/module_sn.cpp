// The module serial number stored in a position's OTP body, handed out as hexadecimal text.
#include <array>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_name.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

extern "C" int GetModuleSnFromProvbank(const char* positionName, char* sn, size_t snLen) {
    if (positionName == nullptr || sn == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return -1;
    const int index = GetModuleSnIdx(static_cast<int>(row->position));
    if (index < 0 || static_cast<size_t>(index) > otp::kModuleSnReadBufferSize - otp::kModuleSnLength)
        return -1;

    std::array<unsigned char, otp::kModuleSnReadBufferSize> buffer = {};
    const int readLength = index + static_cast<int>(otp::kModuleSnLength);
    if (ReadOemOtpInfoFunc(0, positionName, buffer.data(), readLength) != 0)
        return -1;
    std::array<unsigned char, otp::kModuleSnLength> serial = {};
    const int copied = memcpy_s(serial.data(), serial.size(), buffer.data() + index, otp::kModuleSnLength);
    if (snLen < otp::kModuleSnTextLength || copied != EOK)
        return -1;

    // Converted into a terminated local text first, so that `sn` gets all 60 characters or none and the log can
    // print them.
    std::array<char, otp::kModuleSnTextLength + 1> text = {};
    if (ConvertBinToString(serial.data(), static_cast<unsigned int>(serial.size()), text.data(),
                           static_cast<unsigned int>(otp::kModuleSnTextLength)) != 0) {
        return -1;
    }
    if (memcpy_s(sn, snLen, text.data(), otp::kModuleSnTextLength) != EOK)
        return -1;
    OTP_LOGD("%s, module sn from provbank is: %s", __func__, text.data());
    return 0;
}
