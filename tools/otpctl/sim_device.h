// The simulated device: plain files under the device root that play the sensors' side (fuse-id files, sensor
// nodes), the provbank stand-in's folder and the event stand-in's log. Paths follow the root now in effect.
#ifndef OTPCTL_SIM_DEVICE_H
#define OTPCTL_SIM_DEVICE_H

#include <optional>
#include <string>
#include <vector>

namespace otpctl {

struct SimSensor {
    unsigned int position = 0;
    std::string fuseId;      // fuse-ID text, 40 to 60 hex digits
    std::string sensorName;  // one word
    bool supported = true;   // the "_Y" flag of the fuse-id file
};

// 40 upper-case hex digits from /dev/urandom: a sensor's 20-byte fuse ID.
std::string RandomFuseId();
// A sensor name of the form the vendor-name rewriting expects ("<model>_M010_<role>").
std::string DefaultSensorName(unsigned int position);

// True when the root already holds fuse-id files, sensor nodes or a provbank folder.
bool DeviceExists();
// Removes what DeviceExists looks for, and the event log, so a device can be made afresh.
void ClearDevice();
// Writes the files of every sensor and an empty provbank folder (mode 0700).
void InitDevice(const std::vector<SimSensor>& sensors);

// The fuse-id file: 60 bytes of fuse-ID text, NUL-padded, then the support flag ("_Y", or "_N").
void WriteFuseIdFile(unsigned int position, const std::string& fuseId, bool supported);
// The sensor node "vexa_sensor<position>" holding the sensor name.
void WriteSensorNode(unsigned int position, const std::string& sensorName);
// The sensor name as the library finds it: the first word of the position's node file.
std::optional<std::string> ReadSensorName(unsigned int position);

// The provbank stand-in's folder and the file of a position's body chunk (0 or 1).
std::string ProvbankFolder();
std::string BodyRecordFile(unsigned int position, int chunk);
// The event stand-in's log: one JSON object per line.
std::string EventLogFile();

}  // namespace otpctl

#endif  // OTPCTL_SIM_DEVICE_H
