#include "otp_access.h"

#include <climits>
#include <cstring>

#include "bounds_checked.h"
#include "device_layout.h"
#include "errors.h"

namespace otpctl {
namespace {

using otp_layout::kExtendedNameSize;
using otp_layout::kHeaderProcessOffset;
using otp_layout::kHeaderRecordSize;
using otp_layout::kModuleSnTextLength;

}  // namespace

// The reference points at the library's own row, not at a copy.
const CameraInfoTbl& PositionRow(unsigned int position) {
    const CameraInfoTbl* row = GetInfoTblByPosition(position);
    // The tool only asks for positions it has checked; a missing row means a library it cannot work with.
    if (row == nullptr)
        throw OperationError("the library has no row for position " + std::to_string(position));
    return *row;
}

std::string PositionName(unsigned int position) {
    return PositionRow(position).name;
}

size_t MaxBodyLength(unsigned int position) {
    const CameraInfoTbl& row = PositionRow(position);
    // A second chunk needs a second record type, which only some rows have.
    bool twoChunks = row.bodyType[1] >= otp_layout::kMinRecordType && row.bodyType[1] <= otp_layout::kMaxRecordType;
    return twoChunks ? OTP_BODY_MAX_LENGTH : OTP_BODY_CHUNK_SIZE;
}

std::optional<HeaderView> ReadHeader(unsigned int position) {
    OtpHeader header;
    std::memset(&header, 0, sizeof(header));
    if (ReadOemOtpHeader(position, &header) != 0)
        return std::nullopt;
    HeaderView view;
    view.position = header.position;
    view.version = header.version;
    view.length = header.otpLength;
    std::memcpy(view.digest.data(), header.hash, view.digest.size());
    std::memcpy(view.fuseId.data(), header.fuseId, view.fuseId.size());
    int status = 0;
    if (GetEepromStatus(PositionName(position).c_str(), &status) == 0)
        view.statusByte = status;
    unsigned char record[kHeaderRecordSize] = {};
    if (ReadOemOtpHeaderFunc(position, "", record) == 0)
        view.processName = static_cast<char>(record[kHeaderProcessOffset]);
    return view;
}

std::string StoredByKey(char processName) {
    // The byte is a character, so '2' matches and the number 2 does not. StoredByText switches on
    // the same values, and a new writer must be added to both.
    switch (processName) {
        case '2':
            return "hidl";
        case '3':
            return "diag";
        default:
            return "unknown";
    }
}

std::string StoredByText(char processName) {
    switch (processName) {
        case '2':
            return "camera service";
        case '3':
            return "diag tool";
        default:
            return "unknown";
    }
}

std::string StatusMeaning(int status) {
    switch (status) {
        case OTP_STATUS_VALID:
            return "valid";
        case OTP_STATUS_UNREADABLE:
            return "unreadable";
        case OTP_STATUS_OTHER_SENSOR:
            return "other sensor";
        case OTP_STATUS_DAMAGED:
            return "damaged";
        default:
            return "unknown";
    }
}

PositionStatus QueryStatus(unsigned int position) {
    PositionStatus result;
    int support = 0;
    int status = INT_MIN;  // left alone by the library for a position without support
    if (GetOemOtpStatusByPosition(position, &support, &status) != 0)
        return result;
    result.queried = true;
    result.supported = support == 1;
    if (status != INT_MIN)
        result.status = status;
    int length = GetOemOtpLength(position);
    if (length >= 0) {
        result.length = static_cast<size_t>(length);
        unsigned char record[kHeaderRecordSize] = {};
        if (ReadOemOtpHeaderFunc(position, "", record) == 0)
            result.processName = static_cast<char>(record[kHeaderProcessOffset]);
    }
    return result;
}

std::optional<std::string> SensorFuseId(unsigned int position) {
    // The extra zeroed byte keeps the text terminated even if the library fills all
    // OTP_FUSE_ID_TEXT_MAX characters.
    char text[OTP_FUSE_ID_TEXT_MAX + 1] = {};
    if (GetCameraFuseIdByPosition(position, text) != 0)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::vector<unsigned char>> ReadBody(unsigned int position) {
    int length = GetOemOtpLength(position);
    if (length <= 0)
        return std::nullopt;
    // The buffer is sized from the length just reported, and the same length is passed to the
    // read, so the two must stay in step.
    std::vector<unsigned char> body(static_cast<size_t>(length));
    if (ReadOemOtpInfo(position, body.data(), length) != 0)
        return std::nullopt;
    return body;
}

int WriteVerified(unsigned int position, const std::string& otpText, const std::string& checkDigest,
                  WriteSource source) {
    int p = static_cast<int>(position);
    // Any source other than kHidl takes the diag path, so a new WriteSource value would need its
    // own branch.
    return source == WriteSource::kHidl ? WriteOemOtpInfoFromHidl(p, otpText.c_str(), checkDigest.c_str())
                                        : WriteOemOtpInfoFromDiag(p, otpText.c_str(), checkDigest.c_str());
}

Identity ReadIdentity(unsigned int position, const std::string& sensorName) {
    Identity id;
    int p = static_cast<int>(position);
    if (int index = GetVendorCodeIdx(p); index >= 0)
        id.vendorCodeIndex = index;
    if (int index = GetModuleSnIdx(p); index >= 0)
        id.moduleSnIndex = index;
    if (id.vendorCodeIndex) {
        unsigned int index = static_cast<unsigned int>(*id.vendorCodeIndex);
        if (int code = GetVendorCode(p, index); code >= 0)
            id.vendorCode = code;
        if (id.vendorCode) {
            if (const VendorInfo* info = GetVendorInfo(*id.vendorCode))
                id.vendorName = info->name;
        }
        if (!sensorName.empty()) {
            char extended[kExtendedNameSize] = {};
            if (GetExtendName(p, index, sensorName.c_str(), extended) == 0)
                id.extendedName.assign(extended, strnlen(extended, sizeof(extended)));
        }
    }
    if (!sensorName.empty()) {
        // The rewritten name is copied without a terminator; the zeroed spare byte ends it.
        std::vector<char> rewritten(sensorName.size() + 1, '\0');
        if (UpdateVendorNameByPosition(p, sensorName.c_str(), rewritten.data(), rewritten.size()) == 0)
            id.rewrittenName = rewritten.data();
    }
    char sn[kModuleSnTextLength + 1] = {};
    if (GetModuleSnFromProvbank(PositionName(position).c_str(), sn, kModuleSnTextLength) == 0)
        id.moduleSn.assign(sn, kModuleSnTextLength);
    return id;
}

std::string LibraryVersion() {
    const char* version = GetOvSecureCVersion(nullptr);
    return version != nullptr ? version : "unknown";
}

std::optional<std::vector<int>> AnnouncedPositions() {
    std::vector<int> ids;
    // An empty list is a successful answer and stays distinct from nullopt, which means the call
    // failed.
    if (GetCameraPositionIdList(ids) != 0)
        return std::nullopt;
    return ids;
}

}  // namespace otpctl
