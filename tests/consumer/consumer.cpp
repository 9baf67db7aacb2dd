// Uses both public headers of an installed camera_oem_otp: a position lookup, a bounds-checked copy, and a body
// stored and read back through the installed provbank stand-in under the device root given as argument 1.
#include <bounds_checked.h>
#include <camera_oem_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer DEVICE_ROOT\n");
        return 2;
    }
    setenv("OTP_DEVICE_ROOT", argv[1], 1);

    const CameraInfoTbl* row = GetInfoTblByPosition(3);
    if (row == nullptr || std::strcmp(row->name, "CAMERA_S1") != 0) {
        std::fprintf(stderr, "position 3 is not CAMERA_S1\n");
        return 1;
    }

    char copy[8] = {};
    if (memcpy_s(copy, sizeof(copy), "abc", 4) != 0 || std::strcmp(copy, "abc") != 0 ||
        memcpy_s(copy, 2, "abc", 4) == 0) {
        std::fprintf(stderr, "memcpy_s does not behave\n");
        return 1;
    }

    const char body[] = "calibration";
    unsigned char back[sizeof(body)] = {};
    if (WriteOemOtpInfo("CAMERA_S1", body, sizeof(body)) != 0 || ReadOemOtpInfo(3, back, sizeof(body)) != 0 ||
        std::memcmp(body, back, sizeof(body)) != 0) {
        std::fprintf(stderr, "body round trip through the provbank stand-in failed\n");
        return 1;
    }
    std::printf("consumer ok\n");
    return 0;
}
