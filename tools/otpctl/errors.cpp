#include "errors.h"

#include <cerrno>

namespace otpctl {

const ReasonInfo kReasons[] = {
    {Reason::kUsage, "usage", kExitUsage,
     "the command line is wrong: an unknown command or option, a missing argument, a value that is no position, "
     "not hex or out of range"},
    {Reason::kNotFound, "not-found", kExitUsage,
     "a file named on the command line, or the folder of an output file, does not exist"},
    {Reason::kBadOtpText, "bad-otp-text", kExitUsage,
     "the OTP text is empty, holds a character that is not a hex digit, or an odd number of digits"},
    {Reason::kTooLong, "too-long", kExitFailed,
     "the body, or its OTP text, is longer than the position or the library takes"},
    {Reason::kNotZlib, "not-zlib", kExitFailed, "the OTP text is not a complete zlib stream"},
    {Reason::kDigestMismatch, "digest-mismatch", kExitFailed,
     "the check digest fits neither the OTP text nor the sensor fitted at the position"},
    {Reason::kNoFuseId, "no-fuse-id", kExitFailed, "the position has no readable fuse-id file"},
    {Reason::kNoCopy, "no-copy", kExitFailed,
     "nothing is stored at the position: no header, or the body records cannot be read"},
    {Reason::kNoMatch, "no-match", kExitFailed, "verify: the stored copy does not match, or is not valid"},
    {Reason::kIncomplete, "incomplete", kExitFailed, "identity: part of the module identity cannot be derived"},
    {Reason::kNoDevice, "no-device", kExitFailed,
     "no device to work on: no --root and no OTP_DEVICE_ROOT and no device folders, or a root without them"},
    {Reason::kExists, "exists", kExitFailed, "sim init: the root holds a device already and --force was not given"},
    {Reason::kReadOnly, "read-only", kExitFailed, "the store or the output file is on a read-only file system"},
    {Reason::kNoSpace, "no-space", kExitFailed, "no space or no inodes are left for the store or the output file"},
    {Reason::kPermission, "permission", kExitFailed,
     "permission denied on the device root, the store folder, an input or an output file"},
    {Reason::kStoreRefused, "store-refused", kExitFailed,
     "the provbank store refused a record and the file system shows no reason"},
    {Reason::kIoError, "io-error", kExitFailed, "reading or writing a file failed otherwise"},
    {Reason::kNoEvent, "no-event", kExitFailed, "event: no event was logged"},
    {Reason::kNoMemory, "no-memory", kExitFailed, "out of memory"},
    {Reason::kFailed, "failed", kExitFailed, "the library refused and named no step otpctl knows"},
};
const size_t kReasonCount = sizeof(kReasons) / sizeof(kReasons[0]);

namespace {

const ReasonInfo& Info(Reason reason) {
    for (const ReasonInfo& info : kReasons) {
        if (info.reason == reason)
            return info;
    }
    return kReasons[kReasonCount - 1];
}

}  // namespace

const char* ReasonCode(Reason reason) {
    return Info(reason).code;
}

int ExitStatusFor(Reason reason) {
    return Info(reason).exitStatus;
}

Reason ReasonForErrno(int error, Reason otherwise) {
    switch (error) {
        case EROFS:
            return Reason::kReadOnly;
        case ENOSPC:
        case EDQUOT:
            return Reason::kNoSpace;
        case EACCES:
        case EPERM:
            return Reason::kPermission;
        case ENOENT:
            return Reason::kNotFound;
        case ENOMEM:
            return Reason::kNoMemory;
        default:
            return otherwise;
    }
}

}  // namespace otpctl
