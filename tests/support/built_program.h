// Command lines for the programs of this build that a test starts. A cross-built suite runs under the build's
// emulator; the programs a test starts are built for the same target, and the host need not know to hand them to
// the emulator by itself.
#ifndef OTP_TESTS_BUILT_PROGRAM_H
#define OTP_TESTS_BUILT_PROGRAM_H

#include <string>
#include <vector>

namespace otp_test {

// `argv` (program path first) behind the emulator when there is one, unchanged otherwise.
std::vector<std::string> BuiltProgramCommand(std::vector<std::string> argv);

// Null-terminated pointers into `args` for execv or posix_spawn; valid while `args` is unchanged.
std::vector<char*> ArgvPointers(std::vector<std::string>& args);

}  // namespace otp_test

#endif  // OTP_TESTS_BUILT_PROGRAM_H
