// A private simulated device root for the camera harnesses: a temporary folder on tmpfs (the provbank stand-in
// syncs every write) named by OTP_DEVICE_ROOT, emptied between inputs.
#ifndef OTP_FUZZ_DEVICE_ROOT_H
#define OTP_FUZZ_DEVICE_ROOT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "fuzz_support.h"
#include "support/file_tree.h"

namespace fuzz {

class DeviceRoot {
public:
    DeviceRoot() {
        char dir[] = "/dev/shm/otp_fuzz_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            char fallback[] = "/tmp/otp_fuzz_XXXXXX";
            if (mkdtemp(fallback) == nullptr) {
                Fail("cannot make a device root");
            }
            root_ = fallback;
        } else {
            root_ = dir;
        }
        setenv("OTP_DEVICE_ROOT", root_.c_str(), 1);
        RemoveAtExit(root_);
        // Messages are not looked at here; writing them would only slow the run.
        unsetenv("OTP_LOG_LEVEL");
        unsetenv("OTP_LOG_FILE");
        Reset();
    }

    // Removes everything below the root and recreates the camera folder (the provbank folder is left to the
    // stand-in, which creates it on its first write).
    void Reset() {
        otp_test::RemoveTree(root_ + "/data");
        mkdir((root_ + "/data").c_str(), 0700);
        mkdir((root_ + "/data/vendor").c_str(), 0700);
        mkdir(CameraDir().c_str(), 0700);
    }

    std::string CameraDir() const { return root_ + otp_layout::kCameraFolder; }

    // Writes `bytes` to the camera folder entry `name` (no "/" in it); false when it cannot be made.
    bool WriteCameraFile(const std::string& name, const std::string& bytes) const {
        std::string path = CameraDir() + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        return ok;
    }

    bool MakeCameraDir(const std::string& name) const { return mkdir((CameraDir() + "/" + name).c_str(), 0700) == 0; }

    // Removes `path` and everything below it when the process exits normally (libFuzzer ends a timed run with
    // exit()); after a crash the folder stays for a look.
    static void RemoveAtExit(const std::string& path) {
        static std::string* pending = nullptr;
        if (pending == nullptr) {
            pending = new std::string(path);
            std::atexit([] { otp_test::RemoveTree(*pending); });
        }
    }

    std::string root_;
};

// Positions and their names, as the position table lists them.
constexpr unsigned int kPositions = OTP_POSITION_COUNT;
inline const char* PositionName(unsigned int position) {
    return position < kPositions ? otp_layout::kPositionNames[position] : "";
}
inline const char* FuseIdFileName(unsigned int position) {
    return position < kPositions ? otp_layout::kFuseIdFileNames[position] : "";
}

inline std::string Hex(const unsigned char* data, size_t size, bool upper = false) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace fuzz

#endif  // OTP_FUZZ_DEVICE_ROOT_H
