/*
 * Moves whole files between memory and disk with POSIX calls and turns failures into either an
 * errno value or an exception. ReadFileBytes and AppendToFile return the errno so a caller can
 * carry on, while ReadInputFile, WriteOutputFile, WriteDeviceFile and MakeFolders throw with a
 * message that names the file, folder or stdout. The writers share WriteAll, which copes with
 * short and interrupted writes.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "errors.h"

namespace otpctl {
namespace {

using otp::UniqueFd;

int WriteAll(int fd, const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress becomes EIO, because retrying on 0 could loop for ever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::string ErrnoText(int error) {
    return std::strerror(error);
}

int ReadFileBytes(const std::string& path, size_t maxBytes, Bytes& out) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return errno;
    // Opening a folder read-only succeeds, so it is refused here before the first read.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    Bytes data;
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = read(fd.get(), chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        // data.size() never exceeds maxBytes, so the subtraction cannot wrap. With maxBytes 100000
        // and one full chunk of 65536 stored, 34464 more bytes fit and 34465 give EFBIG.
        if (static_cast<size_t>(n) > maxBytes - data.size())
            return EFBIG;
        data.insert(data.end(), chunk, chunk + n);
    }
    out.swap(data);
    return 0;
}

Bytes ReadInputFile(const std::string& option, const std::string& path, size_t maxBytes) {
    Bytes data;
    int error = ReadFileBytes(path, maxBytes, data);
    if (error == EFBIG)
        throw UsageError(option + " " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
    if (error != 0)
        throw UsageError(option + " " + path + ": " + ErrnoText(error));
    return data;
}

void WriteOutputFile(const std::string& option, const std::string& path, const void* data, size_t length) {
    if (path == "-") {
        if (int error = WriteAll(STDOUT_FILENO, data, length); error != 0)
            throw OperationError("writing to stdout: " + ErrnoText(error));
        return;
    }
    // O_TRUNC drops the old contents before the first write, so a write that fails later leaves a
    // partial file.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throw UsageError(option + " " + path + ": " + ErrnoText(errno));
    int error = WriteAll(fd.get(), data, length);
    if (error == 0 && !fd.Close())
        error = errno;
    if (error != 0)
        throw OperationError("writing " + path + ": " + ErrnoText(error));
}

void WriteDeviceFile(const std::string& path, const void* data, size_t length, mode_t mode) {
    // `mode` is narrowed by the umask and applies only when the file is created; an existing file
    // keeps its permissions.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0)
        throw OperationError("cannot create " + path + ": " + ErrnoText(errno));
    int error = WriteAll(fd.get(), data, length);
    if (error == 0 && !fd.Close())
        error = errno;
    if (error != 0)
        throw OperationError("writing " + path + ": " + ErrnoText(error));
}

int AppendToFile(const std::string& path, const void* data, size_t length) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno;
    int error = WriteAll(fd.get(), data, length);
    if (error == 0 && fd.Close() != 0)
        error = errno;
    return error;
}

void MakeFolders(const std::string& path, mode_t mode) {
    // Starts at 1 so that a leading slash does not yield an empty part. For "/a/b", pos 2 creates
    // "/a" and pos 4 creates "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            throw OperationError("cannot create " + part + ": " + ErrnoText(errno));
    }
    // mkdir also gives EEXIST for a plain file, which the loop lets pass, so the final path is
    // checked here. An empty path skips the loop and fails here too.
    if (!IsFolder(path))
        throw OperationError("cannot create " + path + ": not a folder");
}

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing; IsFolder follows them.
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

}  // namespace otpctl
