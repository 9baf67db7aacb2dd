// A digest that cannot be computed is never taken for one that was. The test is linked with
// --wrap=SHA256_Final: every digest of the static camera library ends in that call, and the walk makes each one
// fail in turn (the output then holds bytes that are no digest of anything). Each operation must report its
// documented failure and leave the store alone. Apart from that, the first digest of a fresh process runs with
// libcrypto's own allocations failing, in a child program of its own.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "support/built_program.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

thread_local bool t_counting = false;
thread_local bool t_inOracle = false;
thread_local unsigned long t_digests = 0;
thread_local unsigned long t_failAt = 0;  // 0: none

}  // namespace

extern "C" int __real_SHA256_Final(unsigned char* md, SHA256_CTX* context);
extern "C" unsigned char* __real_SHA256(const unsigned char* data, size_t length, unsigned char* md);

// The tests' own digests (the packer calls the one-shot SHA256) are no digest of the library's; where libcrypto is
// linked statically (the musl builds) its one-shot call ends in the wrapped SHA256_Final as well.
extern "C" unsigned char* __wrap_SHA256(const unsigned char* data, size_t length, unsigned char* md) {
    t_inOracle = true;
    unsigned char* result = __real_SHA256(data, length, md);
    t_inOracle = false;
    return result;
}

extern "C" int __wrap_SHA256_Final(unsigned char* md, SHA256_CTX* context) {
    if (t_counting && !t_inOracle && ++t_digests == t_failAt) {
        std::memset(md, 0x5A, SHA256_DIGEST_LENGTH);
        return 0;
    }
    return __real_SHA256_Final(md, context);
}

namespace {

using otp::LogLevel;
using otp_test::Bytes;
using Outcome = std::vector<long long>;  // the result, then what the operation's outputs show

constexpr unsigned int kPosition = 0;
constexpr size_t kBodySize = 70000;  // two records at position 0

const std::string& FuseId() {
    static const std::string text = otp_test::MakeFuseIdText(61);
    return text;
}
const Bytes& StoredBody() {
    static const Bytes body = otp_test::CalibrationLikeBody(kBodySize, 3);
    return body;
}
const otp_test::PackedOtp& StoredPacked() {
    static const otp_test::PackedOtp packed = otp_test::PackOtp(StoredBody(), FuseId());
    return packed;
}
const otp_test::PackedOtp& NewPacked() {
    static const otp_test::PackedOtp packed = otp_test::PackOtp(otp_test::CalibrationLikeBody(kBodySize, 4), FuseId());
    return packed;
}
const Bytes kAbc = {'a', 'b', 'c'};

// The SHA-256 that the event's FUSEID_HASH spells: the upper-cased fuse-ID text padded with zero bytes to 60.
std::string FuseIdBufferDigest() {
    std::string buffer(60, '\0');
    for (size_t i = 0; i < FuseId().size(); ++i)
        buffer[i] = static_cast<char>(toupper(static_cast<unsigned char>(FuseId()[i])));
    return otp_test::Sha256Hex(buffer);
}

// {events sent, RESULT of the last, whether its FUSEID_HASH is the fuse ID's digest}; -1 for the last two when
// none was sent.
Outcome SentEvents() {
    const char* root = getenv("OTP_DEVICE_ROOT");
    const Bytes bytes =
        otp_test::ReadFileBytes(std::string(root != nullptr ? root : "") + "/data/log/beaconix/events.jsonl");
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    const std::string resultKey = "\"key\":\"RESULT\",\"kind\":\"integer\",\"value\":";
    const std::string hashParam =
        "\"key\":\"FUSEID_HASH\",\"kind\":\"string\",\"value\":\"" + FuseIdBufferDigest() + "\"";
    Outcome sent = {0, -1, -1};
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(resultKey);
        sent = {sent[0] + 1, at == std::string::npos ? -1 : std::stoll(line.substr(at + resultKey.size())),
                line.find(hashParam) != std::string::npos ? 1 : 0};
    }
    return sent;
}

struct Expect {
    Outcome outcome;
    std::vector<std::string> errors;  // ERROR messages that must be among those logged
};

struct DigestCase {
    const char* name;
    std::function<Outcome()> run;
    Outcome success;
    std::vector<Expect> digests;  // one per digest the operation computes, in order
};

void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kGenerateFailed = "GenerateHash, SHA256 failed";
const std::string kCompareFailed = "HashCompareSec: SHA256 failed.\n";
const std::string kCheckOnlyFailed = "CheckOemOtpInfo, CheckOemOtpOnly failed";

