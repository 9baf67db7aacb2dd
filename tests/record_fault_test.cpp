// A failing provbank call at each step of each record operation: -1, the step's message, what stays stored, and
// the partition lock released afterwards (another thread can take it and run an operation).
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera_oem_interface.h"
#include "camera_oem_interface/partition_lock.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"

namespace {

using otp_test::Bytes;

constexpr int kBodyLength = 70000;  // two chunks at position 0

// The seed is XORed into each byte, so patterns with different seeds below 256 differ at each
// index and a partly replaced record is noticed.
Bytes Pattern(size_t length, unsigned seed) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<unsigned char>((i >> 3) ^ (i * 5) ^ seed);
    return b;
}

// At namespace scope, so the lambdas in the case table can use them without a capture.
const Bytes kOldBody = Pattern(kBodyLength, 1);
const Bytes kNewBody = Pattern(kBodyLength, 2);
const Bytes kOldHeader = Pattern(64, 3);
const Bytes kNewHeader = Pattern(64, 4);

// Takes the bytes from index from up to, but not including, to. Neither bound is checked, so
// callers must stay within b.
Bytes Slice(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + from, b.begin() + to);
}

// From a thread of its own: the lock is free, and a record operation runs to completion.
void ExpectLockReleased() {
    int tryResult = -1;
    int callResult = -1;
    std::thread other([&] {
        tryResult = pthread_rwlock_trywrlock(&otp::g_partitionLock);
        // Given back before the next call, which takes the lock itself and would fail while this
        // thread holds it.
        if (tryResult == 0)
            pthread_rwlock_unlock(&otp::g_partitionLock);
        // Position 6 writes sub-type 0x16, which no case compares, so this probe leaves the
        // expected records alone.
        callResult = WriteOemOtpHeaderFunc(6, "", reinterpret_cast<const char*>(kNewHeader.data()));
    });
    other.join();
    EXPECT_EQ(0, tryResult) << "the partition lock is still held";
    EXPECT_EQ(0, callResult);
}

// For the reused operations type holds the sub-type, such as 0x10, and header16 is the record
// under that same sub-type, 16 in decimal. A std::function is needed for call because some lambdas
// capture newBody.
struct FaultCase {
    const char* step;
    ProvbankOp op;
    int type;
    std::function<int()> call;
    std::vector<std::string> lines;
    Bytes body340, body347, header16;  // expected afterwards; empty: absent
};

class RecordFaults : public otp_test::DeviceTest {
protected:
    // Also called by hand at the start of each case, to bring the old records back. Sub-type 0x13
    // serves the header read at position 3.
    void SetUp() override {
        ASSERT_EQ(0, rmt_provbank_write(340, 65024, kOldBody.data()));
        ASSERT_EQ(0, rmt_provbank_write(347, kBodyLength - 65024, kOldBody.data() + 65024));
        ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x10, 64, kOldHeader.data()));
        ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x13, 64, kOldHeader.data()));
    }
    // A failed assertion can end a test with a fault still armed; clearing here keeps it from the
    // next test.
    void TearDown() override { provbank_clear_faults(); }
};

