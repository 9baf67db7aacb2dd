/*
 * Redirects the library's log by changing OTP_LOG_FILE for the life of a LibraryLogCapture, then
 * parses the temporary file on request. The constructor saves the old value, and the destructor
 * restores it and copies the captured bytes to the file it named. The variable belongs to the
 * whole process, so nested captures must end in reverse order; an inner one then passes its lines
 * on to the outer one.
 */
#include "library_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "files.h"

namespace otpctl {
namespace {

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
    // Kept apart from userFile_ so that a variable set to an empty value is restored as empty, not
    // removed.
    hadFile_ = current != nullptr;
    if (hadFile_)
        userFile_ = current;
    std::string pattern = TemporaryFolder() + "/otpctl-log-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    // Just the name is needed from here on, as the log is written and read back by path.
    close(fd);
    path_ = name.data();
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
    if (!userFile_.empty()) {
        Bytes captured;
        if (ReadFileBytes(path_, kMaxCaptured, captured) == 0 && !captured.empty())
            AppendToFile(userFile_, captured.data(), captured.size());
    }
    unlink(path_.c_str());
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
