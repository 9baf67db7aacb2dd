// The stored copy, sensor files and log checks shared by the fault-injection, allocation-failure and mixed
// concurrency tests: one valid copy per position, planted through the stand-in directly, and a second body packed
// for a verified write that replaces it; and the inputs and outcomes the failure tests build their cases from.
#ifndef OTP_TESTS_PLANTED_COPY_H
#define OTP_TESTS_PLANTED_COPY_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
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

inline std::string CopyFuseId(unsigned int position) {
    return MakeFuseIdText(100 + position);
}

// The stored body of `position` (generation 0) or the one a verified write stores over it (generation 1). The
// vendor-code byte sits at both offsets a sensor can use (4 and 5).
inline Bytes CopyBody(unsigned int position, unsigned int generation = 0) {
    Bytes body = CalibrationLikeBody(position == 0 ? kTwoChunkBody : kOneChunkBody, 10 * position + generation + 1);
    body[4] = kStoredVendorCode;
    body[5] = kStoredVendorCode;
    return body;
}

// A supported position with a valid stored copy (status byte kStoredStatus) and a sensor node file.
inline void PlantValidCopy(const DeviceRoot& device, unsigned int position) {
    device.WriteFuseIdFile(position, CopyFuseId(position), "_Y");
    device.WriteCameraFile("vexa_sensor" + std::to_string(position), "imx766_wide\n");
    ASSERT_TRUE(PlantCopy(position, CopyBody(position), CopyFuseId(position), kStoredStatus));
}

// The body a verified write stores over position 0's planted copy, and the OTP texts of both.
inline const Bytes& NewBody() {
    static const Bytes body = CopyBody(0, 1);
    return body;
}
inline const PackedOtp& NewPacked() {
    static const PackedOtp packed = PackOtp(NewBody(), CopyFuseId(0));
    return packed;
}
inline const PackedOtp& StoredPacked() {
    static const PackedOtp packed = PackOtp(CopyBody(0), CopyFuseId(0));
    return packed;
}

// Position 0's fuse-ID text upper-cased, as the check digest is taken over it.
inline std::string UpperFuseId() {
    std::string text = CopyFuseId(0);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A header that describes position 0's planted body (digest, fuse ID, length), with a status byte and writer of
// its own.
inline OtpHeader StoredHeader() {
    OtpHeader header;
    std::memset(&header, 0, sizeof(header));
    const Bytes body = CopyBody(0);
    const Bytes hash = Sha256(body.data(), body.size());
    const Bytes fuseId = FuseIdBytes(CopyFuseId(0));
    std::memcpy(header.positionName, "CAMERA_M", 8);
    header.otpFlag = 1;
    std::memcpy(header.hash, hash.data(), hash.size());
    std::memcpy(header.fuseId, fuseId.data(), fuseId.size());
    header.status = 0x21;
    header.otpLength = body.size();
    header.processName[0] = '2';
    header.version = 2;
    return header;
}

// What an operation gave: its result, then any outputs it writes.
using Outcome = std::vector<long long>;

// The result and the first byte of the output buffer.
inline Outcome ByteResult(int result, const char* buffer) {
    return {result, static_cast<unsigned char>(buffer[0])};
}

// The use-case events sent so far on the current device (OTP_DEVICE_ROOT) and the RESULT of the last one:
// {count, result}, with result -1 when none was sent.
inline std::vector<long long> SentEvents() {
    const char* root = getenv("OTP_DEVICE_ROOT");
    const Bytes bytes = ReadFileBytes(std::string(root != nullptr ? root : "") + otp_layout::kEventLog);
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

#endif  // OTP_TESTS_PLANTED_COPY_H
