// Opening and reading files that other processes write. Such a path may name a FIFO, a socket, a device or a folder: an
// open of a FIFO blocks until a writer appears, and reading a device may never end. Only regular files are read.
#ifndef OTP_COMMON_REGULAR_FILE_H
#define OTP_COMMON_REGULAR_FILE_H

#include <cstddef>

namespace otp {

// Opens `path` read-only and close-on-exec without blocking and returns the descriptor when it names a regular
// file (after following symlinks, unless `extraFlags` holds O_NOFOLLOW); the descriptor is then in blocking mode
// again. Returns -1 for anything else or when the open fails; nothing is left open then.
int OpenRegularFile(const char* path, int extraFlags = 0);

// Reads from `fd` until `capacity` bytes are in or the file ends or fails; returns the count read. A read that
// fails part-way keeps what came before it.
size_t ReadUpTo(int fd, char* out, size_t capacity);

}  // namespace otp

#endif  // OTP_COMMON_REGULAR_FILE_H
