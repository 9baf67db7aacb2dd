/*
 * Gets readable files from paths that may name something else: the open does not wait for a FIFO's
 * writer, and the type check runs on the opened descriptor, so swapping the path in between
 * changes nothing.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace otp {

int OpenRegularFile(const char* path, int extraFlags) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (flags = fcntl(fd, F_GETFL)) < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close(), which may itself change errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

size_t ReadUpTo(int fd, char* out, size_t capacity) {
    size_t count = 0;
    while (count < capacity) {
        ssize_t n = read(fd, out + count, capacity - count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += static_cast<size_t>(n);
    }
    return count;
}

}  // namespace otp
