// The OTP use-case event: what RecordOtpUsecase sends through the event library, when it sends nothing, and how
// it copes with an event library that is absent or incomplete.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera_oem_interface.h"
#include "common/heap_buffer.h"
#include "support/built_program.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

// The dynamic loader serialises dlopen and dlclose with a lock of its own that ThreadSanitizer does not see; the
// loader's allocations, made and freed by different threads under that lock, are not races.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:ld-linux-x86-64.so.2\n";
}

namespace {

using otp::LogLevel;
using otp_test::Bytes;

constexpr const char* kFuseIdA = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kFuseIdB = "fedcba9876543210fedcba9876543210fedcba98";

// SHA-256 hex of the fuse-ID buffer the event hashes: the first 60 bytes of the file up to the first NUL,
// upper-cased, zero-padded to 60 bytes.
std::string ExpectedFuseIdHash(const std::string& fileContent) {
    unsigned char buffer[60] = {};
    for (size_t i = 0; i < sizeof(buffer) && i < fileContent.size() && fileContent[i] != '\0'; ++i) {
        buffer[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(fileContent[i])));
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(buffer, sizeof(buffer), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::string EventLine(const std::string& moduleCode, long long result, const std::string& fuseIdHash) {
    return "{\"id\":918009004,\"params\":[{\"key\":\"MODULECODE\",\"kind\":\"string\",\"value\":\"" + moduleCode +
           "\"},{\"key\":\"RESULT\",\"kind\":\"integer\",\"value\":" + std::to_string(result) +
           "},{\"key\":\"FUSEID_HASH\",\"kind\":\"string\",\"value\":\"" + fuseIdHash + "\"}]}";
}

std::vector<std::string> ReadLines(const std::string& path) {
    Bytes bytes = otp_test::ReadFileBytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether the event library was closed again shows only where dlclose unloads: musl's never does.
#if defined(__GLIBC__)
constexpr bool kDlcloseUnloads = true;
#else
constexpr bool kDlcloseUnloads = false;
#endif

bool EventLibraryLoaded() {
    if (!kDlcloseUnloads)
        return false;
    void* handle = dlopen("libbeaconix.so", RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

class UsecaseEventTest : public otp_test::DeviceTest {
protected:
    std::vector<std::string> Events() const { return ReadLines(device_.Under("/data/log/beaconix/events.jsonl")); }

    otp_test::LogCapture log_;
};

TEST_F(UsecaseEventTest, UsecaseZeroSendsResultZeroWithoutAskingForTheStatus) {
    device_.WriteFuseIdFile(0, kFuseIdA);  // no stored copy at all
    RecordOtpUsecase(0, "M010", 0);

    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 1u) << log_.Dump();
    EXPECT_EQ(events[0], EventLine("M010", 0, ExpectedFuseIdHash(kFuseIdA)));
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "RecordOtpUsecase, start record for 0, M010")) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "RecordOtpUsecase, otp usecase result is 0")) << log_.Dump();
    EXPECT_FALSE(log_.Contains("header")) << "the status was asked for:\n" << log_.Dump();
    EXPECT_FALSE(EventLibraryLoaded()) << "the event library was left open";
}

TEST_F(UsecaseEventTest, FuseIdHashCoversTheUpperCasedTextPaddedTo60Bytes) {
    // Lower and upper case give one digest; a line end in the file is part of the text, the flag bytes are not.
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string cases[] = {kFuseIdA, upper, std::string(kFuseIdA) + "\n"};
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        device_.WriteFuseIdFile(2, cases[i]);
        RecordOtpUsecase(2, "M020", 0);
        expected.push_back(EventLine("M020", 0, ExpectedFuseIdHash(cases[i])));
    }
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(expected[0], expected[1]);
    EXPECT_NE(expected[0], expected[2]);
}

