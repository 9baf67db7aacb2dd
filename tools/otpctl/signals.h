// SIGINT and SIGTERM held while a library call runs that must not be cut short (a verified write replaces
// several records): the first is kept and acted on once the call has returned and been reported; a second one
// ends the process at once, as a user who presses Ctrl-C twice expects.
#ifndef OTPCTL_SIGNALS_H
#define OTPCTL_SIGNALS_H

#include <csignal>

namespace otpctl {

class SignalHold {
public:
    SignalHold();
    // Puts the previous handlers back; a held signal stays recorded for HeldSignal.
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The signal held while a SignalHold lived (SIGINT, SIGTERM), or 0.
int HeldSignal() noexcept;
// "SIGINT", "SIGTERM".
const char* SignalName(int signal) noexcept;

}  // namespace otpctl

#endif  // OTPCTL_SIGNALS_H
