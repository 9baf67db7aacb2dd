/*
 * Puts the emulator in front as one argument, not split at spaces, then exposes the strings' own
 * buffers as an argv array.
 */
#include "support/built_program.h"

#include <cstring>

namespace otp_test {

std::vector<std::string> BuiltProgramCommand(std::vector<std::string> argv) {
    if (std::strlen(OTP_TEST_EMULATOR) > 0)
        argv.insert(argv.begin(), OTP_TEST_EMULATOR);
    return argv;
}

std::vector<char*> ArgvPointers(std::vector<std::string>& args) {
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace otp_test
