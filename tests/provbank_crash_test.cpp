// Crash safety of the stand-in store: writer processes that replace the same records in a loop are killed with
// SIGKILL at random moments, many times. Afterwards every record is exactly one version that was written, never a
// mix or a cut-off copy, and the folder holds at most one temporary file per record, which the next write of that
// record takes away.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "provbank/provbank.h"
#include "support/device_fixture.h"

namespace {

using otp_test::Bytes;

constexpr int kRounds = 40;
constexpr int kWriters = 2;
constexpr int kMaxDelayMicros = 20000;
constexpr int kVersionHeader = 8;  // record id and version, then the pattern

enum RecordId : uint32_t { kBody340 = 1, kBody347 = 2, kHeader16 = 3 };

uint32_t Load32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Store32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

size_t VersionLength(RecordId id, uint32_t version) {
    if (id == kHeader16)
        return 64;
    return kVersionHeader + (version * 7919u + id * 104729u) % (PROVBANK_MAX_RECORD_LENGTH - kVersionHeader + 1);
}

// Version `version` of record `id`: its length and bytes follow from the two numbers alone.
Bytes MakeVersion(RecordId id, uint32_t version) {
    Bytes b(VersionLength(id, version));
    Store32(b.data(), id);
    Store32(b.data() + 4, version);
    uint32_t x = version * 2654435761u + id;
    for (size_t i = kVersionHeader; i < b.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<unsigned char>(x >> 24);
    }
    return b;
}

int WriteVersion(RecordId id, uint32_t version) {
    Bytes b = MakeVersion(id, version);
    int length = static_cast<int>(b.size());
    switch (id) {
        case kBody340:
            return rmt_provbank_write(340, length, b.data());
        case kBody347:
            return rmt_provbank_write(347, length, b.data());
        case kHeader16:
            return rmt_provbank_write_for_reused(204, 0x10, length, b.data());
    }
    return -1;
}

// The version the file holds, or -1 when it is not exactly one written version of that record.
long WholeVersion(RecordId id, const Bytes& file) {
    if (file.size() < kVersionHeader || Load32(file.data()) != id)
        return -1;
    uint32_t version = Load32(file.data() + 4);
    return file == MakeVersion(id, version) ? static_cast<long>(version) : -1;
}

// Rewrites the three records with ever newer versions until killed; versions of writer w are w + 1 + k*kWriters.
[[noreturn]] void WriterLoop(int writer, int readyFd) {
    char ready = 'r';
    if (write(readyFd, &ready, 1) != 1)
        _exit(2);
    close(readyFd);
    for (uint32_t version = static_cast<uint32_t>(writer) + 1;; version += kWriters) {
        for (RecordId id : {kBody340, kBody347, kHeader16}) {
            if (WriteVersion(id, version) != 0)
                _exit(3);
        }
    }
}

pid_t StartWriter(int writer) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        WriterLoop(writer, fds[1]);
    }
    close(fds[1]);
    char ready = 0;
    if (pid < 0 || read(fds[0], &ready, 1) != 1)
        pid = -1;
    close(fds[0]);
    return pid;
}

const char* RecordFileName(RecordId id) {
    switch (id) {
        case kBody340:
            return "body_340";
        case kBody347:
            return "body_347";
        case kHeader16:
            return "reused_204_16";
    }
    return "";
}

// Every entry of the store folder besides the records themselves, counted by the record whose name it carries
// ("" for an entry that names none).
std::map<std::string, int> LeftoversByRecord(const std::string& folder) {
    std::map<std::string, int> leftovers;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return leftovers;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string owner;
        for (RecordId id : {kBody340, kBody347, kHeader16}) {
            std::string record = RecordFileName(id);
            if (name == record) {
                owner = "record";
                break;
            }
            if (name.compare(0, record.size() + 2, "." + record + ".") == 0)
                owner = record;
        }
        if (owner != "record")
            leftovers[owner]++;
    }
    closedir(dir);
    return leftovers;
}

class ProvbankCrash : public otp_test::DeviceTest {};

TEST_F(ProvbankCrash, KilledWritersLeaveEveryRecordWhole) {
    for (RecordId id : {kBody340, kBody347, kHeader16})
        ASSERT_EQ(0, WriteVersion(id, 0));
    std::random_device seedSource;
    const unsigned seed = seedSource();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);

    long newest = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pids[kWriters];
        for (int w = 0; w < kWriters; ++w) {
            pids[w] = StartWriter(w);
            ASSERT_GT(pids[w], 0);
        }
        usleep(static_cast<useconds_t>(delay(rng)));
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a writer failed: " << status;
        }
        for (RecordId id : {kBody340, kBody347, kHeader16}) {
            Bytes file =
                id == kHeader16 ? device_.ReusedRecord(204, 0x10) : device_.BodyRecord(id == kBody340 ? 340 : 347);
            long version = WholeVersion(id, file);
            ASSERT_GE(version, 0) << "record " << id << " is not whole (" << file.size() << " bytes)";
            if (version > newest)
                newest = version;
            // What the stand-in itself reads back is that same record.
            Bytes back(file.size());
            int rc = id == kHeader16
                         ? rmt_provbank_read_for_reused(204, 0x10, 64, back.data())
                         : rmt_provbank_read(id == kBody340 ? 340 : 347, static_cast<int>(back.size()), back.data());
            ASSERT_EQ(0, rc);
            EXPECT_EQ(file, back);
        }
        for (const auto& [record, count] : LeftoversByRecord(device_.ProvbankDir())) {
            EXPECT_NE("", record) << "a file in the store folder that belongs to no record";
            EXPECT_LE(count, 1) << "temporary files of " << record;
        }
    }
    EXPECT_GT(newest, 0) << "no writer ever replaced a record: the test proved nothing";
    for (RecordId id : {kBody340, kBody347, kHeader16})
        ASSERT_EQ(0, WriteVersion(id, static_cast<uint32_t>(newest + 1)));
    EXPECT_TRUE(LeftoversByRecord(device_.ProvbankDir()).empty()) << "the next write left a temporary file";
}

}  // namespace
