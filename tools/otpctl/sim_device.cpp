#include "sim_device.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/regular_file.h"
#include "common/unique_fd.h"
#include "context.h"
#include "device_layout.h"
#include "errors.h"
#include "files.h"
#include "otp_access.h"
#include "output.h"

namespace otpctl {
namespace {

using otp_layout::kCameraFolder;
using otp_layout::kSensorNodePrefixes;

constexpr size_t kFuseIdRawBytes = OTP_FUSE_ID_DIGITS / 2;
constexpr size_t kMaxSensorName = 256;  // longer words are cut for display

// Indexed by position. Every slot needs a name: a shorter list would still compile but leave null
// pointers, which DefaultSensorName would then turn into a std::string.
constexpr const char* kDefaultSensorNames[OTP_POSITION_COUNT] = {
    "c576_M010_main",   "c658_M010_front",  "s5k3l6_M010_wide", "ov08a_M010_selfie",
    "gc08a3_M010_tele", "ov02b_M010_depth", "hi846_M010_macro"};

std::string CameraFile(const std::string& name) {
    return ResolveDevicePath(std::string(kCameraFolder) + "/" + name);
}

std::string FuseIdFile(unsigned int position) {
    return ResolveDevicePath(PositionRow(position).fuseIdPath);
}

bool IsSensorNodeName(const std::string& name) {
    for (const char* prefix : kSensorNodePrefixes) {
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string RandomFuseId() {
    unsigned char random[kFuseIdRawBytes];
    FILE* source = fopen("/dev/urandom", "rbe");
    size_t got = source != nullptr ? fread(random, 1, sizeof(random), source) : 0;
    if (source != nullptr)
        fclose(source);
    // A short read is refused as a whole, since the rest of the buffer would be uninitialised
    // bytes and not random ones.
    if (got != sizeof(random))
        throw OperationError("cannot read /dev/urandom for a random fuse ID");
    std::string hex = HexOf(random, sizeof(random));
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// The remainder keeps the index inside the table: position OTP_POSITION_COUNT gets the first name
// again.
std::string DefaultSensorName(unsigned int position) {
    return kDefaultSensorNames[position % OTP_POSITION_COUNT];
}

// One trace is enough, even a provbank folder with nothing in it.
bool DeviceExists() {
    for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p) {
        if (PathExists(FuseIdFile(p)))
            return true;
    }
    for (const std::string& name : FolderEntries(ResolveDevicePath(kCameraFolder))) {
        if (IsSensorNodeName(name))
            return true;
    }
    return PathExists(ProvbankFolder());
}

// Results of unlink are ignored, so files that are already gone do no harm and a partly made
// device can be cleared too. Folders stay in place; only their entries are removed.
void ClearDevice() {
    for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p)
        unlink(FuseIdFile(p).c_str());
    for (const std::string& name : FolderEntries(ResolveDevicePath(kCameraFolder))) {
        if (IsSensorNodeName(name))
            unlink(CameraFile(name).c_str());
    }
    std::string store = ProvbankFolder();
    for (const std::string& name : FolderEntries(store))
        unlink((store + "/" + name).c_str());
    unlink(EventLogFile().c_str());
}

// The camera folder comes first because the sensor nodes are written into it. Positions missing
// from the list keep whatever files they had.
void InitDevice(const std::vector<SimSensor>& sensors) {
    MakeFolders(ResolveDevicePath(kCameraFolder), 0755);
    for (const SimSensor& sensor : sensors) {
        WriteFuseIdFile(sensor.position, sensor.fuseId, sensor.supported);
        WriteSensorNode(sensor.position, sensor.sensorName);
    }
    MakeFolders(ProvbankFolder(), 0700);
}

void WriteFuseIdFile(unsigned int position, const std::string& fuseId, bool supported) {
    std::string content = fuseId.substr(0, otp_layout::kFuseIdFieldSize);
    content.resize(otp_layout::kFuseIdFieldSize, '\0');
    content += supported ? otp_layout::kSupportedFlag : otp_layout::kUnsupportedFlag;
    WriteDeviceFile(FuseIdFile(position), content.data(), content.size(), 0644);
}

void WriteSensorNode(unsigned int position, const std::string& sensorName) {
    std::string content = sensorName + "\n";
    std::string path = CameraFile(std::string(kSensorNodePrefixes[0]) + std::to_string(position));
    WriteDeviceFile(path, content.data(), content.size(), 0644);
}

std::optional<std::string> ReadSensorName(unsigned int position) {
    for (const char* prefix : kSensorNodePrefixes) {
        // Only a regular file, as the library reads it: a FIFO or a device in its place must not hang the tool.
        otp::UniqueFd node(otp::OpenRegularFile(CameraFile(prefix + std::to_string(position)).c_str()));
        if (!node.valid())
            continue;
        char bytes[otp_layout::kSensorNodeReadBound];
        const otp_layout::NodeWord word =
            otp_layout::FirstNodeWord(bytes, otp::ReadUpTo(node.get(), bytes, sizeof(bytes)));
        return std::string(bytes + word.start, std::min(word.end - word.start, kMaxSensorName));
    }
    return std::nullopt;
}

std::string ProvbankFolder() {
    return ResolveDevicePath(otp_layout::kProvbankFolder);
}

// The number in the file name is the row's bodyType for that chunk, not the position.
std::string BodyRecordFile(unsigned int position, int chunk) {
    return ProvbankFolder() + "/body_" + std::to_string(PositionRow(position).bodyType[chunk]);
}

std::string EventLogFile() {
    return ResolveDevicePath(otp_layout::kEventLog);
}

}  // namespace otpctl
