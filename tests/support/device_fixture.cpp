#include "support/device_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "device_layout.h"
#include "support/file_tree.h"

namespace otp_test {

void MakeDirs(const std::string& path) {
    // Starts at 1 so that a leading slash yields no empty name. "/a/b" makes "/a" at pos 2 and
    // "/a/b" at pos 4; folders that exist already are accepted.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                throw std::runtime_error("mkdir failed: " + part);
            }
        }
    }
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, because the stream stays in its failed state.
    if (!out)
        throw std::runtime_error("write failed: " + path);
}

DeviceRoot::DeviceRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/otp-device-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    MakeDirs(root_ + otp_layout::kCameraFolder);
    setenv("OTP_DEVICE_ROOT", root_.c_str(), 1);
}

DeviceRoot::~DeviceRoot() {
    unsetenv("OTP_DEVICE_ROOT");
    // Any value keeps the folder, even an empty one.
    if (getenv("OTP_KEEP_DEVICE") == nullptr)
        RemoveTree(root_);
}

std::string DeviceRoot::Under(const std::string& devicePath) const {
    return root_ + devicePath;
}

void DeviceRoot::WriteCameraFile(const std::string& name, const std::string& content) const {
    MakeDirs(root_ + otp_layout::kCameraFolder);
    WriteFileBytes(root_ + otp_layout::kCameraFolder + "/" + name, Bytes(content.begin(), content.end()));
}

void DeviceRoot::RemoveCameraFile(const std::string& name) const {
    unlink((root_ + otp_layout::kCameraFolder + "/" + name).c_str());
}

void DeviceRoot::WriteFuseIdFile(unsigned int position, const std::string& text, const std::string& flag) const {
    if (position >= otp_layout::kFuseIdFileNames.size())
        throw std::out_of_range("position");
    std::string content = text;
    if (!flag.empty()) {
        content.resize(otp_layout::kFuseIdFieldSize, '\0');
        content += flag;
    }
    WriteCameraFile(otp_layout::kFuseIdFileNames[position], content);
}

std::string DeviceRoot::ProvbankDir() const {
    return root_ + otp_layout::kProvbankFolder;
}

std::string DeviceRoot::BodyRecordPath(int type) const {
    return ProvbankDir() + "/body_" + std::to_string(type);
}

std::string DeviceRoot::ReusedRecordPath(int areaId, int subType) const {
    return ProvbankDir() + "/reused_" + std::to_string(areaId) + "_" + std::to_string(subType);
}

std::map<std::string, Bytes> DeviceRoot::ProvbankSnapshot() const {
    std::map<std::string, Bytes> files;
    DIR* dir = opendir(ProvbankDir().c_str());
    // A folder not created yet counts as holding no records.
    if (dir == nullptr)
        return files;
    while (dirent* e = readdir(dir)) {
        // Drops "." and "..", and with them every other name that starts with a dot.
        if (e->d_name[0] == '.')
            continue;
        files[e->d_name] = ReadFileBytes(ProvbankDir() + "/" + e->d_name);
    }
    closedir(dir);
    return files;
}

}  // namespace otp_test
