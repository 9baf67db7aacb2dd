// The stored copy, sensor files and log checks shared by the fault-injection, allocation-failure and mixed
// concurrency tests: one valid copy per position, planted through the stand-in directly, and a second body packed
// for a verified write that replaces it.
#ifndef OTP_TESTS_HARDEN_SETUP_H
#define OTP_TESTS_HARDEN_SETUP_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace otp_test {

constexpr unsigned char kStoredVendorCode = 3;  // vendor "M030"
constexpr unsigned char kStoredStatus = 0x5A;
// Position 0 keeps two body records; 70000 bytes use both.
constexpr size_t kTwoChunkBody = 70000;
constexpr size_t kOneChunkBody = 4000;

inline std::string HardenFuseId(unsigned int position) {
    return MakeFuseIdText(100 + position);
}

// The stored body of `position` (generation 0) or the one a verified write stores over it (generation 1). The
// vendor-code byte sits at both offsets a sensor can use (4 and 5).
inline Bytes HardenBody(unsigned int position, unsigned int generation = 0) {
    Bytes body = CalibrationLikeBody(position == 0 ? kTwoChunkBody : kOneChunkBody, 10 * position + generation + 1);
    body[4] = kStoredVendorCode;
    body[5] = kStoredVendorCode;
    return body;
}

// A supported position with a valid stored copy (status byte kStoredStatus) and a sensor node file.
inline void PlantValidCopy(const DeviceRoot& device, unsigned int position) {
    device.WriteFuseIdFile(position, HardenFuseId(position), "_Y");
    device.WriteCameraFile("vexa_sensor" + std::to_string(position), "imx766_wide\n");
    ASSERT_TRUE(PlantCopy(position, HardenBody(position), HardenFuseId(position), kStoredStatus));
}

// The use-case events sent so far on the current device (OTP_DEVICE_ROOT) and the RESULT of the last one:
// {count, result}, with result -1 when none was sent.
inline std::vector<long long> SentEvents() {
    const char* root = getenv("OTP_DEVICE_ROOT");
    const Bytes bytes = ReadFileBytes(std::string(root != nullptr ? root : "") + "/data/log/beaconix/events.jsonl");
    const std::string text(bytes.begin(), bytes.end());
    long long count = 0;
    long long result = -1;
    const std::string key = "\"key\":\"RESULT\",\"kind\":\"integer\",\"value\":";
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        ++count;
        size_t at = text.find(key, line);
        result = at < end ? std::stoll(text.substr(at + key.size())) : -1;
        line = end + 1;
    }
    return {count, result};
}

// True for ERROR-level lines that report progress, not failure.
inline bool IsProgressLine(const std::string& line) {
    return line.find(" success ") != std::string::npos || line.find("provbank otp header version") != std::string::npos;
}

// ERROR-level lines ("6 ...") that report a failure.
inline std::vector<std::string> FailureLines(const std::vector<std::string>& lines) {
    std::vector<std::string> failures;
    for (const std::string& line : lines) {
        if (line.rfind("6 ", 0) == 0 && !IsProgressLine(line))
            failures.push_back(line);
    }
    return failures;
}

// An expected line matches exactly, or by prefix when it ends in '*'.
inline bool LineMatches(const std::string& expected, const std::string& line) {
    if (!expected.empty() && expected.back() == '*')
        return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return line == expected;
}

// Checks that `expected` appears in `lines` in order (other lines may come between), and that the failure lines
// logged are exactly the ERROR-level lines of `expected`, no more.
inline void ExpectLog(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                      const std::string& dump) {
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && !LineMatches(want, lines[at]))
            ++at;
        EXPECT_LT(at, lines.size()) << "missing, or out of order: " << want << "\nlog:\n" << dump;
        if (at < lines.size())
            ++at;
    }
    std::vector<std::string> failures = FailureLines(lines);
    std::vector<std::string> wanted = FailureLines(expected);
    bool same = failures.size() == wanted.size();
    for (size_t i = 0; same && i < failures.size(); ++i)
        same = LineMatches(wanted[i], failures[i]);
    EXPECT_TRUE(same) << "failure messages differ from the expected ones\nlog:\n" << dump;
}

}  // namespace otp_test

#endif  // OTP_TESTS_HARDEN_SETUP_H
