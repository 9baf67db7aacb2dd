// The two kinds of failure every part of the tool reports, and the exit statuses they map to.
#ifndef OTPCTL_ERRORS_H
#define OTPCTL_ERRORS_H

#include <stdexcept>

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

}  // namespace otpctl

#endif  // OTPCTL_ERRORS_H
