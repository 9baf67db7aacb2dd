// The provbank stand-in store: records by type and by reused area, its own argument limits, absent records,
// file modes, atomic replacement and the fault switches.
#include "provbank/provbank.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <set>
#include <string>

#include "support/device_fixture.h"

// The test defines flock() and fstat(), so the stand-in's calls land here: a step of taking the temporary file's
// lock can be made to fail. Exported (the build hides symbols by default) so that the stand-in binds to them.
namespace {
enum class LockFault { kNone, kFlock, kFstatOfLocked };
LockFault g_lockFault = LockFault::kNone;
int g_lockedFd = -1;

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
    static auto real = Next<int (*)(int, int)>("flock");
    g_lockedFd = fd;
    if (g_lockFault == LockFault::kFlock) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}

extern "C" __attribute__((visibility("default"))) int fstat(int fd, struct stat* st) {
    static auto real = Next<int (*)(int, struct stat*)>("fstat");
    if (g_lockFault == LockFault::kFstatOfLocked && fd == g_lockedFd) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

namespace {

using otp_test::Bytes;

// Test bytes that follow from length and seed alone, so the expected record can be built again
// instead of kept. The seeds used here differ by a few units, which shifts every byte by a
// multiple of 7, so two patterns of one length never agree at any index.
Bytes Pattern(size_t length, unsigned seed) {
    Bytes b(length);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 7
    // and byte 256 is 8, so a block stored at the wrong offset shows up.
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

// Writes a whole body record and returns the store's own result, 0 on success. An empty vector
// becomes length 0, which the store refuses.
int Write(int type, const Bytes& b) {
    return rmt_provbank_write(type, static_cast<int>(b.size()), b.data());
}

// Every name in the store folder, hidden ones included.
std::set<std::string> FolderEntries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened gives an empty set, so a comparison with expected names fails
    // instead of crashing.
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.insert(n);
    }
    closedir(d);
    return names;
}

class ProvbankStore : public otp_test::DeviceTest {
protected:
    // Fault settings outlive the call that made them, so they are cleared here. GoogleTest runs
    // TearDown even after a failed ASSERT, which keeps leftover faults out of the next test.
    void TearDown() override { provbank_clear_faults(); }
};

TEST_F(ProvbankStore, RecordHoldsExactlyTheBytesWrittenAndReadsAnyPrefix) {
    Bytes first = Pattern(300, 1);
    Bytes second = Pattern(120, 2);
    ASSERT_EQ(0, Write(340, first));
    ASSERT_EQ(0, Write(340, second));  // a shorter rewrite leaves no tail of the old record
    EXPECT_EQ(second, device_.BodyRecord(340));

    Bytes whole(120, 0);
    ASSERT_EQ(0, rmt_provbank_read(340, 120, whole.data()));
    EXPECT_EQ(second, whole);
    // A read may ask for less than the record holds: 10 of 120 bytes gives the first 10.
    Bytes prefix(10, 0);
    ASSERT_EQ(0, rmt_provbank_read(340, 10, prefix.data()));
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 10), prefix);
}

TEST_F(ProvbankStore, ReadingAbsentRecordOrMoreThanItHoldsFailsAndLeavesBuffer) {
    // The filler byte shows whether a failed read wrote anything into the buffer.
    Bytes buffer(200, 0xA5);
    EXPECT_NE(0, rmt_provbank_read(341, 10, buffer.data()));
    ASSERT_EQ(0, Write(341, Pattern(100, 3)));
    // One byte more than the 100 stored is an error, not a short read.
    EXPECT_NE(0, rmt_provbank_read(341, 101, buffer.data()));
    EXPECT_EQ(Bytes(200, 0xA5), buffer);
    EXPECT_NE(0, rmt_provbank_read_for_reused(204, 0x10, 64, buffer.data()));
}

