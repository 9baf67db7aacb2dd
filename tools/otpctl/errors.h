// The failures every part of the tool reports: a stable reason code for scripts, the exit status it maps to, and
// a one-line message for people.
#ifndef OTPCTL_ERRORS_H
#define OTPCTL_ERRORS_H

#include <stdexcept>
#include <string>

namespace otpctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// 128 + the signal, as a shell reports a process that a signal ended.
constexpr int kExitSignalBase = 128;

// Why a command failed. The code is what --json reports as "reason"; the exit status follows from it alone, so
// one failure has one exit status in every command.
enum class Reason {
    kUsage,           // the command line: unknown command or option, a missing or ill-formed argument
    kNotFound,        // a file named on the command line, or the folder of an output file, does not exist
    kBadOtpText,      // the OTP text is empty, not hex, or an odd number of digits
    kTooLong,         // the body or its OTP text is longer than the position or the library takes
    kNotZlib,         // the OTP text is not a complete zlib stream
    kDigestMismatch,  // the check digest fits neither the OTP text nor the sensor fitted at the position
    kNoFuseId,        // the position has no readable fuse-id file
    kNoCopy,          // nothing is stored at the position (no header, or the body cannot be read)
    kNoMatch,         // verify: the stored copy does not match, or is not valid
    kIncomplete,      // identity: part of the identity cannot be derived
    kNoDevice,        // no device: no --root, no OTP_DEVICE_ROOT and no device folders, or an empty root
    kExists,          // sim init: a device is there already and --force was not given
    kReadOnly,        // the store or an output file is on a read-only file system
    kNoSpace,         // no space or no inodes left for the store or an output file
    kPermission,      // permission denied: device root, store folder, input or output file
    kStoreRefused,    // the provbank store refused a record and the system shows no reason
    kIoError,         // reading or writing a file failed otherwise
    kNoEvent,         // event: no event was logged
    kNoMemory,        // out of memory
    kFailed,          // the library refused and named no step the tool knows
};

struct ReasonInfo {
    Reason reason;
    const char* code;
    int exitStatus;
    const char* meaning;  // for the manual page
};

// Every reason, in the order the manual page lists them.
extern const ReasonInfo kReasons[];
extern const size_t kReasonCount;

const char* ReasonCode(Reason reason);
int ExitStatusFor(Reason reason);

// A failure with its reason; the message is one line and names the argument or the position.
class Failure : public std::runtime_error {
public:
    Failure(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Bad usage: an argument that names nothing, is not hex or is out of range.
class UsageError : public Failure {
public:
    explicit UsageError(const std::string& message, Reason reason = Reason::kUsage) : Failure(reason, message) {}
};

// The operation was tried and did not succeed.
class OperationError : public Failure {
public:
    explicit OperationError(const std::string& message, Reason reason = Reason::kFailed) : Failure(reason, message) {}
};

// The reason a failed file operation's errno shows: read-only, no space, permission, not found, else `otherwise`.
Reason ReasonForErrno(int error, Reason otherwise);

}  // namespace otpctl

#endif  // OTPCTL_ERRORS_H
