// The library's own log lines of a stretch of calls. The host log sink writes every message, whatever its level,
// to the file named by OTP_LOG_FILE; while a capture lives that is a private temporary file without a name in
// any folder (reached through /proc/self/fd), so the lines can be read back and a refusal explained from the
// step the library names, and no run, however it ends, leaves the file behind.
#ifndef OTPCTL_LIBRARY_LOG_H
#define OTPCTL_LIBRARY_LOG_H

#include <string>
#include <vector>

namespace otpctl {

// One line as the sink writes it, "LEVEL CAMERA_OEM_OTP: text", taken apart.
struct LogLine {
    std::string level;  // "DEBUG", "INFO" or "ERROR"
    std::string text;   // starts with the name of the function or step that logged it
};

class LibraryLogCapture {
public:
    // Points OTP_LOG_FILE at a new nameless temporary file. When none can be made, nothing is captured. May throw
    // std::bad_alloc; it holds nothing then.
    LibraryLogCapture();
    // Puts OTP_LOG_FILE back; the captured lines are appended to the file it named, so that log loses nothing.
    ~LibraryLogCapture();
    LibraryLogCapture(const LibraryLogCapture&) = delete;
    LibraryLogCapture& operator=(const LibraryLogCapture&) = delete;

    // The lines logged so far, in order.
    std::vector<LogLine> Lines() const;

private:
    std::string path_;  // empty when nothing is captured
    int fd_ = -1;
    bool hadFile_ = false;
    std::string userFile_;
};

}  // namespace otpctl

#endif  // OTPCTL_LIBRARY_LOG_H
