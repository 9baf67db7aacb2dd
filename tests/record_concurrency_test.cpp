// Readers never see a body half-rewritten by a writer thread: the write holds the partition lock exclusively
// across both chunks, and each read holds it shared across both.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "camera_oem_interface.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"

namespace {

using otp_test::Bytes;

// Chunk 0 takes 65024 bytes and chunk 1 the other 34976, so a read between the two chunk writes
// would mix bodies.
constexpr int kBodyLength = 100000;  // two chunks at position 0
constexpr int kRewrites = 60;
constexpr int kReaders = 4;

// Byte i is seed + 7i + i/512 modulo 256. Two seeds therefore differ by the same amount at each
// index, 0x11 and 0x97 by 0x86, so a buffer mixing bytes of both bodies equals neither.
Bytes Filled(unsigned seed) {
    Bytes b(kBodyLength);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(seed + i * 7 + (i >> 9));
    return b;
}

class RecordConcurrency : public otp_test::DeviceTest {};

TEST_F(RecordConcurrency, EveryReadIsExactlyOneOfTheBodiesWritten) {
    const Bytes a = Filled(0x11);
    const Bytes b = Filled(0x97);
    ASSERT_NE(a, b);
    // Stored before the threads start, so a reader that runs first finds a full body and does not
    // count a failure.
    ASSERT_EQ(0, WriteOemOtpInfoFunc(0, "", reinterpret_cast<const char*>(a.data()), kBodyLength));

    std::atomic<bool> done{false};
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        for (int i = 0; i < kRewrites; ++i) {
            // The store starts with a, so even turns write b and each successful rewrite changes
            // the contents.
            const Bytes& body = (i % 2 == 0) ? b : a;
            if (WriteOemOtpInfoFunc(0, "", reinterpret_cast<const char*>(body.data()), kBodyLength) != 0) {
                writeFailures++;
            }
        }
        // Set even after failed writes, otherwise the readers would never stop.
        done = true;
    });

    struct ReaderResult {
        int reads = 0, sawA = 0, sawB = 0, failed = 0, torn = 0;
    };
    // Sized before the threads start: each reader keeps a reference to its own element, and the
    // main thread looks at them only after the joins.
    std::vector<ReaderResult> results(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            Bytes buffer(kBodyLength);
            ReaderResult& out = results[r];
            // At least one read happens even if the writer has already finished.
            do {
                out.reads++;
                if (ReadOemOtpInfoFunc(0, "", buffer.data(), kBodyLength) != 0) {
                    out.failed++;
                } else if (buffer == a) {
                    out.sawA++;
                } else if (buffer == b) {
                    out.sawB++;
                } else {
                    out.torn++;
                }
            } while (!done);
        });
    }
    writer.join();
    for (auto& t : readers)
        t.join();

    EXPECT_EQ(0, writeFailures.load());
    for (const ReaderResult& r : results) {
        EXPECT_EQ(0, r.failed);
        EXPECT_EQ(0, r.torn) << "a read mixed bytes of the two bodies";
        // Both bodies need not have been seen, as that depends on scheduling.
        EXPECT_EQ(r.reads, r.sawA + r.sawB);
    }
}

// The stand-in's fault switches are shared by all threads: a count of N fails exactly N calls in total.
TEST_F(RecordConcurrency, FaultCountIsUsedUpExactlyOnceAcrossThreads) {
    constexpr int kThreads = 4, kCallsEach = 50, kFaults = 100;
    Bytes record = Filled(1);
    ASSERT_EQ(0, rmt_provbank_write(340, 64, record.data()));
    // Half of the 200 calls must fail, whichever threads make them.
    provbank_fail_next(PROVBANK_OP_READ, 340, kFaults);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            unsigned char buffer[64];
            for (int i = 0; i < kCallsEach; ++i) {
                if (rmt_provbank_read(340, 64, buffer) != 0)
                    failures++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    provbank_clear_faults();
    EXPECT_EQ(kFaults, failures.load());
}

}  // namespace
