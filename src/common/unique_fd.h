// The one owner of a file descriptor, for the library, the stand-ins and the tool: closed on every path.
#ifndef OTP_COMMON_UNIQUE_FD_H
#define OTP_COMMON_UNIQUE_FD_H

#include <unistd.h>

namespace otp {

// Owns `fd` (a negative value owns nothing) and closes it on destruction.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { (void)Close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Gives the descriptor up to the caller, who closes it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes now. False when close() fails (errno tells why): a delayed write error of the file shows up here
    // and nowhere else. Closing nothing succeeds.
    bool Close() {
        int fd = release();
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace otp

#endif  // OTP_COMMON_UNIQUE_FD_H
