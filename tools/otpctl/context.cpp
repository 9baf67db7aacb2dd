#include "context.h"

#include <sys/stat.h>

#include <cstdlib>

#include "errors.h"
#include "files.h"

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

std::string DeviceRoot() {
#ifdef OTP_HOST_SIMULATION
    const char* root = getenv("OTP_DEVICE_ROOT");
    if (root != nullptr)
        return root;
#endif
    return "";
}

std::string ResolveDevicePath(const std::string& devicePath) {
    return DeviceRoot() + devicePath;
}

}  // namespace otpctl
