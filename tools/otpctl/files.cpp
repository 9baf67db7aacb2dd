#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return ReadStream(fd.get(), maxBytes, out);
}

int ReadStream(int fd, size_t maxBytes, Bytes& out) {
    Bytes data;
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > maxBytes - data.size())
            return EFBIG;
        data.insert(data.end(), chunk, chunk + n);
    }
    out.swap(data);
    return 0;
}

Bytes ReadInputFile(const std::string& option, const std::string& path, size_t maxBytes) {
    Bytes data;
    int error = path == "-" ? ReadStream(STDIN_FILENO, maxBytes, data) : ReadFileBytes(path, maxBytes, data);
    std::string shown = path == "-" ? "- (standard input)" : path;
    if (error == EFBIG)
        throw UsageError(option + " " + shown + ": larger than " + std::to_string(maxBytes) + " bytes",
                         Reason::kTooLong);
    if (error != 0)
        throw UsageError(option + " " + shown + ": " + ErrnoText(error), ReasonForErrno(error, Reason::kUsage));
    return data;
}

void WriteOutputFile(const std::string& option, const std::string& path, const void* data, size_t length) {
    if (path == "-") {
        if (int error = WriteAll(STDOUT_FILENO, data, length); error != 0)
            throw OperationError("writing to stdout: " + ErrnoText(error), ReasonForErrno(error, Reason::kIoError));
        return;
    }
    // Written beside the target and renamed over it, so that a failure leaves neither a partial nor an empty file.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + (slash == std::string::npos ? "/" : "") + "." + base + ".otpctl-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        int error = errno;
        throw OperationError(option + " " + path + ": " + ErrnoText(error), ReasonForErrno(error, Reason::kIoError));
    }
    std::string temporary(name.data());
    // mkostemp makes the file 0600; an output file gets what open(2) would have given it.
    mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd.get(), 0644 & ~mask) != 0 ? errno : 0;
    if (error == 0)
        error = WriteAll(fd.get(), data, length);
    if (error == 0 && fsync(fd.get()) != 0)
        error = errno;
    if (error == 0 && !fd.Close())
        error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        throw OperationError("writing " + path + ": " + ErrnoText(error), ReasonForErrno(error, Reason::kIoError));
    }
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
    if (error == 0 && !fd.Close())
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

Reason ProbeWritable(const std::string& folder, size_t bytes, int& error) {
    // The nearest folder that exists: the store folder is made by its first write.
    std::string existing = folder;
    while (!IsFolder(existing)) {
        size_t slash = existing.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            existing = slash == 0 ? "/" : ".";
            break;
        }
        existing.resize(slash);
    }
    error = 0;
    struct statvfs fs;
    if (statvfs(existing.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
        error = EROFS;
        return Reason::kReadOnly;
    }
    if (access(existing.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return ReasonForErrno(error, Reason::kStoreRefused);
    }
    // A nameless file, so that nothing is left behind whatever happens to this process.
    UniqueFd fd(open(existing.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        error = errno;
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
            error = 0;
            bool full = statvfs(existing.c_str(), &fs) == 0 &&
                        (fs.f_favail == 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < bytes);
            if (full)
                error = ENOSPC;
            return full ? Reason::kNoSpace : Reason::kStoreRefused;
        }
        return ReasonForErrno(error, Reason::kStoreRefused);
    }
    std::vector<unsigned char> block(bytes, 0);
    error = WriteAll(fd.get(), block.data(), block.size());
    if (error == 0 && fsync(fd.get()) != 0)
        error = errno;
    return error == 0 ? Reason::kStoreRefused : ReasonForErrno(error, Reason::kStoreRefused);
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
