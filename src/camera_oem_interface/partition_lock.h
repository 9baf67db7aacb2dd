// The process-wide partition lock. Every transfer to or from provbank runs under it: writes and erases hold it
// exclusively, reads shared. It is initialised statically when the library is loaded and never destroyed, and
// covers one record operation only.
#ifndef OTP_CAMERA_OEM_INTERFACE_PARTITION_LOCK_H
#define OTP_CAMERA_OEM_INTERFACE_PARTITION_LOCK_H

#include <pthread.h>

namespace otp {

extern pthread_rwlock_t g_partitionLock;

enum class LockMode { kShared, kExclusive };

// Holds the partition lock from construction until Release() or destruction, whichever comes first, so every
// path out of a record operation releases it. Held() is false when the lock could not be taken (the reader
// count is exhausted, or the calling thread already holds it for writing); the operation must then fail.
class PartitionLockGuard {
public:
    explicit PartitionLockGuard(LockMode mode);
    ~PartitionLockGuard() { Release(); }
    PartitionLockGuard(const PartitionLockGuard&) = delete;
    PartitionLockGuard& operator=(const PartitionLockGuard&) = delete;

    bool Held() const { return held_; }
    void Release();

private:
    bool held_;
};

}  // namespace otp

#endif  // OTP_CAMERA_OEM_INTERFACE_PARTITION_LOCK_H
