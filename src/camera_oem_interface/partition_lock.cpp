#include "camera_oem_interface/partition_lock.h"

namespace otp {

pthread_rwlock_t g_partitionLock = PTHREAD_RWLOCK_INITIALIZER;

PartitionLockGuard::PartitionLockGuard(LockMode mode)
    : held_((mode == LockMode::kExclusive ? pthread_rwlock_wrlock(&g_partitionLock)
                                          : pthread_rwlock_rdlock(&g_partitionLock)) == 0) {}

void PartitionLockGuard::Release() {
    if (!held_)
        return;
    held_ = false;
    pthread_rwlock_unlock(&g_partitionLock);
}

}  // namespace otp