TEST_F(UsecaseEventTest, SendsNothingForAnUnknownPositionOrANullModuleCode) {
    for (unsigned int p = 0; p < 7; ++p)
        device_.WriteFuseIdFile(p, kFuseIdA);
    struct Case {
        int position;
        const char* moduleCode;
        const char* startMessage;
    };
    const Case cases[] = {
        {7, "M010", "RecordOtpUsecase, start record for 7, M010"},
        {-1, "M010", "RecordOtpUsecase, start record for -1, M010"},
        {0, nullptr, "RecordOtpUsecase, start record for 0, (null)"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        RecordOtpUsecase(c.position, c.moduleCode, 1);
        EXPECT_TRUE(log_.Has(LogLevel::kDebug, c.startMessage)) << log_.Dump();
        EXPECT_FALSE(log_.Contains("otp usecase result")) << log_.Dump();
        EXPECT_FALSE(log_.Contains("RecordByBeaconix")) << log_.Dump();
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, AnUnreadableFuseIdSendsNothing) {
    RecordOtpUsecase(1, "M010", 0);  // no fuse-id file for position 1
    EXPECT_TRUE(log_.Has(LogLevel::kError, "RecordOtpUsecase, GetFuseIdHash failed")) << log_.Dump();
    EXPECT_FALSE(log_.Contains("otp usecase result")) << log_.Dump();
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, UsecaseWithoutAStoredCopyReportsStatusOne) {
    // 1 * 65536 + 1; a use case above 32767 still lands in the upper half of a 32-bit value (wrapping), and a
    // negative one counts down from it.
    struct Case {
        int usecase;
        long long result;
    };
    const Case cases[] = {{1, 65537}, {40000, static_cast<int32_t>(40000u * 65536u + 1u)}, {-1, -65535}};
    device_.WriteFuseIdFile(4, kFuseIdA);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        RecordOtpUsecase(4, "M040", c.usecase);
        expected.push_back(EventLine("M040", c.result, ExpectedFuseIdHash(kFuseIdA)));
    }
    EXPECT_EQ(Events(), expected) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "RecordOtpUsecase, otp usecase result is 65537")) << log_.Dump();
}

TEST_F(UsecaseEventTest, UsecaseTwoCarriesTheStatusOfTheStoredCopy) {
    // Valid: 2 * 65536 + 0; bound to another sensor: 2 * 65536 + 2. The digest is of the sensor fitted now.
    const Bytes body = otp_test::CalibrationLikeBody(3000);
    ASSERT_TRUE(otp_test::PlantCopy(1, body, kFuseIdA));
    device_.WriteFuseIdFile(1, kFuseIdA);
    RecordOtpUsecase(1, "M011", 2);
    device_.WriteFuseIdFile(1, kFuseIdB);
    RecordOtpUsecase(1, "M011", 2);

    std::vector<std::string> expected = {EventLine("M011", 131072, ExpectedFuseIdHash(kFuseIdA)),
                                         EventLine("M011", 131074, ExpectedFuseIdHash(kFuseIdB))};
    EXPECT_EQ(Events(), expected) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "RecordOtpUsecase, otp usecase result is 131072")) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "RecordOtpUsecase, otp usecase result is 131074")) << log_.Dump();
}

TEST_F(UsecaseEventTest, AFailedStatusQuerySendsNothing) {
    ASSERT_TRUE(otp_test::PlantCopy(0, otp_test::CalibrationLikeBody(3000), kFuseIdA));
    device_.WriteFuseIdFile(0, kFuseIdA);
    otp::FailAllocationAt(1);  // the status query's body buffer
    RecordOtpUsecase(0, "M010", 2);
    otp::ResetAllocationFaults();
    EXPECT_FALSE(log_.Contains("otp usecase result")) << log_.Dump();
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, ConcurrentReportsEachSendOneWholeEvent) {
    constexpr int kThreads = 8;
    constexpr int kReports = 25;
    for (unsigned int p = 0; p < 7; ++p)
        device_.WriteFuseIdFile(p, kFuseIdA);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kReports; ++i)
                RecordOtpUsecase(t % 7, "M0C0", 0);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), static_cast<size_t>(kThreads * kReports));
    const std::string expected = EventLine("M0C0", 0, ExpectedFuseIdHash(kFuseIdA));
    for (const std::string& event : events)
        EXPECT_EQ(event, expected);
    EXPECT_FALSE(EventLibraryLoaded());
}

// The sanitizers' dlopen interceptor makes every bare-name load look as if the sanitizer runtime asked for it, so a
// copy's $ORIGIN is never searched (the sanitizer presets put the build's library folder in LD_LIBRARY_PATH
// instead); the tests that place an event library beside a copy cannot run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kDlopenIntercepted = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kDlopenIntercepted = true;
#else
constexpr bool kDlopenIntercepted = false;
#endif
#else
constexpr bool kDlopenIntercepted = false;
#endif

