/* A plain C program as a Makefile project builds it against an installed tree:
 *     cc demo.c $(pkg-config --cflags --libs camera_oem_otp)
 * A bounded format checked against the C library's snprintf, and a body stored and read back through the
 * installed provbank stand-in under the device root given as argument 1. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bounds_checked.h"
#include "camera_oem_interface.h"

int main(int argc, char** argv) {
    char text[16];
    char expected[16];
    const char body[] = "calibration";
    unsigned char back[sizeof(body)];

    if (argc != 2) {
        fprintf(stderr, "usage: demo DEVICE_ROOT\n");
        return 2;
    }
    setenv("OTP_DEVICE_ROOT", argv[1], 1);

    snprintf(expected, sizeof(expected), "%s-%04d", "cam", 42);
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%s-%04d", "cam", 42) != (int)strlen(expected) ||
        strcmp(text, expected) != 0) {
        fprintf(stderr, "snprintf_s gave \"%s\", snprintf \"%s\"\n", text, expected);
        return 1;
    }
    memset(back, 0, sizeof(back));
    if (WriteOemOtpInfo("CAMERA_M", body, (int)sizeof(body)) != 0 || ReadOemOtpInfo(0, back, (int)sizeof(body)) != 0 ||
        memcmp(body, back, sizeof(body)) != 0) {
        fprintf(stderr, "body round trip through the provbank stand-in failed\n");
        return 1;
    }
    printf("demo ok\n");
    return 0;
}
