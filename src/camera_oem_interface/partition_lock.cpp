#include "camera_oem_interface/partition_lock.h"

namespace otp {
namespace {

// glibc's default lock lets readers in while a writer waits; its writer-preferring kind avoids that. It does not
// allow a reader to take the lock again while a writer waits, which the guard below never lets happen anyway.
#ifdef PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
constexpr bool kNativeWriterPreference = true;
#define OTP_PARTITION_RWLOCK_INITIALIZER PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
#else
constexpr bool kNativeWriterPreference = false;
#define OTP_PARTITION_RWLOCK_INITIALIZER PTHREAD_RWLOCK_INITIALIZER
#endif

WriterGate g_partitionGate;

// Whether this thread holds the partition lock: a second take from the same thread fails at once, in either
// mode, instead of waiting for itself (a shared hold waits behind a writer that waits for it).
thread_local bool t_holdsPartitionLock = false;

}  // namespace

pthread_rwlock_t g_partitionLock = OTP_PARTITION_RWLOCK_INITIALIZER;

int GatedReadLock(WriterGate& gate, pthread_rwlock_t& lock) {
    pthread_mutex_lock(&gate.mutex);
    while (gate.waitingWriters > 0)
        pthread_cond_wait(&gate.writersGone, &gate.mutex);
    pthread_mutex_unlock(&gate.mutex);
    return pthread_rwlock_rdlock(&lock);
}

int GatedWriteLock(WriterGate& gate, pthread_rwlock_t& lock) {
    pthread_mutex_lock(&gate.mutex);
    gate.waitingWriters++;
    pthread_mutex_unlock(&gate.mutex);
    int rc = pthread_rwlock_wrlock(&lock);
    pthread_mutex_lock(&gate.mutex);
    if (--gate.waitingWriters == 0)
        pthread_cond_broadcast(&gate.writersGone);
    pthread_mutex_unlock(&gate.mutex);
    return rc;
}

PartitionLockGuard::PartitionLockGuard(LockMode mode) : held_(false) {
    if (t_holdsPartitionLock)
        return;
    int rc;
    if (mode == LockMode::kExclusive)
        rc = kNativeWriterPreference ? pthread_rwlock_wrlock(&g_partitionLock)
                                     : GatedWriteLock(g_partitionGate, g_partitionLock);
    else
        rc = kNativeWriterPreference ? pthread_rwlock_rdlock(&g_partitionLock)
                                     : GatedReadLock(g_partitionGate, g_partitionLock);
    held_ = rc == 0;
    t_holdsPartitionLock = held_;
}

void PartitionLockGuard::Release() {
    if (!held_)
        return;
    held_ = false;
    t_holdsPartitionLock = false;
    pthread_rwlock_unlock(&g_partitionLock);
}

}  // namespace otp