std::vector<DigestCase> Cases() {
    return {
        {"GenerateHash",
         [] {
             unsigned char digest[SHA256_DIGEST_LENGTH];
             std::memset(digest, 0xEE, sizeof(digest));
             int result = GenerateHash(kAbc.data(), 3, digest);
             const Bytes out(digest, digest + sizeof(digest));
             return Outcome{result, out == otp_test::Sha256(kAbc.data(), 3), out == Bytes(sizeof(digest), 0xEE)};
         },
         {0, 1, 0},
         {{{-1, 0, 1}, {kGenerateFailed}}}},
        {"HashCompareSec",
         [] {
             char data[] = "abc";
             return Outcome{HashCompareSec(data, 3, otp_test::Sha256Hex(kAbc).c_str(), 64)};
         },
         {0},
         {{{-1}, {kCompareFailed}}}},
        // The check digest, then the body's digest for the header: either failing stores nothing.
        {"WriteOemOtpInfoFromDiag",
         [] { return Outcome{WriteOemOtpInfoFromDiag(0, NewPacked().otpText.c_str(), NewPacked().checkHash.c_str())}; },
         {0},
         {{{-1}, {kCompareFailed}}, {{-1}, {kGenerateFailed}}}},
        {"CheckOemOtpInfo", [] { return Outcome{CheckOemOtpInfo(kPosition)}; }, {0}, {{{-1}, {kCheckOnlyFailed}}}},
        // A body that cannot be compared with its digest is reported as such: 3.
        {"GetCameraOemOtpStatus",
         [] { return Outcome{GetCameraOemOtpStatus("CAMERA_M")}; },
         {0},
         {{{3}, {kCompareFailed}}}},
        {"CheckOemOtpInfoByHash",
         [] { return Outcome{CheckOemOtpInfoByHash(kPosition, otp_test::Sha256Hex(StoredBody()).c_str())}; },
         {0},
         {{{-1}, {kCheckOnlyFailed, "CheckOemOtpInfoByHash, CheckOemOtpInfo failed"}}}},
        // The full check, the second read against its header, then the caller's side.
        {"CompareOemOtpContent",
         [] {
             const std::string& text = StoredPacked().otpText;
             return Outcome{CompareOemOtpContent(kPosition, text.c_str(), text.size())};
         },
         {0},
         {{{-1}, {kCheckOnlyFailed}}, {{-1}, {kGenerateFailed}}, {{-1}, {kGenerateFailed}}}},
        {"CheckOemOtpInfoWithHash",
         [] { return Outcome{CheckOemOtpInfoWithHash("CAMERA_M", StoredPacked().checkHash.c_str())}; },
         {0},
         {{{-1}, {kCheckOnlyFailed}}, {{-1}, {kGenerateFailed}}, {{-1}, {kCompareFailed}}}},
        // The status query's digest (status 3 is still reported), then the fuse ID's: no event with a wrong hash.
        {"RecordOtpUsecase",
         [] {
             RecordOtpUsecase(static_cast<int>(kPosition), "M030", 2);
             return SentEvents();
         },
         {1, 2 * 65536 + 0, 1},
         {{{1, 2 * 65536 + 3, 1}, {kCompareFailed}},
          {{0, -1, -1}, {kGenerateFailed, "RecordOtpUsecase, GetFuseIdHash failed"}}}},
    };
}

struct DigestRun {
    Outcome outcome;
    unsigned long digests = 0;
    bool storeUnchanged = false;
    std::string dump;
    std::vector<std::string> missing;
};

// Runs the case on a fresh device with its n-th digest failing (0: none).
DigestRun RunFailingAt(const DigestCase& c, unsigned long failAt, const std::vector<std::string>& errors) {
    otp_test::DeviceRoot device;
    device.WriteFuseIdFile(kPosition, FuseId(), "_Y");
    device.WriteCameraFile("vexa_sensor0", "imx766_wide\n");
    DigestRun r;
    EXPECT_TRUE(otp_test::PlantCopy(kPosition, StoredBody(), FuseId()));
    const auto before = device.ProvbankSnapshot();
    otp_test::LogCapture log;
    t_digests = 0;
    t_failAt = failAt;
    t_counting = true;
    r.outcome = c.run();
    t_counting = false;
    r.digests = t_digests;
    r.storeUnchanged = device.ProvbankSnapshot() == before;
    r.dump = log.Dump();
    for (const std::string& e : errors) {
        if (!log.Has(LogLevel::kError, e))
            r.missing.push_back(e);
    }
    return r;
}

