// Captures every library log message in-process for the lifetime of the object.
#ifndef OTP_TESTS_LOG_CAPTURE_H
#define OTP_TESTS_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace otp_test {

struct LogEntry {
    otp::LogLevel level;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // True when a message with exactly this level and text was logged.
    bool Has(otp::LogLevel level, const std::string& text) const;
    // True when some message contains `fragment`, at any level.
    bool Contains(const std::string& fragment) const;
    size_t Count() const;
    void Clear();
    // All messages, one per line as "LEVEL text", for failure output.
    std::string Dump() const;
    // All messages in order, each as "LEVEL text" with the numeric level, e.g. "6 ReadOemOtpInfo: ...".
    std::vector<std::string> Lines() const;

private:
    static void Sink(otp::LogLevel level, const char* tag, const char* text, void* context);
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace otp_test

#endif  // OTP_TESTS_LOG_CAPTURE_H
