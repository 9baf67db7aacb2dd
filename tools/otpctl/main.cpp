/*
 * Passes the command line to RunOtpctl and exits with its result.
 */
#include "app.h"

int main(int argc, char** argv) {
    return otpctl::RunOtpctl(argc, argv);
}
