// otpctl, run as a program: each command's happy path and exit status, its --json document, the one-line error
// and status 2 of each kind of bad argument (with --json also a document), the reason given for each refused
// write, position names in any case, --version, sim init's refusal to overwrite, the demo, and an installed tree:
// a CMake project and a plain C program built against it, and its manual page. Expected values come from zlib and
// OpenSSL called directly (the packer in tests/support) and from the files the tool is meant to write.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/built_program.h"
#include "support/device_fixture.h"
#include "support/packer.h"

extern char** environ;

namespace {

using Json = nlohmann::json;
using otp_test::Bytes;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `argv` with the test's environment minus the library's own variables (so nothing leaks in from the
// shell), plus `extraEnv`; collects both streams.
Outcome RunHostProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string item = *e;
        if (item.rfind("OTP_LOG_LEVEL=", 0) == 0 || item.rfind("OTP_DEVICE_ROOT=", 0) == 0 ||
            item.rfind("OTP_LOG_FILE=", 0) == 0)
            continue;
        env.push_back(item);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& item : env)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = otp_test::ArgvPointers(args);

    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome run;
    if (spawned == 0) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char chunk[65536];
                ssize_t n = read(fds[i].fd, chunk, sizeof(chunk));
                if (n > 0) {
                    sinks[i]->append(chunk, static_cast<size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
}

// Runs a program of this build (the tool, a consumer built against the installed tree).
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    return RunHostProgram(otp_test::BuiltProgramCommand(argv), extraEnv);
}

std::string Describe(const Outcome& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

Json ParseJson(const Outcome& r) {
    Json doc = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << Describe(r);
    return doc;
}

size_t LineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ReadText(const std::string& path) {
    Bytes bytes = otp_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

const std::string kFuseId0 = "0123456789abcdef0123456789abcdef01234567";
const std::string kFuseId1 = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

class OtpctlTest : public otp_test::DeviceTest {
protected:
    // otpctl --root <device root> args...
    Outcome Tool(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
        args.insert(args.begin(), {OTPCTL_PATH, "--root", device_.Path()});
        return RunProgram(args, extraEnv);
    }
    Outcome ToolOk(const std::vector<std::string>& args) {
        Outcome r = Tool(args);
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_EQ(r.err, "") << "no log noise without -v";
        return r;
    }
    Json ToolJson(std::vector<std::string> args) {
        args.push_back("--json");
        return ParseJson(ToolOk(args));
    }
    std::string File(const std::string& name) const { return device_.Path() + "/" + name; }
    void WriteFile(const std::string& name, const Bytes& bytes) const { otp_test::WriteFileBytes(File(name), bytes); }
    void WriteFile(const std::string& name, const std::string& text) const {
        WriteFile(name, Bytes(text.begin(), text.end()));
    }
    // A device with three sensors of known fuse IDs and names.
    void InitDevice() {
        ToolOk({"sim", "init", "--positions", "0,1,2", "--fuse-id", "0=" + kFuseId0, "--fuse-id", "1=" + kFuseId1,
                "--sensor", "0=c576_M010_main", "--sensor", "1=c658_M010_front", "--sensor", "2=plain_M010_wide"});
    }
    // Packs `body` with the tool for the sensor at `position`; returns the check digest printed.
    std::string PackFor(int position, const Bytes& body, const std::string& otpFile) {
        WriteFile("body.bin", body);
        Json doc =
            ToolJson({"pack", "--position", std::to_string(position), "--in", File("body.bin"), "-o", File(otpFile)});
        return doc.value("checkDigest", "");
    }
};

// ---- hostile device files

// FIFOs in place of a fuse-ID file and a sensor node (written by other processes) are answered as missing files;
// the tool does not wait for a writer. An alarm ends the test should a command hang.
TEST_F(OtpctlTest, FifosInPlaceOfDeviceFilesAreAnsweredNotWaitedFor) {
    InitDevice();
    for (const char* name : {"vexa_sensor0", "backcamerafuseid"}) {
        std::string path = device_.Under(std::string("/data/vendor/camera/") + name);
        ASSERT_EQ(0, unlink(path.c_str()));
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    }
    alarm(120);
    Json status = ToolJson({"status", "0"});
    Json list = ToolJson({"list"});
    Outcome identity = Tool({"identity", "0"});
    alarm(0);
    EXPECT_EQ(status["positions"][0]["supported"], false);
    ASSERT_FALSE(list["positions"].empty());
    EXPECT_EQ(list["positions"][0]["position"], 0);
    EXPECT_TRUE(list["positions"][0]["sensor"].is_null());
    EXPECT_EQ(identity.status, 1) << Describe(identity);
    EXPECT_EQ(LineCount(identity.err), 1u) << identity.err;
}

// ---- sim init

TEST_F(OtpctlTest, SimInitWritesFuseIdFilesSensorNodesAndAnEmptyStore) {
    Json doc = ToolJson({"sim", "init", "--positions", "CAMERA_M,1,camera_m1", "--fuse-id", "0=" + kFuseId0, "--sensor",
                         "1=c658_M010_front", "--unsupported", "2"});

    std::string field0 = kFuseId0 + std::string(20, '\0') + "_Y";
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/backcamerafuseid")), field0);
    std::string file1 = ReadText(device_.Under("/data/vendor/camera/frontcamerafuseid"));
    ASSERT_EQ(file1.size(), 62u);
    std::string random1 = file1.substr(0, 40);
    EXPECT_EQ(random1.find_first_not_of("0123456789ABCDEF"), std::string::npos) << random1;
    EXPECT_EQ(file1.substr(40), std::string(20, '\0') + "_Y");
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/backsubcamerafuseid")).substr(60), "_N");
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/vexa_sensor1")), "c658_M010_front\n");
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(ReadText(device_.Under("/data/vendor/camera/vexa_sensor" + std::to_string(p))).empty());
    EXPECT_TRUE(otp_test::ReadFileBytes(device_.Under("/data/vendor/camera/frontsubcamerafuseid")).empty());

    struct stat st;
    ASSERT_EQ(stat(device_.ProvbankDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());

    ASSERT_EQ(doc["positions"].size(), 3u);
    EXPECT_EQ(doc["positions"][0]["name"], "CAMERA_M");
    EXPECT_EQ(doc["positions"][0]["fuseId"], kFuseId0);
    EXPECT_EQ(doc["positions"][1]["fuseId"], random1);
    EXPECT_EQ(doc["positions"][1]["sensor"], "c658_M010_front");
    EXPECT_EQ(doc["positions"][2]["supported"], false);
}

TEST_F(OtpctlTest, SimInitRefusesAnExistingDeviceUnlessForced) {
    InitDevice();
    WriteFile("data/vendor/provbank/body_340", std::string("old"));
    std::string before = ReadText(device_.Under("/data/vendor/camera/backcamerafuseid"));

    Outcome refused = Tool({"sim", "init"});
    EXPECT_EQ(refused.status, 1) << Describe(refused);
    EXPECT_EQ(LineCount(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/backcamerafuseid")), before);
    EXPECT_EQ(device_.ProvbankSnapshot().size(), 1u);

    ToolOk({"sim", "init", "--force", "--positions", "3"});
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());
    EXPECT_TRUE(otp_test::ReadFileBytes(device_.Under("/data/vendor/camera/backcamerafuseid")).empty());
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/frontsubcamerafuseid")).size(), 62u);
}

// ---- pack

TEST_F(OtpctlTest, PackMakesTheOtpTextAndCheckDigestTheVerifiedWriteExpects) {
    Bytes body = otp_test::CalibrationLikeBody(5000, 7);
    WriteFile("body.bin", body);
    struct Case {
        std::vector<std::string> levelArgs;
        int level;
    } cases[] = {{{}, Z_DEFAULT_COMPRESSION}, {{"--level", "9"}, 9}, {{"--level", "0"}, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"pack",           "--fuse-id", kFuseId0,       "--in",
                                         File("body.bin"), "-o",        File("otp.txt")};
        args.insert(args.end(), c.levelArgs.begin(), c.levelArgs.end());
        Json doc = ToolJson(args);
        otp_test::PackedOtp expected = otp_test::PackOtp(body, kFuseId0, c.level);
        EXPECT_EQ(ReadText(File("otp.txt")), expected.otpText + "\n") << "level " << c.level;
        EXPECT_EQ(doc["checkDigest"], expected.checkHash) << "level " << c.level;
        EXPECT_EQ(doc["length"], body.size());
        EXPECT_EQ(doc["compressedLength"], expected.compressed.size());
        EXPECT_EQ(doc["fuseId"], Upper(kFuseId0));
    }
    // Without -o the text is part of the output.
    Json doc = ToolJson({"pack", "--fuse-id", kFuseId0, "--in", File("body.bin")});
    EXPECT_EQ(doc["otpText"], otp_test::PackOtp(body, kFuseId0).otpText);
}

TEST_F(OtpctlTest, PackForAPositionUsesTheSensorsFuseId) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(3000, 2);
    std::string check = PackFor(0, body, "otp.txt");
    EXPECT_EQ(check, otp_test::PackOtp(body, Upper(kFuseId0)).checkHash);

    Outcome human = ToolOk({"pack", "--position", "0", "--in", File("body.bin"), "-o", File("otp.txt")});
    EXPECT_NE(human.out.find("check digest  " + check), std::string::npos) << human.out;
}

// ---- the store commands on one device

TEST_F(OtpctlTest, WriteStatusHeaderReadSetStatusAndErase) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(70000, 3);  // two records at position 0
    std::string check = PackFor(0, body, "otp0.txt");

    Json written = ToolJson({"write", "0", "--otp", File("otp0.txt"), "--check", check});
    EXPECT_EQ(written["length"], body.size());
    EXPECT_EQ(written["storedBy"], "diag");
    EXPECT_FALSE(device_.BodyRecord(340).empty());
    EXPECT_FALSE(device_.BodyRecord(347).empty());

    Bytes small = otp_test::CalibrationLikeBody(1000, 4);
    std::string check1 = PackFor(1, small, "otp1.txt");
    ToolOk({"write", "CAMERA_S", "--otp", File("otp1.txt"), "--check", check1, "--from", "hidl"});

    Json header = ToolJson({"header", "0"});
    EXPECT_EQ(header["version"], 2);
    EXPECT_EQ(header["length"], body.size());
    EXPECT_EQ(header["digest"], otp_test::Sha256Hex(body));
    EXPECT_EQ(header["fuseId"], Upper(kFuseId0));
    EXPECT_EQ(header["statusByte"], 0xFF);
    EXPECT_EQ(header["processName"], "3");
    EXPECT_EQ(ToolJson({"header", "1"})["storedBy"], "hidl");

    Json status = ToolJson({"status"});
    ASSERT_EQ(status["positions"].size(), 7u);
    EXPECT_EQ(status["positions"][0]["status"], 0);
    EXPECT_EQ(status["positions"][0]["meaning"], "valid");
    EXPECT_EQ(status["positions"][0]["length"], body.size());
    EXPECT_EQ(status["positions"][1]["storedBy"], "hidl");
    EXPECT_EQ(status["positions"][2]["status"], 1);  // supported, nothing stored
    EXPECT_EQ(status["positions"][3]["supported"], false);
    EXPECT_TRUE(status["positions"][3]["status"].is_null());

    ToolOk({"read", "0", "-o", File("back.bin")});
    EXPECT_EQ(otp_test::ReadFileBytes(File("back.bin")), body);

    EXPECT_EQ(ToolJson({"set-status", "0", "0xA5"})["statusByte"], 165);
    EXPECT_EQ(ToolJson({"header", "CAMERA_M"})["statusByte"], 165);
    EXPECT_EQ(device_.ReusedRecord(204, 0x10).at(54), 0xA5);

    ToolOk({"erase", "0"});
    EXPECT_TRUE(device_.BodyRecord(340).empty());
    EXPECT_EQ(ToolJson({"status", "0"})["positions"][0]["status"], 1);
    Outcome noBody = Tool({"read", "0", "-o", File("none.bin")});
    EXPECT_EQ(noBody.status, 1) << Describe(noBody);
    EXPECT_EQ(LineCount(noBody.err), 1u);
}

TEST_F(OtpctlTest, StatusTableShowsOtherSensorAndDamagedInAlignedColumns) {
    InitDevice();
    for (int p = 0; p < 3; ++p) {
        Bytes body = otp_test::CalibrationLikeBody(2000 + 100 * static_cast<size_t>(p), 10 + p);
        std::string otp = "otp" + std::to_string(p) + ".txt";
        std::string check = PackFor(p, body, otp);
        ToolOk({"write", std::to_string(p), "--otp", File(otp), "--check", check});
    }
    device_.WriteFuseIdFile(1, otp_test::MakeFuseIdText(99));  // another sensor at CAMERA_S
    Bytes record = device_.BodyRecord(342);
    record[record.size() / 2] ^= 0x01;
    otp_test::WriteFileBytes(device_.BodyRecordPath(342), record);

    Outcome r = ToolOk({"status", "0", "1", "2"});
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(r.out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    size_t statusColumn = lines[0].find("STATUS");
    ASSERT_NE(statusColumn, std::string::npos);
    EXPECT_EQ(lines[1].find("0 valid"), statusColumn) << r.out;
    EXPECT_EQ(lines[2].find("2 other sensor"), statusColumn) << r.out;
    EXPECT_EQ(lines[3].find("3 damaged"), statusColumn) << r.out;
}

TEST_F(OtpctlTest, WriteWithADigestForAnotherSensorFailsAndSaysWhy) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(1500, 5);
    otp_test::PackedOtp foreign = otp_test::PackOtp(body, kFuseId1);
    WriteFile("otp.txt", foreign.otpText + "\n");

    Outcome r = Tool({"write", "0", "--otp", File("otp.txt"), "--check", foreign.checkHash});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("check digest"), std::string::npos) << r.err;
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());

    Outcome j = Tool({"--json", "write", "0", "--otp", File("otp.txt"), "--check", foreign.checkHash});
    EXPECT_EQ(j.status, 1) << Describe(j);
    Json doc = ParseJson(j);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["reason"], "digest-mismatch") << j.out;
}

