// Whole-file reads and writes for the tool's inputs and outputs and for the simulated device's files.
// Every descriptor is opened close-on-exec.
#ifndef OTPCTL_FILES_H
#define OTPCTL_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "errors.h"

namespace otpctl {

using Bytes = std::vector<unsigned char>;

// Reads the file at `path`, at most `maxBytes`. Returns 0, or the errno of the failure (EFBIG when the file is
// larger than `maxBytes`); `out` is only changed on success.
int ReadFileBytes(const std::string& path, size_t maxBytes, Bytes& out);

// Reads the open descriptor `fd` to its end, at most `maxBytes`; as ReadFileBytes.
int ReadStream(int fd, size_t maxBytes, Bytes& out);

// The input file of option `option` ("--in", "--otp"), standard input for "-": the bytes, or a UsageError naming
// the option and file, whose reason tells a missing file, a denied one and one too large apart.
Bytes ReadInputFile(const std::string& option, const std::string& path, size_t maxBytes);
// Writes `data` to the output file of option `option`, or to stdout when `path` is "-". The file appears whole
// or not at all: it is written beside the target and renamed over it. An OperationError naming the file and the
// system's reason on failure.
void WriteOutputFile(const std::string& option, const std::string& path, const void* data, size_t length);

// Replaces the file at `path` with `data`, created with `mode`; an OperationError on failure.
void WriteDeviceFile(const std::string& path, const void* data, size_t length, mode_t mode);
// Appends `data` to the file at `path`, created 0600 when missing. Returns 0, or the errno of the failure.
int AppendToFile(const std::string& path, const void* data, size_t length);
// Creates `path` and its missing parents with `mode`; an OperationError on failure.
void MakeFolders(const std::string& path, mode_t mode);

// Why a write into `folder` (or, while it does not exist yet, the nearest folder above it) of `bytes` bytes
// would fail, as the file system shows it now: kReadOnly, kNoSpace or kPermission with `error` set to the errno
// seen; kStoreRefused with `error` 0 when a trial write of that size succeeds. Leaves no file.
Reason ProbeWritable(const std::string& folder, size_t bytes, int& error);

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// Names of the entries of folder `path` (without "." and ".."); empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// "No such file or directory" and the like.
std::string ErrnoText(int error);

}  // namespace otpctl

#endif  // OTPCTL_FILES_H
