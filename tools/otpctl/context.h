// What every command shares: the global options and the device root they put in effect.
#ifndef OTPCTL_CONTEXT_H
#define OTPCTL_CONTEXT_H

#include <string>

namespace otpctl {

struct Context {
    std::string root;  // --root; empty: the environment's OTP_DEVICE_ROOT, else the device's own paths
    bool json = false;
    bool compact = false;  // --compact: the JSON document on one line
    int verbosity = 0;
    std::string command;  // the command given, as "write" or "sim init"; empty before the line is parsed

    // Hands the options to the library through its environment. Must run before the first library call.
    // `createRoot`: a missing --root folder is made (sim init, demo) instead of refused.
    void Apply(bool createRoot) const;
};

// The simulated device root now in effect ("" on a real device).
std::string DeviceRoot();
// `devicePath` (absolute, e.g. "/data/vendor/camera/vexa_sensor0") as the library resolves it, through the
// library's own resolution.
std::string ResolveDevicePath(const std::string& devicePath);
// The folder of the fuse-id files and sensor nodes, resolved: the folder of the library's fuse-id paths.
std::string CameraFolder();
// Before a command reads the device: an OperationError (no-device, permission) when there is no device under
// the root in effect, or this user cannot read its folders, so that the cause is said once instead of every
// position reading as unreadable.
void RequireDevice();

}  // namespace otpctl

#endif  // OTPCTL_CONTEXT_H
