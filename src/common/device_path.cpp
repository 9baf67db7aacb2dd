/*
 * Joins a device path to a root prefix, which stays empty outside host-simulation builds.
 */
#include "common/device_path.h"

#include <cstdlib>
#include <cstring>

namespace otp {

int ResolveDevicePath(const char* devicePath, char* out, size_t outSize) {
    if (devicePath == nullptr || out == nullptr || outSize == 0)
        return -1;
    out[0] = '\0';
    const char* root = "";
#ifdef OTP_HOST_SIMULATION
    const char* env = getenv("OTP_DEVICE_ROOT");
    if (env != nullptr)
        root = env;
#endif
    size_t rootLen = strlen(root);
    size_t pathLen = strlen(devicePath);
    // Testing rootLen first keeps the subtraction from wrapping; >= leaves room for the
    // terminator, so lengths 4 and 5 need an outSize of 10.
    if (rootLen >= outSize || pathLen >= outSize - rootLen)
        return -1;
    memcpy(out, root, rootLen);
    memcpy(out + rootLen, devicePath, pathLen + 1);
    return 0;
}

}  // namespace otp
