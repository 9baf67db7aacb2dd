// What every command shares: the global options and the device root they put in effect.
#ifndef OTPCTL_CONTEXT_H
#define OTPCTL_CONTEXT_H

#include <string>

namespace otpctl {

struct Context {
    std::string root;  // --root; empty: the environment's OTP_DEVICE_ROOT, else the device's own paths
    bool json = false;
    int verbosity = 0;

    // Hands the options to the library through its environment. Must run before the first library call.
    // `createRoot`: a missing --root folder is made (sim init, demo) instead of refused.
    void Apply(bool createRoot) const;
};

// The simulated device root now in effect ("" on a real device).
std::string DeviceRoot();
// `devicePath` (absolute, e.g. "/data/vendor/camera/vexa_sensor0") as the library resolves it.
std::string ResolveDevicePath(const std::string& devicePath);

}  // namespace otpctl

#endif  // OTPCTL_CONTEXT_H
