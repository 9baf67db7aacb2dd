// The partition lock lets writers through a stream of readers, and a thread that already holds it cannot take it
// again (the operation fails instead of waiting for itself). The writer gate, which gives the lock its writer
// preference on C libraries without a writer-preferring lock, is also run here over a reader-preferring lock.
#include "camera_oem_interface/partition_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"

namespace {

using otp::LockMode;
using otp::PartitionLockGuard;
using otp_test::Bytes;

constexpr int kReaders = 6;
constexpr int kWrites = 50;

// Runs `readers` threads that call `read` back to back until `write` has been called kWrites times from this
// thread; returns how many writes succeeded. With readers preferred the writes never get in and the test hangs
// until its time limit.
template <typename Read, typename Write>
int WritesBesideBackToBackReaders(Read read, Write write) {
    std::atomic<bool> writing{true};
    std::atomic<int> readsStarted{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                read();
                readsStarted++;
            }
        });
    }
    while (readsStarted.load() < kReaders)
        std::this_thread::yield();
    int done = 0;
    for (int i = 0; i < kWrites; ++i)
        done += write(i) ? 1 : 0;
    writing = false;
    for (auto& t : readers)
        t.join();
    return done;
}

class PartitionLock : public otp_test::DeviceTest {};

TEST_F(PartitionLock, HeaderWritesFinishBesideBackToBackHeaderReads) {
    Bytes header(64, 0x5A);
    ASSERT_EQ(0, WriteOemOtpHeaderFunc(0, "", reinterpret_cast<const char*>(header.data())));
    std::atomic<int> readFailures{0};
    int written = WritesBesideBackToBackReaders(
        [&] {
            unsigned char buffer[64];
            if (ReadOemOtpHeaderFunc(0, "", buffer) != 0)
                readFailures++;
        },
        [&](int i) {
            Bytes next(64, static_cast<unsigned char>(i));
            return WriteOemOtpHeaderFunc(0, "", reinterpret_cast<const char*>(next.data())) == 0;
        });
    EXPECT_EQ(kWrites, written);
    EXPECT_EQ(0, readFailures.load());
    EXPECT_EQ(Bytes(64, kWrites - 1), device_.ReusedRecord(204, 0x10));
}

// The gate over glibc's default lock, which on its own lets readers starve a writer.
TEST(WriterGate, WritersFinishOverAReaderPreferringLock) {
    static pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
    static otp::WriterGate gate;
    std::atomic<int> readersInside{0};
    std::atomic<int> overlaps{0};
    int shared = 0;
    int written = WritesBesideBackToBackReaders(
        [&] {
            ASSERT_EQ(0, otp::GatedReadLock(gate, lock));
            readersInside++;
            volatile int seen = shared;
            (void)seen;
            readersInside--;
            pthread_rwlock_unlock(&lock);
        },
        [&](int) {
            if (otp::GatedWriteLock(gate, lock) != 0)
                return false;
            if (readersInside.load() != 0)
                overlaps++;
            shared++;
            pthread_rwlock_unlock(&lock);
            return true;
        });
    EXPECT_EQ(kWrites, written);
    EXPECT_EQ(kWrites, shared);
    EXPECT_EQ(0, overlaps.load()) << "a writer held the lock beside readers";
}

TEST(WriterGate, SecondWriterWaitsForTheFirst) {
    static pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
    static otp::WriterGate gate;
    ASSERT_EQ(0, otp::GatedWriteLock(gate, lock));
    std::atomic<bool> secondIn{false};
    std::thread second([&] {
        ASSERT_EQ(0, otp::GatedWriteLock(gate, lock));
        secondIn = true;
        pthread_rwlock_unlock(&lock);
    });
    std::this_thread::yield();
    EXPECT_FALSE(secondIn.load());
    pthread_rwlock_unlock(&lock);
    second.join();
    EXPECT_TRUE(secondIn.load());
}

// A second take from a thread that holds the lock fails in either mode rather than deadlocking; another thread
// can take it once it is released.
TEST(PartitionLockGuardTest, NestedTakeFailsAndReleaseFreesTheLock) {
    for (LockMode outer : {LockMode::kShared, LockMode::kExclusive}) {
        for (LockMode inner : {LockMode::kShared, LockMode::kExclusive}) {
            PartitionLockGuard first(outer);
            ASSERT_TRUE(first.Held());
            {
                PartitionLockGuard nested(inner);
                EXPECT_FALSE(nested.Held());
            }
            EXPECT_TRUE(first.Held());
            first.Release();
            bool otherHeld = false;
            std::thread other([&] {
                PartitionLockGuard g(LockMode::kExclusive);
                otherHeld = g.Held();
            });
            other.join();
            EXPECT_TRUE(otherHeld);
            PartitionLockGuard again(inner);
            EXPECT_TRUE(again.Held());
        }
    }
}

}  // namespace
