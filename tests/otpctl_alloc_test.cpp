// otpctl run inside this process, with its allocations failing one at a time: a write with --json under memory
// shortage ends in exit 1 with one line on stderr and one document on stdout, or in success, never in a signal,
// and leaves no file behind (the log capture least of all). The replaced operator new counts the calls of a
// forked child only, so each run starts from the same state. Also the tool's file helpers, called directly.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app.h"
#include "files.h"
#include "support/device_fixture.h"
#include "support/packer.h"
#include "support/replaced_new.h"

namespace {

bool g_counting = false;
unsigned long g_calls = 0;
unsigned long g_failAt = 0;         // 0: none
volatile bool* g_failed = nullptr;  // shared with the parent: the child met its failing call
std::string g_tmpdir;               // the child's TMPDIR

}  // namespace

void* TestAllocate(std::size_t size) {
    if (g_counting && ++g_calls == g_failAt) {
        *g_failed = true;
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

namespace {

using Json = nlohmann::json;
using otp_test::Bytes;

struct ToolRun {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

std::string Drain(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs otpctl with `args` in a child whose `failAt`-th allocation fails (0: none).
ToolRun RunTool(std::vector<std::string> args, unsigned long failAt) {
    int out[2];
    int err[2];
    ToolRun run;
    if (pipe(out) != 0 || pipe(err) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        args.insert(args.begin(), "otpctl");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!g_tmpdir.empty())
            setenv("TMPDIR", g_tmpdir.c_str(), 1);
        g_calls = 0;
        g_failAt = failAt;
        g_counting = true;
        int status = otpctl::RunOtpctl(static_cast<int>(args.size()), argv.data());
        g_counting = false;
        std::fflush(stdout);
        _exit(status);
    }
    close(out[1]);
    close(err[1]);
    // Small outputs: the pipes hold them, so reading one after the other cannot stall the child.
    run.out = Drain(out[0]);
    run.err = Drain(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.exited = WIFEXITED(wstatus);
    run.status = run.exited ? WEXITSTATUS(wstatus) : -1;
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return run;
}

size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n' ? 1 : 0;
    return n;
}

size_t Entries(const std::string& folder) {
    size_t n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')) ? 0 : 1;
        closedir(dir);
    }
    return n;
}

class OtpctlAllocationTest : public otp_test::DeviceTest {};

TEST_F(OtpctlAllocationTest, WriteJsonUnderAllocationFailureEndsInOneLineAndNoFileNeverASignal) {
    void* shared = mmap(nullptr, sizeof(bool), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    g_failed = static_cast<volatile bool*>(shared);
    std::string root = device_.Path();
    std::string tmp = root + "/tmp";
    otp_test::MakeDirs(tmp);
    g_tmpdir = tmp;
    std::string fuseId = "0123456789ABCDEF0123456789ABCDEF01234567";
    ToolRun init = RunTool({"--root", root, "sim", "init", "--positions", "0", "--fuse-id", "0=" + fuseId}, 0);
    ASSERT_EQ(init.status, 0) << init.err;
    Bytes body = otp_test::CalibrationLikeBody(3000, 4);
    otp_test::PackedOtp packed = otp_test::PackOtp(body, fuseId);
    otp_test::WriteFileBytes(root + "/otp.txt", Bytes(packed.otpText.begin(), packed.otpText.end()));
    std::vector<std::string> write = {"--root",          root,      "--json",        "write", "0", "--otp",
                                      root + "/otp.txt", "--check", packed.checkHash};

    // Under an emulator each run is slow; every `step`-th allocation still covers each stretch of the run.
    const char* scale = getenv("OTP_TEST_ROUNDS_SCALE");
    unsigned long step = scale != nullptr && std::atof(scale) > 0 && std::atof(scale) < 1
                             ? static_cast<unsigned long>(1 / std::atof(scale))
                             : 1;
    unsigned long failures = 0;
    for (unsigned long n = 1;; n += step) {
        *g_failed = false;
        ToolRun r = RunTool(write, n);
        std::string at = "allocation " + std::to_string(n) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
        ASSERT_TRUE(r.exited) << "signal " << r.signal << " at " << at;
        EXPECT_EQ(Entries(tmp), 0u) << "a file left in TMPDIR at " << at;
        Json doc = Json::parse(r.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << at;
        if (r.status == 0) {
            EXPECT_EQ(doc["ok"], true) << at;
            EXPECT_EQ(r.err, "") << at;
        } else {
            EXPECT_EQ(r.status, 1) << at;
            EXPECT_EQ(Lines(r.err), 1u) << at;
            EXPECT_EQ(doc["ok"], false) << at;
            EXPECT_TRUE(doc["reason"].is_string()) << at;
            ++failures;
        }
        if (!*g_failed) {
            EXPECT_EQ(r.status, 0) << "the run without a failing allocation: " << at;
            break;
        }
        if (HasFatalFailure() || n > 1000000)
            break;
    }
    EXPECT_GT(failures, 0u);
    munmap(shared, sizeof(bool));
}

// AppendToFile reports 0 after a successful append, whatever errno held before.
TEST(OtpctlFiles, AppendToFileReportsSuccessAfterASuccessfulAppend) {
    otp_test::DeviceRoot root;
    std::string path = root.Path() + "/log.txt";
    errno = ENOENT;
    EXPECT_EQ(otpctl::AppendToFile(path, "one\n", 4), 0);
    errno = EBADF;
    EXPECT_EQ(otpctl::AppendToFile(path, "two\n", 4), 0);
    Bytes text = otp_test::ReadFileBytes(path);
    EXPECT_EQ(std::string(text.begin(), text.end()), "one\ntwo\n");
    EXPECT_EQ(otpctl::AppendToFile(root.Path() + "/no/such/folder/log.txt", "x", 1), ENOENT);
}

// An output file appears whole or not at all: a failed write leaves neither the file nor its temporary.
TEST(OtpctlFiles, OutputFileIsRenamedIntoPlaceAndAFailureLeavesNothing) {
    otp_test::DeviceRoot root;
    std::string path = root.Path() + "/out.bin";
    otpctl::WriteOutputFile("-o", path, "new", 3);
    Bytes text = otp_test::ReadFileBytes(path);
    EXPECT_EQ(std::string(text.begin(), text.end()), "new");
    EXPECT_EQ(Entries(root.Path()), 2u);  // data/ and out.bin
    try {
        otpctl::WriteOutputFile("-o", root.Path() + "/missing/out.bin", "x", 1);
        ADD_FAILURE() << "no failure";
    } catch (const otpctl::Failure& e) {
        EXPECT_EQ(e.reason(), otpctl::Reason::kNotFound);
        EXPECT_NE(std::string(e.what()).find("missing/out.bin"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Entries(root.Path()), 2u);
}

}  // namespace