// Each refusal is explained by the step the library names in its log, and the user's own log file still gets
// the library's lines.
TEST_F(OtpctlTest, RefusedWritesSayWhichStepRefused) {
    InitDevice();
    Bytes small = otp_test::CalibrationLikeBody(1500, 5);
    otp_test::PackedOtp foreign = otp_test::PackOtp(small, kFuseId1);
    std::string notZlib = otp_test::HexText(otp_test::CalibrationLikeBody(600, 6));
    otp_test::PackedOtp tooLong = otp_test::PackOtp(otp_test::CalibrationLikeBody(70000, 7), Upper(kFuseId1));
    otp_test::PackedOtp empty = otp_test::PackOtp(Bytes(), Upper(kFuseId0));
    otp_test::PackedOtp forFive = otp_test::PackOtp(small, kFuseId0);
    struct Case {
        std::string position;
        std::string otpText;
        std::string check;
        std::string reason;
    } cases[] = {
        {"0", foreign.otpText, foreign.checkHash,
         "the check digest does not fit this OTP text and the sensor at CAMERA_M"},
        {"0", notZlib, otp_test::Sha256Hex(Upper(kFuseId0) + notZlib), "not a complete zlib stream"},
        {"1", tooLong.otpText, tooLong.checkHash, "the body is 70000 bytes, more than the 65024 bytes that CAMERA_S"},
        {"0", empty.otpText, empty.checkHash, "inflates to an empty body"},
        {"5", forFive.otpText, forFive.checkHash, "the fuse-id file of CAMERA_S2 cannot be read"},
    };
    for (const Case& c : cases) {
        WriteFile("otp.txt", c.otpText + "\n");
        std::string userLog = File("user.log");
        Outcome r =
            Tool({"write", c.position, "--otp", File("otp.txt"), "--check", c.check}, {"OTP_LOG_FILE=" + userLog});
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_EQ(LineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was stored"), std::string::npos) << r.err;
        EXPECT_TRUE(device_.ProvbankSnapshot().empty()) << r.err;
        EXPECT_NE(ReadText(userLog).find("ERROR CAMERA_OEM_OTP: "), std::string::npos) << c.reason;
        unlink(userLog.c_str());
    }
}

TEST_F(OtpctlTest, VerifyGivesAVerdictForEachWayOfComparing) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(4000, 6);
    std::string check = PackFor(0, body, "otp.txt");
    ToolOk({"write", "0", "--otp", File("otp.txt"), "--check", check});
    Bytes other = otp_test::CalibrationLikeBody(4000, 8);
    WriteFile("other.txt", otp_test::PackOtp(other, kFuseId0).otpText);
    std::string digest = otp_test::Sha256Hex(body);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string verdict;
    } cases[] = {
        {{"--check", check}, 0, "MATCH"},
        {{"--otp", File("otp.txt")}, 0, "MATCH"},
        {{"--digest", digest}, 0, "MATCH"},
        {{"--digest", Upper(digest)}, 0, "MATCH"},
        {{"--otp", File("other.txt")}, 1, "NO MATCH"},
        {{"--check", otp_test::PackOtp(body, kFuseId0, 9).checkHash}, 1, "NO MATCH"},
        {{"--digest", otp_test::Sha256Hex(other)}, 1, "NO MATCH"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"verify", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = Tool(args);
        EXPECT_EQ(r.status, c.status) << Describe(r);
        EXPECT_EQ(r.out.rfind(c.verdict + " ", 0), 0u) << r.out;
    }
    Json doc = ToolJson({"verify", "0", "--check", check});
    EXPECT_EQ(doc["match"], true);
    EXPECT_EQ(doc["method"], "check");
}

