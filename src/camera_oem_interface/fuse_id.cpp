// The sensor's fuse ID, read from the fuse-ID file of a camera position. The file is written by others and only
// read here, afresh on every call.
#include <unistd.h>

#include <cstring>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/device_path.h"
#include "common/log.h"
#include "common/regular_file.h"

namespace {

// Opens the fuse-ID file of `row` read-only; -1 when it cannot be opened or is not a regular file (another
// process writes it, and a FIFO or a device there must not hang the caller).
int OpenFuseIdFile(const CameraInfoTbl* row) {
    char path[otp::kMaxDevicePath];
    if (otp::ResolveDevicePath(row->fuseIdPath, path, sizeof(path)) != 0)
        return -1;
    return otp::OpenRegularFile(path);
}

}  // namespace

int GetCameraInfo(const char* positionName, char* out, unsigned long outSize) {
    if (out == nullptr || outSize == 0) {
        OTP_LOGE("%s: parameters invalid, len = %zu.\n", __func__, static_cast<size_t>(outSize));
        return -1;
    }
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    int fd = row == nullptr ? -1 : OpenFuseIdFile(row);
    if (fd < 0) {
        OTP_LOGE("%s: open the camera node fail.\n", __func__);
        return -1;
    }
    // Every byte is kept as it is, NUL included, up to one short of the capacity, which keeps the terminator. The
    // file is read in bulk rather than byte by byte: a check reads it on every call, and the bytes are the same.
    size_t p = otp::ReadUpTo(fd, out, outSize - 1);
    out[p] = '\0';
    close(fd);
    return 0;
}

extern "C" int GetCameraFuseId(const char* positionName, char* fuseId, int count) {
    if (positionName == nullptr || fuseId == nullptr)
        return -1;
    char fileBytes[otp::kCameraInfoBufferSize];
    if (memset_s(fileBytes, sizeof(fileBytes), 0, sizeof(fileBytes)) != EOK ||
        GetCameraInfo(positionName, fileBytes, sizeof(fileBytes)) != 0) {
        OTP_LOGE("%s, GetCameraInfo failed", __func__);
        return -1;
    }
    if (count < 0 || static_cast<size_t>(count) > OTP_FUSE_ID_TEXT_MAX ||
        memcpy_s(fuseId, otp::kFuseIdTextBufferSize, fileBytes, static_cast<size_t>(count)) != EOK) {
        OTP_LOGE("%s, GetCameraInfo failed", __func__);
        return -1;
    }
    fuseId[count] = '\0';
    ToUpperStr(fuseId, static_cast<int>(strlen(fuseId)));
    return 0;
}

extern "C" int GetCameraFuseIdByPosition(unsigned int position, char* fuseId) {
    if (fuseId == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTblByPosition(position);
    if (row == nullptr)
        return -1;
    OTP_LOGD("%s, find %s", __func__, row->name);
    return GetCameraFuseId(row->name, fuseId, OTP_FUSE_ID_TEXT_MAX);
}

void ReadFuseIdTag(const char* positionName, int* fd) {
    if (fd == nullptr)
        return;
    const CameraInfoTbl* row = GetInfoTblByName(positionName);
    if (row == nullptr)
        return;
    *fd = OpenFuseIdFile(row);
}
