/*
 * Resolves a camera position number or name to its row in one compile-time table, which holds the
 * record types and fuse-ID file path of that position. GetInfoTbl chooses between the two lookups,
 * and GetCameraPositionByName reduces a name to its number. Rows have static storage, so a
 * returned pointer stays valid and is never freed. An unknown key gives nullptr, or -1 from
 * GetCameraPositionByName.
 */
#include "camera_oem_interface/position_table.h"

#include <cstring>

#include "common/log.h"

namespace otp {

// Positions 1 to 6 carry kNoBodyRecordType in bodyType[1]: they have no second body record.
constexpr std::array<CameraInfoTbl, OTP_POSITION_COUNT> CAMERA_INFO_ARRAY = {{
    {0, "CAMERA_M", 0x10, {0x154, 0x15B}, "/data/vendor/camera/backcamerafuseid"},
    {1, "CAMERA_S", 0x11, {0x155, kNoBodyRecordType}, "/data/vendor/camera/frontcamerafuseid"},
    {2, "CAMERA_M1", 0x12, {0x156, kNoBodyRecordType}, "/data/vendor/camera/backsubcamerafuseid"},
    {3, "CAMERA_S1", 0x13, {0x157, kNoBodyRecordType}, "/data/vendor/camera/frontsubcamerafuseid"},
    {4, "CAMERA_M2", 0x14, {0x158, kNoBodyRecordType}, "/data/vendor/camera/backthirdcamerafuseid"},
    {5, "CAMERA_S2", 0x15, {0x159, kNoBodyRecordType}, "/data/vendor/camera/frontthirdcamerafuseid"},
    {6, "CAMERA_M3", 0x16, {0x15A, kNoBodyRecordType}, "/data/vendor/camera/backforthcamerafuseid"},
}};

namespace {

// The invariants the record access code relies on.
constexpr bool TableIsConsistent() {
    for (unsigned int i = 0; i < OTP_POSITION_COUNT; ++i) {
        const CameraInfoTbl& row = CAMERA_INFO_ARRAY[i];
        // Row i must sit at index i because GetInfoTblByPosition indexes directly. Row 3, for
        // example, needs header type 0x10 + 3 = 0x13 and first body type 0x154 + 3 = 0x157.
        if (row.position != i || row.headerType != kHeaderSubTypeBase + i || row.bodyType[0] != kBodyTypeBase + i) {
            return false;
        }
        if (row.bodyType[1] != (i == 0 ? kSecondBodyTypeOfPosition0 : kNoBodyRecordType))
            return false;
    }
    return true;
}
static_assert(TableIsConsistent(), "CAMERA_INFO_ARRAY breaks its invariants");

}  // namespace
}  // namespace otp

const CameraInfoTbl* GetInfoTblByName(const char* positionName) {
    if (positionName == nullptr)
        return nullptr;
    // Whole names are compared, case-sensitively, so "CAMERA_M" does not match the "CAMERA_M1"
    // row.
    for (const CameraInfoTbl& row : otp::CAMERA_INFO_ARRAY) {
        if (strcmp(row.name, positionName) == 0)
            return &row;
    }
    OTP_LOGD("%s, positonName %s not found in the map. %d", __func__, positionName, __LINE__);
    return nullptr;
}

const CameraInfoTbl* GetInfoTblByPosition(unsigned int position) {
    if (position >= OTP_POSITION_COUNT) {
        OTP_LOGD("%s, position %u not found in the map. %d", __func__, position, __LINE__);
        return nullptr;
    }
    return &otp::CAMERA_INFO_ARRAY[position];
}

const CameraInfoTbl* GetInfoTbl(unsigned int position, const char* positionName) {
    // A non-empty name decides alone: position is then ignored, and an unknown name does not fall
    // back to it.
    if (positionName != nullptr && positionName[0] != '\0')
        return GetInfoTblByName(positionName);
    return GetInfoTblByPosition(position);
}

extern "C" int GetCameraPositionByName(const char* positionName, size_t nameLength) {
    // The name must be null-terminated, since nameLength is only tested for zero and does not
    // bound the comparison.
    if (positionName == nullptr || nameLength == 0) {
        OTP_LOGE("%s, GetCameraPositionByName parameters is wrong", __func__);
        return -1;
    }
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr) {
        OTP_LOGE("%s, not found camera position for %s", __func__, positionName);
        return -1;
    }
    return static_cast<int>(row->position);
}
