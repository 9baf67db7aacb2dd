// snprintf_s with "%f" and "%.2f", timed by a plain loop so that the same program builds against any runtime's
// library (Google Benchmark is built for the glibc presets only): bench/float_format_runtimes.md has the commands.
// Prints the fastest of several rounds in nanoseconds per call.
#include <time.h>

#include <cstdio>

#include "bounds_checked.h"

namespace {

double NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double BestNsPerCall(const char* format, double value) {
    constexpr int kCalls = 1000000;
    char buffer[64];
    double best = 1e30;
    volatile double input = value;
    for (int round = 0; round < 7; ++round) {
        double start = NowNs();
        for (int i = 0; i < kCalls; ++i) {
            if (snprintf_s(buffer, sizeof buffer, sizeof buffer - 1, format, input) < 0)
                return -1;
        }
        double perCall = (NowNs() - start) / kCalls;
        if (perCall < best)
            best = perCall;
    }
    return best;
}

}  // namespace

int main() {
    std::printf("snprintf_s(\"%%f\", 3.14159)    %.1f ns\n", BestNsPerCall("%f", 3.14159));
    std::printf("snprintf_s(\"%%.2f\", 3.14159)  %.1f ns\n", BestNsPerCall("%.2f", 3.14159));
    return 0;
}