TEST_F(OtpctlTest, IdentityListAndEvent) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(3000, 9);
    body[4] = 5;  // vendor code at byte 4 for a c576 sensor; the module serial is bytes 6 to 35
    std::string check = PackFor(0, body, "otp.txt");
    ToolOk({"write", "0", "--otp", File("otp.txt"), "--check", check});

    Json id = ToolJson({"identity", "0"});
    EXPECT_EQ(id["sensor"], "c576_M010_main");
    EXPECT_EQ(id["vendorCodeIndex"], 4);
    EXPECT_EQ(id["moduleSnIndex"], 6);
    EXPECT_EQ(id["vendorCode"], 5);
    EXPECT_EQ(id["vendorName"], "M050");
    EXPECT_EQ(id["extendedName"], "c576_M050");
    EXPECT_EQ(id["rewrittenName"], "c576_M050_main");
    EXPECT_EQ(id["moduleSn"], otp_test::HexText(Bytes(body.begin() + 6, body.begin() + 36)));
    Outcome incomplete = Tool({"identity", "1"});  // nothing stored there
    EXPECT_EQ(incomplete.status, 1) << Describe(incomplete);
    EXPECT_EQ(LineCount(incomplete.err), 1u) << incomplete.err;

    Json list = ToolJson({"list"});
    std::vector<int> positions;
    for (const auto& entry : list["positions"])
        positions.push_back(entry["position"]);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));

    Json event = ToolJson({"event", "0", "M050", "2"});
    std::string fuseField = Upper(kFuseId0) + std::string(20, '\0');
    std::map<std::string, Json> params;
    for (const auto& param : event["event"]["params"])
        params[param["key"]] = param["value"];
    EXPECT_EQ(event["event"]["id"], 918009004);
    EXPECT_EQ(params["MODULECODE"], "M050");
    EXPECT_EQ(params["RESULT"], 2 * 65536 + 0);
    EXPECT_EQ(params["FUSEID_HASH"], otp_test::Sha256Hex(fuseField));
    EXPECT_EQ(event["line"].get<std::string>() + "\n", ReadText(device_.Under("/data/log/beaconix/events.jsonl")));
}