// A copy of the camera library and of the provbank stand-in in a folder of their own, optionally beside an event
// library; a child process that loads this copy sees exactly the event library placed here.
class LibraryFolder {
public:
    LibraryFolder() {
        std::string pattern = std::string(OTP_BIN_DIR) + "/usecase-libs-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
            path_ = name.data();
        Copy(OTP_CAMERA_LIB, "libcamera_oem_otp.so");
        Copy(OTP_PROVBANK_LIB, "libprovbank_shared.so");
    }
    ~LibraryFolder() {
        for (const std::string& file : files_)
            unlink(file.c_str());
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    bool Ok() const { return !path_.empty() && files_.size() >= 2; }
    const std::string& Path() const { return path_; }

    void Copy(const std::string& from, const std::string& name) {
        if (path_.empty())
            return;
        Bytes bytes = otp_test::ReadFileBytes(from);
        if (bytes.empty())
            return;
        std::string to = path_ + "/" + name;
        otp_test::WriteFileBytes(to, bytes);
        files_.push_back(to);
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Runs RecordOtpUsecase(position, "M010", 0) of the camera library in `folder` in a child process (see
// usecase_event_child.cpp) and returns every line that copy logged (through OTP_LOG_FILE). A child exit code other
// than 0 fails the test.
std::vector<std::string> RecordInChild(const LibraryFolder& folder, const otp_test::DeviceRoot& device, int position) {
    const std::string logPath = device.Path() + "/child.log";
    const std::string library = folder.Path() + "/libcamera_oem_otp.so";
    std::vector<std::string> command =
        otp_test::BuiltProgramCommand({OTP_USECASE_CHILD, library, std::to_string(position), "M010", "0"});
    std::vector<char*> argv = otp_test::ArgvPointers(command);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("LD_LIBRARY_PATH", folder.Path().c_str(), 1);
        setenv("OTP_LOG_FILE", logPath.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "child crashed, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child exit code " << WEXITSTATUS(status);
    return ReadLines(logPath);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line)
            return true;
    }
    return false;
}

TEST_F(UsecaseEventTest, AnAbsentEventLibraryIsLoggedAtDebugAndNothingIsSent) {
    if (kDlopenIntercepted)
        GTEST_SKIP() << "a sanitizer's dlopen does not search the copy's own folder";
    device_.WriteFuseIdFile(0, kFuseIdA);
    LibraryFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::vector<std::string> lines = RecordInChild(folder, device_, 0);
    EXPECT_TRUE(HasLine(lines, "DEBUG CAMERA_OEM_OTP: RecordOtpUsecase, otp usecase result is 0"));
    EXPECT_TRUE(HasLine(lines, "DEBUG CAMERA_OEM_OTP: RecordByBeaconix, invalid handle"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, AnEventLibraryWithoutOneFunctionIsLoggedAtErrorAndNothingIsSent) {
    if (kDlopenIntercepted)
        GTEST_SKIP() << "a sanitizer's dlopen does not search the copy's own folder";
    device_.WriteFuseIdFile(0, kFuseIdA);
    LibraryFolder folder;
    ASSERT_TRUE(folder.Ok());
    folder.Copy(OTP_PARTIAL_BEACONIX_LIB, "libbeaconix.so");
    std::vector<std::string> lines = RecordInChild(folder, device_, 0);
    EXPECT_TRUE(HasLine(lines, "ERROR CAMERA_OEM_OTP: RecordByBeaconix, function not found"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, NoEventObjectFromTheCreatorEndsTheReport) {
    device_.WriteFuseIdFile(0, kFuseIdA);
    LibraryFolder folder;
    ASSERT_TRUE(folder.Ok());
    folder.Copy(OTP_NULL_EVENT_BEACONIX_LIB, "libbeaconix.so");
    std::vector<std::string> lines = RecordInChild(folder, device_, 0);  // the child dies if the object is used
    EXPECT_TRUE(HasLine(lines, "ERROR CAMERA_OEM_OTP: RecordByBeaconix, create event failed"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(UsecaseEventTest, TheEventLibraryBesideTheCopyIsTheOneUsed) {
    if (kDlopenIntercepted)
        GTEST_SKIP() << "a sanitizer's dlopen does not search the copy's own folder";
    // The counterpart of the two tests above: the same copy beside the complete stand-in sends the event.
    device_.WriteFuseIdFile(0, kFuseIdA);
    LibraryFolder folder;
    ASSERT_TRUE(folder.Ok());
    folder.Copy(OTP_BEACONIX_LIB, "libbeaconix.so");
    std::vector<std::string> lines = RecordInChild(folder, device_, 0);
    EXPECT_FALSE(HasLine(lines, "DEBUG CAMERA_OEM_OTP: RecordByBeaconix, invalid handle"));
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], EventLine("M010", 0, ExpectedFuseIdHash(kFuseIdA)));
}

}  // namespace