TEST_F(ProvbankStore, EraseRemovesOnlyThatRecordAndAbsentIsSuccess) {
    EXPECT_EQ(0, rmt_provbank_erase(340));  // the folder does not even exist yet
    ASSERT_EQ(0, Write(340, Pattern(10, 1)));
    ASSERT_EQ(0, Write(347, Pattern(10, 2)));
    EXPECT_EQ(0, rmt_provbank_erase(340));
    // The record is already gone by now, and erasing it again still succeeds.
    EXPECT_EQ(0, rmt_provbank_erase(340));
    Bytes buffer(10);
    EXPECT_NE(0, rmt_provbank_read(340, 10, buffer.data()));
    EXPECT_EQ(Pattern(10, 2), device_.BodyRecord(347));
}

TEST_F(ProvbankStore, ReusedRecordsAreKeyedByAreaAndSubTypeApartFromBodyRecords) {
    Bytes a = Pattern(64, 1), b = Pattern(64, 2), c = Pattern(64, 3), body = Pattern(64, 4);
    // The first three keys differ in one part at a time: if the area or the sub type were ignored,
    // a later write would replace an earlier record and a comparison below would fail.
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x10, 64, a.data()));
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x11, 64, b.data()));
    ASSERT_EQ(0, rmt_provbank_write_for_reused(205, 0x10, 64, c.data()));
    // Uses the number of the sub type as a body type, so a key shared between the two kinds of
    // record would overwrite the first one.
    ASSERT_EQ(0, Write(0x10, body));
    EXPECT_EQ(a, device_.ReusedRecord(204, 0x10));
    EXPECT_EQ(b, device_.ReusedRecord(204, 0x11));
    EXPECT_EQ(c, device_.ReusedRecord(205, 0x10));
    Bytes out(64);
    ASSERT_EQ(0, rmt_provbank_read_for_reused(204, 0x10, 64, out.data()));
    EXPECT_EQ(a, out);
}

TEST_F(ProvbankStore, RefusesArgumentsOutsideItsLimitsWithoutTouchingTheStore) {
    // One byte longer than the limit, so the over-long length below still lies within real memory.
    Bytes big = Pattern(PROVBANK_MAX_RECORD_LENGTH + 1, 1);
    Bytes buffer(PROVBANK_MAX_RECORD_LENGTH + 1);
    // Types 2 to 353 are accepted, so 1 and 354 are the nearest refused values on each side; 0x162
    // + 1 is 355.
    for (int type : {INT_MIN, -1, 0, 1, 354, 0x162 + 1, INT_MAX}) {
        EXPECT_NE(0, rmt_provbank_write(type, 10, big.data())) << type;
        EXPECT_NE(0, rmt_provbank_read(type, 10, buffer.data())) << type;
        EXPECT_NE(0, rmt_provbank_erase(type)) << type;
    }
    for (int length : {INT_MIN, -1, 0, PROVBANK_MAX_RECORD_LENGTH + 1}) {
        EXPECT_NE(0, rmt_provbank_write(340, length, big.data())) << length;
        EXPECT_NE(0, rmt_provbank_write_for_reused(204, 0x10, length, big.data())) << length;
    }
    EXPECT_NE(0, rmt_provbank_write(340, 10, nullptr));
    EXPECT_NE(0, rmt_provbank_write_for_reused(204, 0x10, 64, nullptr));
    for (int key : {-1, PROVBANK_MAX_AREA_ID + 1}) {
        EXPECT_NE(0, rmt_provbank_write_for_reused(key, 0x10, 64, big.data()));
        EXPECT_NE(0, rmt_provbank_write_for_reused(204, key, 64, big.data()));
    }
    struct stat st;
    // Has to come before the first valid write, which creates the folder.
    EXPECT_NE(0, stat(device_.ProvbankDir().c_str(), &st)) << "the store folder was created";

    // With a record of 10 bytes in place, the two body reads below can only fail because of their
    // arguments, not because the record is absent.
    ASSERT_EQ(0, Write(340, Pattern(10, 2)));
    EXPECT_NE(0, rmt_provbank_read(340, 0, buffer.data()));
    EXPECT_NE(0, rmt_provbank_read(340, 10, nullptr));
    EXPECT_NE(0, rmt_provbank_read_for_reused(204, 0x10, 64, nullptr));
}

