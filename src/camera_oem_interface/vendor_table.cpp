// The vendor table and the extended name: a sensor name's first token joined to the vendor name of a code.
#include <array>
#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

namespace otp {
namespace {

constexpr int kFirstVendorCode = 1;

// Row i holds code i + 1; the names spell the code as one upper-case hexadecimal digit between "M0" and "0".
constexpr std::array<VendorInfo, 14> VENDOR_INFO_ARRAY = {{
    {1, "M010"},
    {2, "M020"},
    {3, "M030"},
    {4, "M040"},
    {5, "M050"},
    {6, "M060"},
    {7, "M070"},
    {8, "M080"},
    {9, "M090"},
    {10, "M0A0"},
    {11, "M0B0"},
    {12, "M0C0"},
    {13, "M0D0"},
    {14, "M0E0"},
}};

using NameCopy = std::array<char, kExtendNameCopySize>;
using Token = std::array<char, kExtendNameCopySize + 1>;

// The first token of the copy: leading underscores skipped, up to the next underscore, a NUL or the copy's end
// (a 20-character name has no terminator inside the copy). Returns false when there is none.
bool FirstToken(const NameCopy& copy, Token& token) {
    size_t begin = 0;
    while (begin < copy.size() && copy[begin] == '_')
        ++begin;
    size_t end = begin;
    while (end < copy.size() && copy[end] != '_' && copy[end] != '\0')
        ++end;
    if (end == begin)
        return false;
    token.fill('\0');
    for (size_t i = begin; i < end; ++i)
        token[i - begin] = copy[i];
    return true;
}

}  // namespace
}  // namespace otp

const VendorInfo* GetVendorInfo(int vendorCode) {
    const int last = otp::kFirstVendorCode + static_cast<int>(otp::VENDOR_INFO_ARRAY.size()) - 1;
    if (vendorCode < otp::kFirstVendorCode || vendorCode > last) {
        OTP_LOGD("%s, vendorCode %d not found in the map", __func__, vendorCode);
        return nullptr;
    }
    return &otp::VENDOR_INFO_ARRAY[static_cast<size_t>(vendorCode - otp::kFirstVendorCode)];
}

extern "C" int GetExtendNameByCode(int vendorCode, const char* name, char* out, size_t outLen) {
    if (name == nullptr || out == nullptr || outLen == 0)
        return -1;
    OTP_LOGD("%s, vendorCode is %d", __func__, vendorCode);
    const VendorInfo* row = GetVendorInfo(vendorCode);
    if (row == nullptr)
        return -1;

    otp::NameCopy vendorName = {};
    if (memcpy_s(vendorName.data(), vendorName.size(), row->name, strlen(row->name)) != EOK) {
        OTP_LOGE("%s, memcpy_s failed", __func__);
        return -1;
    }
    // Longer names do not fit the copy; reading one past its size is enough to tell.
    otp::NameCopy nameCopy = {};
    if (memcpy_s(nameCopy.data(), nameCopy.size(), name, strnlen(name, nameCopy.size() + 1)) != EOK)
        return -1;
    otp::Token token;
    if (!otp::FirstToken(nameCopy, token))
        return -1;

    if (snprintf_s(out, outLen, outLen - 1, "%s_%s", token.data(), vendorName.data()) < 0) {
        OTP_LOGE("%s, snprintf_s failed", __func__);
        return -1;
    }
    OTP_LOGI("%s, GetExtendName: %s", __func__, out);
    return 0;
}
