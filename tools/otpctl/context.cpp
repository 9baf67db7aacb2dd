#include "context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/device_path.h"
#include "errors.h"
#include "files.h"
#include "otp_access.h"
#include "sim_device.h"

namespace otpctl {

void Context::Apply(bool createRoot) const {
    if (!root.empty()) {
        struct stat st;
        if (stat(root.c_str(), &st) != 0) {
            if (!createRoot)
                throw UsageError("--root " + root + ": no such folder");
            MakeFolders(root, 0755);
        } else if (!S_ISDIR(st.st_mode)) {
            throw UsageError("--root " + root + ": not a folder");
        }
        setenv("OTP_DEVICE_ROOT", root.c_str(), 1);
    }
    // Without -v the environment is left as it is: the host log sink writes nothing unless OTP_LOG_LEVEL is set.
    if (verbosity > 0)
        setenv("OTP_LOG_LEVEL", verbosity > 1 ? "debug" : "info", 1);
}

std::string ResolveDevicePath(const std::string& devicePath) {
    char resolved[otp::kMaxDevicePath];
    if (otp::ResolveDevicePath(devicePath.c_str(), resolved, sizeof(resolved)) != 0)
        throw UsageError("the device root makes " + devicePath + " longer than " +
                         std::to_string(otp::kMaxDevicePath - 1) + " characters");
    return resolved;
}

std::string DeviceRoot() {
    return ResolveDevicePath("");
}

std::string CameraFolder() {
    std::string fuseIdFile = ResolveDevicePath(PositionRow(0).fuseIdPath);
    return fuseIdFile.substr(0, fuseIdFile.rfind('/'));
}

void RequireDevice() {
    std::string root = DeviceRoot();
    std::string camera = CameraFolder();
    std::string store = ProvbankFolder();
    std::string where = root.empty()
                            ? "no --root and no OTP_DEVICE_ROOT, and this machine has no " + camera
                            : root + " holds no simulated device (no " + camera + "; otpctl sim init makes one)";
    struct stat st;
    if (stat(camera.c_str(), &st) != 0) {
        int error = errno;
        if (error == EACCES)
            throw OperationError(camera + ": " + ErrnoText(error) + "; the device cannot be read as this user",
                                 Reason::kPermission);
        throw OperationError("no device: " + where, Reason::kNoDevice);
    }
    if (!S_ISDIR(st.st_mode))
        throw OperationError("no device: " + camera + " is not a folder", Reason::kNoDevice);
    // Readable files and a searchable folder are what the library needs; without them every copy reads as
    // unreadable, which would hide the cause.
    for (const std::string& folder : {camera, store}) {
        if (folder == store && !PathExists(store))
            continue;  // an empty store: made by its first write
        if (access(folder.c_str(), R_OK | X_OK) != 0) {
            int error = errno;
            throw OperationError(folder + ": " + ErrnoText(error) + "; the device cannot be read as this user",
                                 ReasonForErrno(error, Reason::kPermission));
        }
    }
}

}  // namespace otpctl