class DigestFailure : public ::testing::TestWithParam<DigestCase> {
protected:
    void TearDown() override { t_counting = false; }
};

TEST_P(DigestFailure, EachDigestFailingInTurnIsTheOperationsFailure) {
    const DigestCase& c = GetParam();
    const DigestRun clean = RunFailingAt(c, 0, {});
    ASSERT_EQ(c.success, clean.outcome) << clean.dump;
    ASSERT_EQ(c.digests.size(), clean.digests) << "digests computed without a fault";

    for (size_t n = 1; n <= c.digests.size(); ++n) {
        SCOPED_TRACE("digest " + std::to_string(n) + " fails");
        const Expect& e = c.digests[n - 1];
        const DigestRun r = RunFailingAt(c, n, e.errors);
        EXPECT_EQ(e.outcome, r.outcome) << r.dump;
        EXPECT_TRUE(r.missing.empty()) << "not logged: " << (r.missing.empty() ? "" : r.missing[0]) << "\n" << r.dump;
        // Only the verified write would store, and it never does once a digest failed.
        EXPECT_TRUE(r.storeUnchanged);
    }
}

std::string CaseName(const ::testing::TestParamInfo<DigestCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OtpOperations, DigestFailure, ::testing::ValuesIn(Cases()), CaseName);

// ---- The first digest of a fresh process ----------------------------------------------------------------------

struct ChildRun {
    bool exited = false;
    int code = -1;
    int signal = 0;
    unsigned long allocations = 0;
    int result = -100;
    std::string digest;
};

ChildRun RunChild(const std::string& call, const std::string& failure, const std::string& digestText) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::vector<std::string> command = otp_test::BuiltProgramCommand({OTP_DIGEST_CHILD, call, failure, digestText});
    std::vector<char*> argv = otp_test::ArgvPointers(command);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) > 0;)
        output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return run;
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::istringstream fields(output);
    fields >> run.allocations >> run.result >> run.digest;
    return run;
}

std::string FailureText(unsigned long n) {
    return std::to_string(n);
}

// libcrypto's own allocations reach the child's hooks: the one-shot SHA256() sets libcrypto up through them.
// (Failing those one by one is what could crash a process; the camera library does not go that way.)
TEST(FirstDigestOfAProcess, TheHooksSeeLibcryptosAllocations) {
    const ChildRun run = RunChild("OneShot", "0", "-");
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    ASSERT_EQ(0, run.code) << "libcrypto refused the allocation hooks";
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(otp_test::Sha256Hex(kAbc), run.digest);
    EXPECT_GT(run.allocations, 0u);
}

// Each digesting entry as the first digest of a process, with all of libcrypto's allocations failing and with each
// one it makes failing in turn: the right answer, never a crash.
TEST(FirstDigestOfAProcess, SurvivesEveryFailingLibcryptoAllocation) {
    struct Call {
        const char* name;
        std::string digestText;
        int result;
        std::string digest;  // expected output digest, empty when the call has none
    };
    const Call calls[] = {
        {"GenerateHash", "-", 0, otp_test::Sha256Hex(kAbc)},
        {"HashCompareSec", otp_test::Sha256Hex(kAbc), 0, ""},
        {"CheckConcatString", otp_test::Sha256Hex(std::string("MESSAGE616263")), 0, ""},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        const ChildRun clean = RunChild(call.name, "0", call.digestText);
        ASSERT_TRUE(clean.exited) << "signal " << clean.signal;
        ASSERT_EQ(0, clean.code);
        EXPECT_EQ(call.result, clean.result);
        EXPECT_EQ(call.digest.empty() ? "-" : call.digest, clean.digest);

        std::vector<std::string> failures = {"all"};
        for (unsigned long n = 1; n <= clean.allocations; ++n)
            failures.push_back(FailureText(n));
        for (const std::string& failure : failures) {
            SCOPED_TRACE("failing allocation " + failure);
            const ChildRun run = RunChild(call.name, failure, call.digestText);
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(0, run.code);
            // The digest needs nothing from libcrypto's heap, so even with every allocation failing it is right.
            EXPECT_EQ(call.result, run.result);
            EXPECT_EQ(call.digest.empty() ? "-" : call.digest, run.digest);
        }
    }
}

}  // namespace
