// What every command shares: the global options, the two kinds of failure, and the exit statuses.
#ifndef OTPCTL_CONTEXT_H
#define OTPCTL_CONTEXT_H

#include <stdexcept>
#include <string>

namespace otpctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Bad usage: an argument that names nothing, is not hex, is out of range, or a file that cannot be read.
// The message is one line and names the argument.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operation was tried and did not succeed.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
