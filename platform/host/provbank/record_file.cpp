#include "record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/device_path.h"
#include "common/regular_file.h"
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

// The one temporary file of record `name`: ".<name>.tmp" in the store folder.
int TemporaryPath(const char* folder, const char* name, char* out, size_t outSize) {
    int n = snprintf(out, outSize, "%s/.%s.tmp", folder, name);
    return (n < 0 || static_cast<size_t>(n) >= outSize) ? -1 : 0;
}

// Takes away the temporary file this writer created and then could not lock, unless the name has come to stand
// for another writer's file meanwhile.
void RemoveOwnTemporary(const char* tmpPath, int fd) {
    struct stat own;
    struct stat named;
    if (fstat(fd, &own) == 0 &&
        (lstat(tmpPath, &named) != 0 || named.st_dev != own.st_dev || named.st_ino != own.st_ino)) {
        return;
    }
    unlink(tmpPath);
}

// Opens the temporary file, creating it when there is none; `created` tells which.
int OpenTemporary(const char* tmpPath, bool& created) {
    for (;;) {
        created = true;
        int fd = open(tmpPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kRecordMode);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = open(tmpPath, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue;  // renamed over its record meanwhile
        }
        if (fd < 0 && errno == EINTR)
            continue;
        return fd;
    }
}

// Opens the record's temporary file and takes its lock: writers of one record, in any process, take turns on
// it, so each record has at most one temporary file, and one left by a killed writer is taken over and reused
// by the next. The lock belongs to the file it was taken on; when a writer before us renamed that file over the
// record meanwhile, the lock is let go and taken again on the new temporary file. A file this call created is
// gone again when it fails; one that was there before is not its own to remove.
int LockTemporary(const char* tmpPath) {
    for (;;) {
        bool created = false;
        UniqueFd fd(OpenTemporary(tmpPath, created));
        if (fd.get() < 0)
            return -1;
        int rc;
        do {
            rc = flock(fd.get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        struct stat held;
        struct stat named;
        if (rc != 0 || fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            if (created)
                RemoveOwnTemporary(tmpPath, fd.get());
            return -1;
        }
        if (lstat(tmpPath, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            return fd.release();
        }
    }
}

// Writes the bytes to the record's temporary file and syncs it; returns the descriptor, which holds the lock
// until the caller has renamed the file and closes it, or -1 (the temporary file is then gone).
int WriteTemporary(const char* tmpPath, const void* data, size_t length) {
    UniqueFd fd(LockTemporary(tmpPath));
    if (fd.get() < 0)
        return -1;
    // What a killed writer left is cut away before the new bytes go in.
    if (ftruncate(fd.get(), 0) != 0 || fchmod(fd.get(), kRecordMode) != 0 ||
        WriteAll(fd.get(), static_cast<const unsigned char*>(data), length) != 0 || fsync(fd.get()) != 0) {
        unlink(tmpPath);
        return -1;
    }
    return fd.release();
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
    if (TemporaryPath(folder, name, tmpPath, sizeof(tmpPath)) != 0)
        return -1;
    UniqueFd tmp(WriteTemporary(tmpPath, data, length));
    if (tmp.get() < 0)
        return -1;
    // Renamed while its lock is held, so no other writer of the record is between its checks and its writes.
    if (rename(tmpPath, path) != 0) {
        unlink(tmpPath);
        return -1;
    }
    // The data was synced before the rename; a failed close cannot lose it now.
    tmp.Close();
    // Until the folder is synced the rename itself may be lost in a power cut.
    return SyncFolder(folder);
}

int ReadRecordFile(const char* name, void* buffer, size_t length) {
    char path[otp::kMaxDevicePath];
    if (RecordPath(name, path, sizeof(path)) != 0)
        return -1;
    // The descriptor keeps the record it opened even if a writer renames a new one over it meanwhile.
    // Only a regular file is a record: a FIFO or a device put in its place must not hang the reader.
    UniqueFd fd(otp::OpenRegularFile(path, O_NOFOLLOW));
    if (fd.get() < 0)
        return -1;
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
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
