// Vendor-name rewriting with the vendor code stored in a position's OTP body.
#include <string>

#include "bounds_checked.h"
#include "camera_multi_compat/sensor_name.h"
#include "camera_oem_interface.h"
#include "common/log.h"

extern "C" int UpdateVendorNameByPosition(int position, const char* sensorName, char* out, size_t outLen) {
    if (sensorName == nullptr || out == nullptr)
        return -1;
    const int index = GetVendorCodeIdx(position);
    if (index == -1)
        return -1;
    // A code that cannot be read (-1) is passed on: it fails the rewrite wherever the name has a code character.
    const int code = GetVendorCode(position, static_cast<unsigned int>(index));
    try {
        std::string rewritten;
        if (HandleVendorName(sensorName, rewritten, code) != 0)
            return -1;
        OTP_LOGI("%s, HandleVendorName success: %s", __func__, rewritten.c_str());
        // No terminator: the rewritten text is never longer than the input, so an in-place rewrite keeps the
        // input's terminator where it was.
        if (memcpy_s(out, outLen, rewritten.data(), rewritten.size()) != EOK) {
            OTP_LOGE("%s, memcpy_s failed", __func__);
            return -1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int UpdateVendorNameFromProvbank(const char* positionName, char* sensorName, size_t len) {
    if (positionName == nullptr || sensorName == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return -1;
    return UpdateVendorNameByPosition(static_cast<int>(row->position), sensorName, sensorName, len);
}