TEST_F(ProvbankStore, AcceptsTheEdgesOfItsLimits) {
    Bytes full = Pattern(PROVBANK_MAX_RECORD_LENGTH, 5);
    EXPECT_EQ(0, Write(PROVBANK_MIN_TYPE, full));
    EXPECT_EQ(0, Write(PROVBANK_MAX_TYPE, Pattern(1, 6)));
    // The literal types 2 and 353 pin the values of the two limit macros used above.
    EXPECT_EQ(full, device_.BodyRecord(2));
    EXPECT_EQ(Pattern(1, 6), device_.BodyRecord(353));
}

TEST_F(ProvbankStore, FolderIs0700AndRecords0600AndNoTemporaryFileRemains) {
    mode_t old = umask(0);  // the modes must not depend on the caller's umask
    ASSERT_EQ(0, Write(340, Pattern(50, 1)));
    // The second write replaces an existing record, so the mode checked below is that of the
    // replacement.
    ASSERT_EQ(0, Write(340, Pattern(60, 2)));
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x16, 64, Pattern(64, 3).data()));
    umask(old);
    struct stat st;
    ASSERT_EQ(0, stat(device_.ProvbankDir().c_str(), &st));
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, stat(device_.BodyRecordPath(340).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_EQ(0, stat(device_.ReusedRecordPath(204, 0x16).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // Sub type 0x16 appears in decimal, 22, in the file name. FolderEntries lists hidden names
    // too, so a leftover temporary file would break the match.
    EXPECT_EQ((std::set<std::string>{"body_340", "reused_204_22"}), FolderEntries(device_.ProvbankDir()));
}

TEST_F(ProvbankStore, FaultSwitchFailsTheNextCallsOfOneOperationAndType) {
    Bytes old = Pattern(40, 1), fresh = Pattern(40, 2), out(40);
    ASSERT_EQ(0, Write(340, old));
    // Only writes of type 340 count down the 2: the write of 341 and the read in between succeed
    // and use up nothing, the second write of 340 still fails and the third goes through.
    provbank_fail_next(PROVBANK_OP_WRITE, 340, 2);
    EXPECT_NE(0, Write(340, fresh));
    EXPECT_EQ(0, Write(341, fresh));                       // another type
    EXPECT_EQ(0, rmt_provbank_read(340, 40, out.data()));  // another operation
    EXPECT_NE(0, Write(340, fresh));
    EXPECT_EQ(old, device_.BodyRecord(340)) << "a failed call touched the store";
    EXPECT_EQ(0, Write(340, fresh));
    EXPECT_EQ(fresh, device_.BodyRecord(340));
}

TEST_F(ProvbankStore, FaultSwitchCoversEveryOperation) {
    Bytes data = Pattern(64, 1), out(64);
    ASSERT_EQ(0, Write(340, data));
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x10, 64, data.data()));
    provbank_fail_next(PROVBANK_OP_READ, 340, 1);
    provbank_fail_next(PROVBANK_OP_ERASE, 340, 1);
    // For reused records the fault is keyed by the sub type, 0x10, and not by the area, 204.
    provbank_fail_next(PROVBANK_OP_WRITE_REUSED, 0x10, 1);
    provbank_fail_next(PROVBANK_OP_READ_REUSED, 0x10, 1);
    EXPECT_NE(0, rmt_provbank_read(340, 64, out.data()));
    EXPECT_NE(0, rmt_provbank_erase(340));
    EXPECT_NE(0, rmt_provbank_write_for_reused(204, 0x10, 64, data.data()));
    EXPECT_NE(0, rmt_provbank_read_for_reused(204, 0x10, 64, out.data()));
    // The failed erase left the record in place, and the repeated read below needs it, so the
    // successful erase comes last.
    EXPECT_EQ(data, device_.BodyRecord(340));
    EXPECT_EQ(0, rmt_provbank_read(340, 64, out.data()));
    EXPECT_EQ(0, rmt_provbank_read_for_reused(204, 0x10, 64, out.data()));
    EXPECT_EQ(0, rmt_provbank_erase(340));
}