TEST_F(RecordFaults, EachFailingStepReturnsMinusOneLogsAndReleasesTheLock) {
    // Static, so the lambdas can use it without capturing it.
    static unsigned char buffer[kBodyLength];
    const Bytes old0 = Slice(kOldBody, 0, 65024), old1 = Slice(kOldBody, 65024, kBodyLength);
    const char* newBody = reinterpret_cast<const char*>(kNewBody.data());
    const std::string row0 = "position: 0, name: CAMERA_M";
    // Operations on two chunks appear twice, failing once per chunk. A failure at chunk 1 leaves
    // the work on chunk 0 in place: the write keeps the new 340, and the erase leaves 340 absent.
    const FaultCase cases[] = {
        {"header write",
         PROVBANK_OP_WRITE_REUSED,
         0x10,
         [] { return WriteOemOtpHeaderFunc(0, "", reinterpret_cast<const char*>(kNewHeader.data())); },
         {"6 WriteOemOtpHeaderFunc: write header to provbank failed, " + row0},
         old0,
         old1,
         kOldHeader},
        {"header read",
         PROVBANK_OP_READ_REUSED,
         0x13,
         [] { return ReadOemOtpHeaderFunc(3, "", buffer); },
         {"6 ReadOemOtpHeaderFunc: read header from provbank failed, position: 3, name: CAMERA_S1"},
         old0,
         old1,
         kOldHeader},
        {"body write, chunk 0",
         PROVBANK_OP_WRITE,
         340,
         [newBody] { return WriteOemOtpInfoFunc(0, "", newBody, kBodyLength); },
         {"6 WriteOemOtpInfoFunc: write body to provbank failed, " + row0},
         old0,
         old1,
         kOldHeader},
        {"body write, chunk 1",
         PROVBANK_OP_WRITE,
         347,
         [newBody] { return WriteOemOtpInfoFunc(0, "", newBody, kBodyLength); },
         {"6 WriteOemOtpInfoFunc: index: 0, success write 65024 byte to provbank type 340, " + row0,
          "6 WriteOemOtpInfoFunc: write body to provbank failed, " + row0},
         Slice(kNewBody, 0, 65024),  // no rollback of the chunk already written
         old1,
         kOldHeader},
        {"body read, chunk 0",
         PROVBANK_OP_READ,
         340,
         [] { return ReadOemOtpInfoFunc(0, "", buffer, kBodyLength); },
         {"6 ReadOemOtpInfoFunc: read body from provbank failed, " + row0},
         old0,
         old1,
         kOldHeader},
        {"body read, chunk 1",
         PROVBANK_OP_READ,
         347,
         [] { return ReadOemOtpInfoFunc(0, "", buffer, kBodyLength); },
         {"6 ReadOemOtpInfoFunc: index: 0, success read 65024 byte from provbank type 340, " + row0,
          "6 ReadOemOtpInfoFunc: read body from provbank failed, " + row0},
         old0,
         old1,
         kOldHeader},
        {"erase, index 0",
         PROVBANK_OP_ERASE,
         340,
         [] { return EraseOemOtpInfoFunc(""); },
         {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for  failed"},
         old0,
         old1,  // index 1 is not tried
         kOldHeader},
        {"erase, index 1",
         PROVBANK_OP_ERASE,
         347,
         [] { return EraseOemOtpInfoFunc("CAMERA_M"); },
         {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M failed"},
         {},
         old1,
         kOldHeader},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.step);
        // Cases such as the failed write of chunk 1 leave changed records behind, so each case
        // starts from the old contents. This comes before the fault is armed, as these writes
        // could use it up.
        SetUp();
        otp_test::LogCapture log;
        // A count of 1 fails only the next matching call, so the header write in
        // ExpectLockReleased runs normally.
        provbank_fail_next(c.op, c.type, 1);
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(c.lines, log.Lines());
        EXPECT_EQ(c.body340, device_.BodyRecord(340));
        EXPECT_EQ(c.body347, device_.BodyRecord(347));
        EXPECT_EQ(c.header16, device_.ReusedRecord(204, 0x10));
        // Comes after the line comparison, because its header write logs a line of its own.
        ExpectLockReleased();
        provbank_clear_faults();
    }
}

TEST_F(RecordFaults, PlainBodyEntriesAddTheirMessageAndReleaseTheLock) {
    Bytes buffer(kBodyLength);
    otp_test::LogCapture log;
    // Any type matches, so the fault hits the first body read, whatever its record.
    provbank_fail_next(PROVBANK_OP_READ, PROVBANK_ANY_TYPE, 1);
    EXPECT_EQ(-1, ReadOemOtpInfo(0, buffer.data(), kBodyLength));
    auto lines = log.Lines();
    ASSERT_EQ(2u, lines.size()) << log.Dump();
    EXPECT_EQ(0u, lines[1].rfind("6 ReadOemOtpInfo: read otp body failed, ", 0)) << lines[1];
    ExpectLockReleased();

    // ExpectLockReleased logged a header write, which must not show in the next comparison.
    log.Clear();
    provbank_fail_next(PROVBANK_OP_WRITE, PROVBANK_ANY_TYPE, 1);
    EXPECT_EQ(-1, WriteOemOtpInfo("", reinterpret_cast<const char*>(kNewBody.data()), kBodyLength));
    EXPECT_EQ((std::vector<std::string>{"6 WriteOemOtpInfoFunc: write body to provbank failed, position: 0, name: "
                                        "CAMERA_M",
                                        "6 WriteOemOtpInfo: write otp body failed"}),
              log.Lines());
    ExpectLockReleased();

    log.Clear();
    provbank_fail_next(PROVBANK_OP_ERASE, PROVBANK_ANY_TYPE, 1);
    EXPECT_EQ(-1, EraseProvbank(""));
    EXPECT_EQ((std::vector<std::string>{"6 EraseOemOtpInfoFunc: rmt_provbank_erase for  failed",
                                        "6 EraseProvbank, erase body failed"}),
              log.Lines());
    ExpectLockReleased();
}

// The lock cannot be taken when this thread already holds it for writing: the operation fails instead of
// deadlocking or running unlocked.
TEST_F(RecordFaults, OperationFailsWhenTheLockCannotBeTaken) {
    // Held through the library's own guard: a raw second take of a held rwlock may wait for ever (POSIX).
    otp::PartitionLockGuard held(otp::LockMode::kExclusive);
    ASSERT_TRUE(held.Held());
    otp_test::LogCapture log;
    Bytes buffer(kBodyLength);
    int writeResult = WriteOemOtpInfoFunc(0, "", reinterpret_cast<const char*>(kNewBody.data()), kBodyLength);
    int readResult = ReadOemOtpHeaderFunc(0, "", buffer.data());
    held.Release();
    EXPECT_EQ(-1, writeResult);
    EXPECT_EQ(-1, readResult);
    EXPECT_EQ((std::vector<std::string>{
                  "6 WriteOemOtpInfoFunc: write body to provbank failed, position: 0, name: CAMERA_M",
                  "6 ReadOemOtpHeaderFunc: read header from provbank failed, position: 0, name: CAMERA_M"}),
              log.Lines());
    EXPECT_EQ(Slice(kOldBody, 0, 65024), device_.BodyRecord(340));
    ExpectLockReleased();
}

}  // namespace
