// A fresh simulated device root per test: a temporary folder named by OTP_DEVICE_ROOT for the test's lifetime,
// with helpers to write fuse-id and sensor node files and to look at the provbank stand-in's records.
#ifndef OTP_TESTS_DEVICE_FIXTURE_H
#define OTP_TESTS_DEVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace otp_test {

using Bytes = std::vector<unsigned char>;

// Reads a whole file; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
// Creates a folder and its parents.
void MakeDirs(const std::string& path);

class DeviceRoot {
public:
    DeviceRoot();   // creates the folder and sets OTP_DEVICE_ROOT
    ~DeviceRoot();  // removes it and unsets OTP_DEVICE_ROOT
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

    const std::string& Path() const { return root_; }
    // <root> + devicePath, e.g. Under("/data/vendor/camera/backcamerafuseid").
    std::string Under(const std::string& devicePath) const;

    // Writes raw bytes to <root>/data/vendor/camera/<name>, creating folders.
    void WriteCameraFile(const std::string& name, const std::string& content) const;
    void RemoveCameraFile(const std::string& name) const;
    // Writes the fuse-id file of `position` (0 to 6): the text, padded or cut to 60 bytes when `flag` is given,
    // then the two flag bytes; with an empty flag the text is written as it is.
    void WriteFuseIdFile(unsigned int position, const std::string& text, const std::string& flag = "_Y") const;

    // Folder of the provbank stand-in's records, and a snapshot of every file in it (name -> bytes).
    std::string ProvbankDir() const;
    std::map<std::string, Bytes> ProvbankSnapshot() const;
    // Files of one body record (by type) and of one reused-area record (by area and sub-type), as the stand-in
    // names them; and their bytes (empty when absent: the stand-in never keeps an empty record).
    std::string BodyRecordPath(int type) const;
    std::string ReusedRecordPath(int areaId, int subType) const;
    Bytes BodyRecord(int type) const { return ReadFileBytes(BodyRecordPath(type)); }
    Bytes ReusedRecord(int areaId, int subType) const { return ReadFileBytes(ReusedRecordPath(areaId, subType)); }

private:
    std::string root_;
};

// Base fixture that owns a DeviceRoot.
class DeviceTest : public ::testing::Test {
protected:
    DeviceRoot device_;
};

}  // namespace otp_test

#endif  // OTP_TESTS_DEVICE_FIXTURE_H