TEST_F(ProvbankStore, AnyTypeSettingReplacementAndClear) {
    Bytes data = Pattern(8, 1);
    provbank_fail_next(PROVBANK_OP_WRITE, PROVBANK_ANY_TYPE, 1);
    // Both settings match a write of 342, and the specific one has to be used first. Were the
    // any-type one taken instead, the write of 343 would succeed.
    provbank_fail_next(PROVBANK_OP_WRITE, 342, 1);
    EXPECT_NE(0, Write(342, data));  // uses up its own setting ...
    EXPECT_NE(0, Write(343, data));  // ... so the any-type one is still there
    EXPECT_EQ(0, Write(342, data));
    EXPECT_EQ(0, Write(343, data));

    provbank_fail_next(PROVBANK_OP_WRITE, 344, 5);
    // Counts do not add up: after 5 and then 1, one write fails and the next succeeds.
    provbank_fail_next(PROVBANK_OP_WRITE, 344, 1);  // replaces the count
    EXPECT_NE(0, Write(344, data));
    EXPECT_EQ(0, Write(344, data));
    provbank_fail_next(PROVBANK_OP_WRITE, 344, 3);
    provbank_fail_next(PROVBANK_OP_WRITE, 344, 0);  // removes it
    EXPECT_EQ(0, Write(344, data));

    // Counts of 100 would fail both calls below if clearing missed either setting.
    provbank_fail_next(PROVBANK_OP_WRITE, PROVBANK_ANY_TYPE, 100);
    provbank_fail_next(PROVBANK_OP_ERASE, 344, 100);
    provbank_clear_faults();
    EXPECT_EQ(0, Write(345, data));
    EXPECT_EQ(0, rmt_provbank_erase(344));
}

TEST_F(ProvbankStore, RefusedCallUsesUpNoFault) {
    provbank_fail_next(PROVBANK_OP_WRITE, PROVBANK_ANY_TYPE, 1);
    // Length 0 is refused for its argument before the fault is counted, so the next valid write
    // still meets the fault and the one after it succeeds.
    EXPECT_NE(0, rmt_provbank_write(340, 0, "x"));
    EXPECT_NE(0, Write(340, Pattern(4, 1)));
    EXPECT_EQ(0, Write(340, Pattern(4, 1)));
}

// A write whose temporary file cannot be locked fails, keeps the record, and leaves no temporary file of its own;
// one that was there before (a killed writer's) is not the failed writer's to remove, and the next write takes
// it over.
TEST_F(ProvbankStore, AFailedLockStepLeavesNoTemporaryFile) {
    struct Case {
        const char* step;
        LockFault fault;
        bool leftover;  // a killed writer's temporary file is there before the write
    };
    const Case cases[] = {
        {"flock", LockFault::kFlock, false},
        {"fstat", LockFault::kFstatOfLocked, false},
        {"flock, a killed writer's file there", LockFault::kFlock, true},
    };
    const std::string tmp = device_.ProvbankDir() + "/.body_340.tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(0, Write(340, Pattern(30, 1)));
        if (c.leftover)
            otp_test::WriteFileBytes(tmp, Pattern(7, 9));
        g_lockFault = c.fault;
        EXPECT_NE(0, Write(340, Pattern(40, 2)));
        g_lockFault = LockFault::kNone;
        EXPECT_EQ(Pattern(30, 1), device_.BodyRecord(340));
        std::set<std::string> expected = {"body_340"};
        if (c.leftover)
            expected.insert(".body_340.tmp");
        EXPECT_EQ(expected, FolderEntries(device_.ProvbankDir()));
        ASSERT_EQ(0, Write(340, Pattern(50, 3)));
        EXPECT_EQ((std::set<std::string>{"body_340"}), FolderEntries(device_.ProvbankDir()));
    }
}

}  // namespace
