// The otpctl command line: global options, the commands, and the mapping of every outcome to an exit status.
#ifndef OTPCTL_APP_H
#define OTPCTL_APP_H

namespace otpctl {

// Parses the command line and runs the command. Returns the exit status: 0 success, 1 the operation failed,
// 2 bad usage. No exception leaves it.
int RunOtpctl(int argc, char** argv);

}  // namespace otpctl

#endif  // OTPCTL_APP_H
