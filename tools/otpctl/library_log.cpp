#include "library_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/unique_fd.h"
#include "files.h"

namespace otpctl {
namespace {

using otp::UniqueFd;

constexpr const char* kLogFileVariable = "OTP_LOG_FILE";
constexpr const char* kTagSeparator = " CAMERA_OEM_OTP: ";
// A capture spans a few calls; more than this is not the library's log.
constexpr size_t kMaxCaptured = 1 << 20;

std::string TemporaryFolder() {
    const char* tmp = getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

}  // namespace

LibraryLogCapture::LibraryLogCapture() {
    const char* current = getenv(kLogFileVariable);
    hadFile_ = current != nullptr;
    if (hadFile_)
        userFile_ = current;
    std::string pattern = TemporaryFolder() + "/otpctl-log-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        return;
    // The file has no name from here on: an interrupted or killed run leaves nothing in the temporary folder.
    // The library opens its log file by name, and /proc/self/fd gives the open file one.
    unlink(name.data());
    std::string path = "/proc/self/fd/" + std::to_string(fd.get());
    if (access(path.c_str(), W_OK) != 0)
        return;
    path_ = path;
    fd_ = fd.release();
    setenv(kLogFileVariable, path_.c_str(), 1);
}

LibraryLogCapture::~LibraryLogCapture() {
    if (path_.empty())
        return;
    if (hadFile_) {
        setenv(kLogFileVariable, userFile_.c_str(), 1);
    } else {
        unsetenv(kLogFileVariable);
    }
    UniqueFd fd(fd_);
    if (userFile_.empty())
        return;
    try {
        Bytes captured;
        if (ReadFileBytes(path_, kMaxCaptured, captured) == 0 && !captured.empty())
            AppendToFile(userFile_, captured.data(), captured.size());
    } catch (...) {
        // Out of memory: the user's log misses this call's lines, nothing worse.
    }
}

std::vector<LogLine> LibraryLogCapture::Lines() const {
    std::vector<LogLine> lines;
    Bytes captured;
    if (path_.empty() || ReadFileBytes(path_, kMaxCaptured, captured) != 0)
        return lines;
    std::string text(captured.begin(), captured.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // "ERROR CAMERA_OEM_OTP: text" matches at 5, so the level is "ERROR" and the text starts
        // at 22, past the 17-character separator. Lines without the separator are dropped.
        size_t tag = line.find(kTagSeparator);
        if (tag != std::string::npos)
            lines.push_back({line.substr(0, tag), line.substr(tag + std::char_traits<char>::length(kTagSeparator))});
        start = end + 1;
    }
    return lines;
}

}  // namespace otpctl
