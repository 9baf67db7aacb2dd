// The process-wide partition lock. Every transfer to or from provbank runs under it: writes and erases hold it
// exclusively, reads shared. It is initialised statically when the library is loaded and never destroyed, and
// covers one record operation only. Waiting writers go before new readers, so a stream of status queries cannot
// hold a verified write back for ever.
#ifndef OTP_CAMERA_OEM_INTERFACE_PARTITION_LOCK_H
#define OTP_CAMERA_OEM_INTERFACE_PARTITION_LOCK_H

#include <pthread.h>

namespace otp {

// The reader-writer lock itself. Where the C library offers a writer-preferring lock that can be initialised
// statically, it is one; elsewhere g_partitionGate gives it that preference.
extern pthread_rwlock_t g_partitionLock;

// Makes a reader-writer lock prefer writers: a writer announces itself before it waits, and new readers wait at
// the gate while one is announced. Readers already inside finish, so the writer gets the lock next.
// Its members are initialised statically.
struct WriterGate {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t writersGone = PTHREAD_COND_INITIALIZER;
    unsigned waitingWriters = 0;
};

// Take and give back `lock` through `gate`; the results are those of the rwlock calls (0 when taken).
__attribute__((visibility("hidden"))) int GatedReadLock(WriterGate& gate, pthread_rwlock_t& lock);
__attribute__((visibility("hidden"))) int GatedWriteLock(WriterGate& gate, pthread_rwlock_t& lock);

enum class LockMode { kShared, kExclusive };

// Holds the partition lock from construction until Release() or destruction, whichever comes first, so every
// path out of a record operation releases it. Held() is false when the lock could not be taken (the reader
// count is exhausted, or the calling thread already holds it); the operation must then fail, which is also how
// a nested use would end rather than deadlock.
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