// ---- output discipline

TEST_F(OtpctlTest, LibraryLogLinesOnlyWithVerbose) {
    InitDevice();
    Outcome quiet = Tool({"header", "0"});  // nothing stored: the library logs its failed read
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(LineCount(quiet.err), 1u) << quiet.err;
    EXPECT_EQ(quiet.err.find("CAMERA_OEM_OTP"), std::string::npos) << quiet.err;

    Outcome verbose = Tool({"-v", "header", "0"});
    EXPECT_EQ(verbose.status, 1);
    EXPECT_NE(verbose.err.find("ERROR CAMERA_OEM_OTP: "), std::string::npos) << verbose.err;
    EXPECT_EQ(verbose.err.find("DEBUG"), std::string::npos) << verbose.err;
    Outcome debug = Tool({"-vv", "status", "0"});
    EXPECT_NE(debug.err.find("DEBUG CAMERA_OEM_OTP: "), std::string::npos) << debug.err;

    Outcome help = RunProgram({OTPCTL_PATH, "write", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--check"), std::string::npos) << help.out;
    Outcome top = RunProgram({OTPCTL_PATH, "--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("demo"), std::string::npos) << top.out;
}

TEST_F(OtpctlTest, EveryKindOfBadArgumentIsStatusTwoWithOneLineNamingIt) {
    WriteFile("body.bin", otp_test::CalibrationLikeBody(100, 1));
    WriteFile("bad.txt", std::string("78 9c zz\n"));
    std::string digest(64, 'a');
    std::string missing = File("missing.txt");
    struct Case {
        std::vector<std::string> args;
        std::string named;
        std::string reason = "usage";
    } cases[] = {
        {{"header", "7"}, "position \"7\""},
        {{"status", "CAMERA_X"}, "position \"CAMERA_X\""},
        {{"write", "0", "--otp", missing, "--check", digest}, "--otp " + missing, "not-found"},
        {{"write", "0", "--otp", File("bad.txt"), "--check", digest}, "--otp " + File("bad.txt"), "bad-otp-text"},
        {{"write", "0", "--otp", File("bad.txt"), "--check", std::string(64, 'g')}, "--check"},
        {{"write", "0", "--otp", File("bad.txt")}, "--check"},
        {{"write", "0", "--otp", File("bad.txt"), "--check", digest, "--from", "usb"}, "--from"},
        {{"verify", "0", "--digest", "abc"}, "--digest"},
        {{"verify", "0"}, "--check"},
        {{"set-status", "0", "256"}, "value \"256\""},
        {{"set-status", "0", "300"}, "value \"300\""},
        {{"set-status", "0"}, "value"},
        {{"set-status", "0", "five"}, "value \"five\""},
        {{"pack", "--fuse-id", "0123", "--in", File("body.bin")}, "--fuse-id"},
        {{"pack", "--fuse-id", kFuseId0, "--in", missing}, "--in " + missing, "not-found"},
        {{"pack", "--fuse-id", kFuseId0, "--in", File("body.bin"), "--level", "10"}, "--level"},
        {{"pack", "--in", File("body.bin")}, "--fuse-id"},
        {{"event", "0", "M050", "40000"}, "use case \"40000\""},
        {{"sim", "init", "--positions", "0,9"}, "--positions"},
        {{"sim", "init", "--fuse-id", "0=xyz"}, "--fuse-id"},
        {{"sim", "init", "--sensor", "2=name", "--positions", "0"}, "--sensor"},
        {{"read", "0"}, "--output"},
        {{"frobnicate"}, "frobnicate"},
        {{"status", "--no-such-option"}, "--no-such-option"},
        {{"demo", "--root", device_.Path()}, "--root"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        Outcome r = Tool(c.args);
        EXPECT_EQ(r.status, 2) << shown << "\n" << Describe(r);
        EXPECT_EQ(LineCount(r.err), 1u) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;

        // With --json, before or after the command, the same line and one document on stdout.
        for (bool jsonFirst : {true, false}) {
            std::vector<std::string> args = c.args;
            args.insert(jsonFirst ? args.begin() : args.end(), "--json");
            Outcome j = Tool(args);
            EXPECT_EQ(j.status, 2) << shown << "\n" << Describe(j);
            EXPECT_EQ(j.err, r.err) << shown;
            Json doc = ParseJson(j);
            EXPECT_EQ(doc["ok"], false) << shown << j.out;
            EXPECT_EQ(doc["reason"], c.reason) << shown << j.out;
            ASSERT_TRUE(doc["error"].is_string()) << shown << j.out;
            EXPECT_NE(doc["error"].get<std::string>().find(c.named), std::string::npos) << shown << j.out;
        }
    }
    Outcome noRoot = RunProgram({OTPCTL_PATH, "--root", File("absent"), "status"});
    EXPECT_EQ(noRoot.status, 2);
    EXPECT_NE(noRoot.err.find("--root " + File("absent")), std::string::npos) << noRoot.err;
    Outcome simWithoutRoot = RunProgram({OTPCTL_PATH, "sim", "init"});
    EXPECT_EQ(simWithoutRoot.status, 2);
    EXPECT_NE(simWithoutRoot.err.find("--root"), std::string::npos) << simWithoutRoot.err;
}

TEST_F(OtpctlTest, VersionNamesTheToolAndTheLibrary) {
    Outcome r = RunProgram({OTPCTL_PATH, "--version"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(LineCount(r.out), 2u) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("otpctl ") + OTP_PROJECT_VERSION);
    EXPECT_NE(r.out.find("1.1.16", r.out.find('\n')), std::string::npos) << r.out;

    Json doc = ParseJson(RunProgram({OTPCTL_PATH, "--version", "--json"}));
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["otpctl"], OTP_PROJECT_VERSION);
    EXPECT_EQ(doc["boundsChecked"], "1.1.16");
}

// The library looks names up as written; the tool takes any letter case, says so, and reports the name as
// written in the table.
TEST_F(OtpctlTest, PositionNamesInAnyCaseComeBackCanonical) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(1200, 3);
    std::string check = PackFor(0, body, "otp.txt");
    struct Case {
        std::vector<std::string> args;
        std::string name;
    } cases[] = {
        {{"write", "camera_m", "--otp", File("otp.txt"), "--check", check}, "CAMERA_M"},
        {{"header", "Camera_M"}, "CAMERA_M"},
        {{"set-status", "cAmErA_m", "7"}, "CAMERA_M"},
        {{"verify", "camera_m", "--check", check}, "CAMERA_M"},
        {{"identity", "camera_m"}, "CAMERA_M"},
        {{"erase", "camera_s1"}, "CAMERA_S1"},
    };
    for (const Case& c : cases) {
        Json doc = ToolJson(c.args);
        EXPECT_EQ(doc["name"], c.name) << doc.dump();
    }
    Json status = ToolJson({"status", "camera_m2", "CAMERA_s"});
    ASSERT_EQ(status["positions"].size(), 2u);
    EXPECT_EQ(status["positions"][0]["name"], "CAMERA_M2");
    EXPECT_EQ(status["positions"][1]["name"], "CAMERA_S");

    Outcome help = RunProgram({OTPCTL_PATH, "--help"});
    EXPECT_NE(help.out.find("any letter case"), std::string::npos) << help.out;
}

// ---- demo

TEST_F(OtpctlTest, DemoPassesEveryStepAndKeepsTheDeviceOnlyWhenAsked) {
    std::string kept = File("kept");
    Outcome r = RunProgram({OTPCTL_PATH, "demo", "--keep", kept, "--json"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    Json doc = ParseJson(r);
    EXPECT_EQ(doc["ok"], true);
    ASSERT_GE(doc["steps"].size(), 8u);
    for (const auto& step : doc["steps"])
        EXPECT_EQ(step["ok"], true) << step.dump();
    EXPECT_FALSE(otp_test::ReadFileBytes(kept + "/data/vendor/provbank/body_347").empty());

    std::string tmp = File("tmp");
    otp_test::MakeDirs(tmp);
    Outcome human = RunProgram({OTPCTL_PATH, "demo"}, {"TMPDIR=" + tmp});
    EXPECT_EQ(human.status, 0) << Describe(human);
    EXPECT_EQ(human.err, "");
    EXPECT_NE(human.out.find("demo passed"), std::string::npos) << human.out;
    DIR* dir = opendir(tmp.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = readdir(dir))
        entries += e->d_name[0] == '.' ? 0 : 1;
    closedir(dir);
    EXPECT_EQ(entries, 0) << "the temporary device is removed";
}

// ---- installed tree

class InstalledTreeTest : public OtpctlTest {
protected:
    // Installs the build tree into a fresh prefix.
    void SetUp() override {
        OtpctlTest::SetUp();
        prefix_ = File("prefix");
        Outcome install = RunHostProgram({OTP_CMAKE_COMMAND, "--install", OTP_BUILD_TREE, "--prefix", prefix_});
        ASSERT_EQ(install.status, 0) << Describe(install);
    }
    // `command` run by /bin/sh, as a user's shell line.
    Outcome Shell(const std::string& command, const std::vector<std::string>& extraEnv = {}) {
        return RunHostProgram({"/bin/sh", "-c", command}, extraEnv);
    }
    std::string prefix_;
};

TEST_F(InstalledTreeTest, BuildsAConsumerThroughFindPackage) {
    struct stat st;
    for (const char* installed : {"/bin/otpctl", "/include/camera_oem_interface.h", "/include/bounds_checked.h"})
        EXPECT_EQ(stat((prefix_ + installed).c_str(), &st), 0) << installed;

    std::string consumerBuild = File("consumer-build");
    std::string flags = OTP_CONSUMER_FLAGS;
    // The consumer is built by this build's compiler, for its target (an empty toolchain file names none).
    Outcome configure =
        RunHostProgram({OTP_CMAKE_COMMAND, "-S", std::string(OTP_SOURCE_DIR) + "/tests/consumer", "-B", consumerBuild,
                        "-G", OTP_CMAKE_GENERATOR, "-DCMAKE_PREFIX_PATH=" + prefix_,
                        "-DCMAKE_TOOLCHAIN_FILE=" OTP_CONSUMER_TOOLCHAIN, "-DCMAKE_CXX_COMPILER=" OTP_CONSUMER_COMPILER,
                        "-DCMAKE_CXX_FLAGS=" + flags, "-DCMAKE_EXE_LINKER_FLAGS=" + flags});
    ASSERT_EQ(configure.status, 0) << Describe(configure);
    Outcome build = RunHostProgram({OTP_CMAKE_COMMAND, "--build", consumerBuild});
    ASSERT_EQ(build.status, 0) << Describe(build);

    std::string consumerRoot = File("consumer-root");
    otp_test::MakeDirs(consumerRoot);
    Outcome consumer = RunProgram({consumerBuild + "/consumer", consumerRoot});
    EXPECT_EQ(consumer.status, 0) << Describe(consumer);
    EXPECT_EQ(consumer.out, "consumer ok\n");

    // The installed tool runs from the prefix alone: its libraries are found beside it.
    Outcome tool = RunProgram({prefix_ + "/bin/otpctl", "--root", consumerRoot, "status", "CAMERA_S1", "--json"});
    EXPECT_EQ(tool.status, 0) << Describe(tool);
}

TEST_F(InstalledTreeTest, BuildsAPlainCProgramThroughPkgConfig) {
    std::string pcDir = prefix_ + "/lib/pkgconfig";
    std::string env = "PKG_CONFIG_PATH=" + pcDir;
    Outcome libs = Shell("pkg-config --libs --static camera_oem_otp", {env});
    ASSERT_EQ(libs.status, 0) << Describe(libs);
    for (const char* lib : {"-lcamera_oem_otp", "-lz", "-lcrypto"})
        EXPECT_NE(libs.out.find(lib), std::string::npos) << libs.out;

    std::string program = File("demo");
    Outcome build =
        Shell(std::string(OTP_CONSUMER_C_COMPILER) + " " + OTP_CONSUMER_FLAGS + " '" + OTP_SOURCE_DIR +
                  "/tests/consumer/demo.c' -o '" + program + "' $(pkg-config --cflags --libs camera_oem_otp)",
              {env});
    ASSERT_EQ(build.status, 0) << Describe(build);

    std::string root = File("demo-root");
    otp_test::MakeDirs(root);
    Outcome run = RunProgram({program, root}, {"LD_LIBRARY_PATH=" + prefix_ + "/lib"});
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "demo ok\n");
}

TEST_F(InstalledTreeTest, ManualPageRendersWithoutWarningsAndCarriesTheHelpTexts) {
    std::string page = prefix_ + "/share/man/man1/otpctl.1";
    Outcome man = Shell("man --warnings -l '" + page + "'", {"MANWIDTH=80"});
    EXPECT_EQ(man.status, 0) << Describe(man);
    EXPECT_EQ(man.err, "") << "warnings from man";
    EXPECT_NE(man.out.find("OTPCTL(1)"), std::string::npos) << man.out;

    // Every command, and a sample of option texts as --help prints them; the page's filling and justification
    // only change the blanks between words.
    std::string text;
    for (char c : man.out) {
        bool blank = c == ' ' || c == '\n';
        if (!blank || (!text.empty() && text.back() != ' '))
            text += blank ? ' ' : c;
    }
    for (const char* command : {"sim init", "pack", "write", "read", "erase", "set-status", "header", "status",
                                "verify", "identity", "list", "event", "demo"})
        EXPECT_NE(text.find(std::string("otpctl ") + command), std::string::npos) << command;
    for (const char* phrase :
         {"Check digest, 64 hex digits", "zlib level 0 to 9", "Simulated device root", "any letter case"})
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
    Outcome writeHelp = RunProgram({OTPCTL_PATH, "write", "--help"});
    EXPECT_NE(writeHelp.out.find("Check digest, 64 hex digits"), std::string::npos) << writeHelp.out;
}

}  // namespace
