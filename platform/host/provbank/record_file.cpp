#include "record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/device_path.h"
#include "common/unique_fd.h"

namespace provbank {
namespace {

constexpr const char* kStoreFolder = "/data/vendor/provbank";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kParentMode = 0755;
constexpr mode_t kRecordMode = 0600;

using otp::UniqueFd;

int StoreFolder(char* out, size_t outSize) {
    return otp::ResolveDevicePath(kStoreFolder, out, outSize);
}

int RecordPath(const char* name, char* out, size_t outSize) {
    char folder[otp::kMaxDevicePath];
    if (StoreFolder(folder, sizeof(folder)) != 0)
        return -1;
    int n = snprintf(out, outSize, "%s/%s", folder, name);
    return (n < 0 || static_cast<size_t>(n) >= outSize) ? -1 : 0;
}

int SyncFolder(const char* folder) {
    UniqueFd fd(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    return fsync(fd.get()) == 0 ? 0 : -1;
}

// Creates `path` with `mode` unless it exists; a new folder is made durable in its parent.
int MakeFolder(const char* path, mode_t mode) {
    struct stat st;
    if (stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : -1;
    if (mkdir(path, mode) != 0) {
        // Another process may have made it meanwhile.
        return (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
    }
    if (chmod(path, mode) != 0)
        return -1;  // the umask must not loosen or tighten it
    char parent[otp::kMaxDevicePath];
    snprintf(parent, sizeof(parent), "%s", path);
    char* slash = strrchr(parent, '/');
    if (slash == nullptr)
        return 0;
    if (slash == parent)
        slash[1] = '\0';
    else
        *slash = '\0';
    return SyncFolder(parent);
}

// Creates the store folder, and any missing folder above it, on first use.
int EnsureStoreFolder(const char* folder) {
    struct stat st;
    if (stat(folder, &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : -1;
    char path[otp::kMaxDevicePath];
    int n = snprintf(path, sizeof(path), "%s", folder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
        return -1;
    for (char* p = path + 1; *p != '\0'; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        int rc = MakeFolder(path, kParentMode);
        *p = '/';
        if (rc != 0)
            return -1;
    }
    return MakeFolder(path, kFolderMode);
}

int WriteAll(int fd, const unsigned char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

int ReadAll(int fd, unsigned char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, buffer + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Writes the bytes to a fresh temporary file in `folder` and syncs it; on success `tmpPath` names it.
int WriteTemporary(const char* folder, const char* name, const void* data, size_t length, char* tmpPath,
                   size_t tmpSize) {
    int n = snprintf(tmpPath, tmpSize, "%s/.%s.XXXXXX", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= tmpSize)
        return -1;
    UniqueFd fd(mkostemp(tmpPath, O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    bool ok = fchmod(fd.get(), kRecordMode) == 0 &&
              WriteAll(fd.get(), static_cast<const unsigned char*>(data), length) == 0 && fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        unlink(tmpPath);
        return -1;
    }
    return 0;
}

}  // namespace

int WriteRecordFile(const char* name, const void* data, size_t length) {
    char folder[otp::kMaxDevicePath];
    char path[otp::kMaxDevicePath];
    char tmpPath[otp::kMaxDevicePath];
    if (StoreFolder(folder, sizeof(folder)) != 0 || RecordPath(name, path, sizeof(path)) != 0)
        return -1;
    if (EnsureStoreFolder(folder) != 0)
        return -1;
    if (WriteTemporary(folder, name, data, length, tmpPath, sizeof(tmpPath)) != 0)
        return -1;
    if (rename(tmpPath, path) != 0) {
        unlink(tmpPath);
        return -1;
    }
    // Until the folder is synced the rename itself may be lost in a power cut.
    return SyncFolder(folder);
}

int ReadRecordFile(const char* name, void* buffer, size_t length) {
    char path[otp::kMaxDevicePath];
    if (RecordPath(name, path, sizeof(path)) != 0)
        return -1;
    // The descriptor keeps the record it opened even if a writer renames a new one over it meanwhile.
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return -1;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) < length)
        return -1;
    return ReadAll(fd.get(), static_cast<unsigned char*>(buffer), length);
}

int RemoveRecordFile(const char* name) {
    char folder[otp::kMaxDevicePath];
    char path[otp::kMaxDevicePath];
    if (StoreFolder(folder, sizeof(folder)) != 0 || RecordPath(name, path, sizeof(path)) != 0)
        return -1;
    if (unlink(path) != 0)
        return errno == ENOENT ? 0 : -1;
    return SyncFolder(folder);
}

}  // namespace provbank
