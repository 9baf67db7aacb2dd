#include "signals.h"

namespace otpctl {
namespace {

volatile sig_atomic_t g_held = 0;

void Hold(int signal) {
    if (g_held != 0) {
        // The second one: the default action, delivered as soon as this handler returns.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(signal, &dfl, nullptr);
        raise(signal);
        return;
    }
    g_held = signal;
}

}  // namespace

SignalHold::SignalHold() {
    struct sigaction hold {};
    hold.sa_handler = Hold;
    sigemptyset(&hold.sa_mask);
    // The library's calls are not to see EINTR for a signal it is shielded from.
    hold.sa_flags = SA_RESTART;
    sigaction(SIGINT, &hold, &oldInt_);
    sigaction(SIGTERM, &hold, &oldTerm_);
}

SignalHold::~SignalHold() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

int HeldSignal() noexcept {
    return g_held;
}

const char* SignalName(int signal) noexcept {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace otpctl
