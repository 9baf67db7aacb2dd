// otpctl, run as a program: each command's happy path and exit status, its --json document and its documented
// keys, the one-line error and status 2 of each kind of bad argument (with --json also a document), the reason
// code, exit status and cause of every kind of failure and that none leaves a file, signals held through a write,
// the reason given for each refused write, position names in any case, --version, sim init's refusal to
// overwrite, the demo, and an installed tree: a CMake project and a plain C program built against it, and its
// manual page. Expected values come from zlib and OpenSSL called directly (the packer in tests/support) and from
// the files the tool is meant to write.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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

// POSIX leaves the declaration of environ to the program. RunHostProgram walks this
// null-terminated array to copy the test's own environment into a child's.
extern char** environ;

namespace {

using Json = nlohmann::json;
using otp_test::Bytes;

// The status starts at -1, a value no finished program gives, and keeps it when the pipes or the
// spawn fail. A test that compares it with an expected status then fails instead of taking the
// empty streams for a quiet run.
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
        // rfind with start position 0 can match only at the front, so this is a prefix test. The
        // "=" in the pattern keeps a variable whose name merely begins the same way.
        if (item.rfind("OTP_LOG_LEVEL=", 0) == 0 || item.rfind("OTP_DEVICE_ROOT=", 0) == 0 ||
            item.rfind("OTP_LOG_FILE=", 0) == 0)
            continue;
        env.push_back(item);
    }
    // The extra variables are added after the filter, so a test can pass an OTP_LOG_FILE of its
    // own although the inherited one is dropped.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // envp points into the strings held by env, so it is filled after the last insertion. An entry
    // added to env later could move the strings and leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& item : env)
        envp.push_back(item.data());
    // posix_spawn finds the end of the environment by this null pointer.
    envp.push_back(nullptr);
    // The spawn call wants pointers to non-const characters, so they are taken from this copy and
    // not from argv. The copy has to live until the spawn has returned.
    std::vector<std::string> args = argv;
    std::vector<char*> argp = otp_test::ArgvPointers(args);

    int outPipe[2];
    int errPipe[2];
    // With O_CLOEXEC the pipe's own descriptors close when the child starts its program. The
    // copies made by adddup2 do not carry the flag, so the child is left with the write ends as
    // its stdout and stderr and nothing else of the pipes.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn takes argp[0] as a path and does not search PATH, which is why callers name host
    // programs in full, such as /bin/sh. It returns an error number instead of setting errno,
    // hence the test for 0 below.
    int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends before it reads. While any write end is open, read
    // does not report the end of the stream, and the loop below would wait forever after the child
    // has gone.
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome run;
    if (spawned == 0) {
        // Both streams are watched together. If stdout were read to its end first, a child that
        // fills the stderr pipe would block on that write while the parent waits for stdout, and
        // neither would go on.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0)
                break;
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not just POLLIN: when the child closes a stream, poll may
                // report POLLHUP alone, and the read that follows returns 0, which marks the end.
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char chunk[65536];
                ssize_t n = read(fds[i].fd, chunk, sizeof(chunk));
                if (n > 0) {
                    sinks[i]->append(chunk, static_cast<size_t>(n));
                } else {
                    // poll ignores a negative descriptor, so the finished stream drops out while
                    // the other is still read. The real descriptor stays in outPipe or errPipe and
                    // is closed after the loop.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // This follows the shell's convention: a child killed by signal 11 gives 139. A program
        // that itself exits with 139 looks the same here, so a test that must tell the two apart
        // has to call waitpid on its own.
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

// Called with false as its third argument, parse returns a discarded value for bad text instead of
// throwing. The failure recorded here is not fatal: the test goes on with the discarded value, and
// the message shows both streams of the run.
Json ParseJson(const Outcome& r) {
    Json doc = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << Describe(r);
    return doc;
}

// Newlines are counted, not pieces of text: "a\nb" gives 1. An expected count of 1 on stderr
// therefore also demands that the message ends its line, or at least contains one newline.
size_t LineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char above 127 may become.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The string is built from the iterators and not from a C string, so NUL bytes survive. The
// fuse-ID files hold 20 of them, and a C string would end at the first.
std::string ReadText(const std::string& path) {
    Bytes bytes = otp_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The lower-case letters matter: sim init writes this ID to the device as given, while pack and
// header report it in upper case, so tests compare those with Upper(kFuseId0). The second ID is
// already upper case, and Upper leaves it unchanged.
const std::string kFuseId0 = "0123456789abcdef0123456789abcdef01234567";
const std::string kFuseId1 = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";

// The tests here run the built tool as a separate process on the device folder that DeviceTest
// provides as device_. Tool is the base call; ToolOk adds the demand for exit 0 and an empty
// stderr, and ToolJson parses what ToolOk returns. State passes between calls only through files
// below the device folder, so a test starts with InitDevice when its commands need sensors, then
// usually PackFor, then the write.
class OtpctlTest : public otp_test::DeviceTest {
protected:
    // otpctl --root <device root> args...
    Outcome Tool(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
        // The program and its root go in front, so {"status", "0"} becomes otpctl --root DIR
        // status 0. Arguments that begin with an option such as --json land between the root and
        // the command.
        args.insert(args.begin(), {OTPCTL_PATH, "--root", device_.Path()});
        return RunProgram(args, extraEnv);
    }
    // The checks are not fatal and name no caller, so a setup step that fails here is reported and
    // the test runs on; later failures of the same test may be mere consequences.
    Outcome ToolOk(const std::vector<std::string>& args) {
        Outcome r = Tool(args);
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_EQ(r.err, "") << "no log noise without -v";
        return r;
    }
    // The option is appended, so it comes after the command and its arguments. Tests that need it
    // in front of the command call Tool themselves.
    Json ToolJson(std::vector<std::string> args) {
        args.push_back("--json");
        return ParseJson(ToolOk(args));
    }
    // Names are relative to the device root, so test files lie beside the device's data folder,
    // and a name such as "data/vendor/provbank/body_340" reaches into the store itself.
    std::string File(const std::string& name) const { return device_.Path() + "/" + name; }
    void WriteFile(const std::string& name, const Bytes& bytes) const { otp_test::WriteFileBytes(File(name), bytes); }
    void WriteFile(const std::string& name, const std::string& text) const {
        WriteFile(name, Bytes(text.begin(), text.end()));
    }
    // A device with three sensors of known fuse IDs and names.
    void InitDevice() {
        // Position 2 gets a name but no fuse ID here, so a test learns its check digest through
        // PackFor and not from a constant. Positions 3 to 6 are left out, and tests use them as
        // unsupported ones.
        ToolOk({"sim", "init", "--positions", "0,1,2", "--fuse-id", "0=" + kFuseId0, "--fuse-id", "1=" + kFuseId1,
                "--sensor", "0=c576_M010_main", "--sensor", "1=c658_M010_front", "--sensor", "2=plain_M010_wide"});
    }
    // Packs `body` with the tool for the sensor at `position`; returns the check digest printed.
    std::string PackFor(int position, const Bytes& body, const std::string& otpFile) {
        // The body passes through body.bin, which each call overwrites; the OTP text stays under
        // the name given. The tool takes the fuse ID from the device, so InitDevice has to run
        // first. A document without a check digest gives an empty string.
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
        // mkfifo refuses a path that exists, so the regular file written by sim init is removed
        // first.
        ASSERT_EQ(0, unlink(path.c_str()));
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    }
    // SIGALRM ends a process that does not handle it, so after 120 seconds the whole test program
    // stops. The alarm(0) after the last command cancels it for the tests that follow.
    alarm(120);
    Json status = ToolJson({"status", "0"});
    Json list = ToolJson({"list"});
    Outcome identity = Tool({"identity", "0"});
    alarm(0);
    // Both files belong to position 0. Without a readable fuse ID it counts as unsupported, and
    // without its sensor node it stays in the list with a null name. ToolJson has already required
    // exit 0 of both commands, whereas identity has nothing to answer with and exits 1.
    EXPECT_EQ(status["positions"][0]["supported"], false);
    ASSERT_FALSE(list["positions"].empty());
    EXPECT_EQ(list["positions"][0]["position"], 0);
    EXPECT_TRUE(list["positions"][0]["sensor"].is_null());
    EXPECT_EQ(identity.status, 1) << Describe(identity);
    EXPECT_EQ(LineCount(identity.err), 1u) << identity.err;
}

// ---- sim init

TEST_F(OtpctlTest, SimInitWritesFuseIdFilesSensorNodesAndAnEmptyStore) {
    // The list mixes a name, a number and a lower-case name, and has to give positions 0, 1 and 2.
    // Position 1 gets no fuse ID and position 2 is marked unsupported, so the three fuse-ID files
    // each show a different case.
    Json doc = ToolJson({"sim", "init", "--positions", "CAMERA_M,1,camera_m1", "--fuse-id", "0=" + kFuseId0, "--sensor",
                         "1=c658_M010_front", "--unsupported", "2"});

    // A fuse-ID file holds 40 hex digits, 20 NUL bytes and a two-character mark, 62 bytes
    // together. The mark is _Y for a supported position and _N for an unsupported one, and it
    // starts at offset 60.
    std::string field0 = kFuseId0 + std::string(20, '\0') + "_Y";
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/backcamerafuseid")), field0);
    std::string file1 = ReadText(device_.Under("/data/vendor/camera/frontcamerafuseid"));
    ASSERT_EQ(file1.size(), 62u);
    // This ID was made up by the tool, so its value cannot be predicted. The test checks that its
    // 40 characters are upper-case hex digits and, further down, that the document reports the
    // same ID as the file holds.
    std::string random1 = file1.substr(0, 40);
    EXPECT_EQ(random1.find_first_not_of("0123456789ABCDEF"), std::string::npos) << random1;
    EXPECT_EQ(file1.substr(40), std::string(20, '\0') + "_Y");
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/backsubcamerafuseid")).substr(60), "_N");
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/vexa_sensor1")), "c658_M010_front\n");
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(ReadText(device_.Under("/data/vendor/camera/vexa_sensor" + std::to_string(p))).empty());
    // This is the file of position 3, which was not in the list, so nothing may be found in it.
    EXPECT_TRUE(otp_test::ReadFileBytes(device_.Under("/data/vendor/camera/frontsubcamerafuseid")).empty());

    struct stat st;
    ASSERT_EQ(stat(device_.ProvbankDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file-type bits and leaves the permissions: the store is open to its owner
    // and to nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());

    ASSERT_EQ(doc["positions"].size(), 3u);
    EXPECT_EQ(doc["positions"][0]["name"], "CAMERA_M");
    EXPECT_EQ(doc["positions"][0]["fuseId"], kFuseId0);
    EXPECT_EQ(doc["positions"][1]["fuseId"], random1);
    EXPECT_EQ(doc["positions"][1]["sensor"], "c658_M010_front");
    EXPECT_EQ(doc["positions"][2]["supported"], false);
}

// The planted body_340 stands for data worth keeping. The refused call must leave it and the
// fuse-ID file as they were and must mention --force; the forced call must remove both.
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

    // The forced device has position 3 alone, so the empty file of position 0 shows that the old
    // device was cleared and not merely added to.
    ToolOk({"sim", "init", "--force", "--positions", "3"});
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());
    EXPECT_TRUE(otp_test::ReadFileBytes(device_.Under("/data/vendor/camera/backcamerafuseid")).empty());
    EXPECT_EQ(ReadText(device_.Under("/data/vendor/camera/frontsubcamerafuseid")).size(), 62u);
}

// ---- pack

TEST_F(OtpctlTest, PackMakesTheOtpTextAndCheckDigestTheVerifiedWriteExpects) {
    Bytes body = otp_test::CalibrationLikeBody(5000, 7);
    WriteFile("body.bin", body);
    // Each row pairs the arguments with the level the test's packer uses, the first standing for
    // no --level at all. Level 0 stores the data without compressing it, so the compressed length
    // comes out greater than the body's own.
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
        // The text is compared byte for byte, so tool and packer must make the same zlib stream.
        // Another level gives another stream for the same body, and with it another text and check
        // digest. The file ends in a newline that is not part of the digested text.
        EXPECT_EQ(ReadText(File("otp.txt")), expected.otpText + "\n") << "level " << c.level;
        EXPECT_EQ(doc["checkDigest"], expected.checkHash) << "level " << c.level;
        EXPECT_EQ(doc["length"], body.size());
        EXPECT_EQ(doc["compressedLength"], expected.compressed.size());
        EXPECT_EQ(doc["fuseId"], Upper(kFuseId0));
    }
    // Without -o the text is part of the output.
    Json doc = ToolJson({"pack", "--fuse-id", kFuseId0, "--in", File("body.bin")});
    // Inside the document the text has no newline at its end, unlike the file that -o writes.
    EXPECT_EQ(doc["otpText"], otp_test::PackOtp(body, kFuseId0).otpText);
}

TEST_F(OtpctlTest, PackForAPositionUsesTheSensorsFuseId) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(3000, 2);
    std::string check = PackFor(0, body, "otp.txt");
    // Nothing on the command line named the fuse ID, so a matching digest shows that the tool read
    // it from position 0 and put it in upper case before hashing.
    EXPECT_EQ(check, otp_test::PackOtp(body, Upper(kFuseId0)).checkHash);

    // The same body and sensor are packed again for the human-readable output. The result depends
    // on nothing else, so the digest printed here has to equal the one from the first run.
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
    // No --from was given, so the copy is marked as stored by diag. The write to CAMERA_S below
    // names hidl, and the header of position 1 has to show that.
    EXPECT_EQ(written["storedBy"], "diag");
    // One body record takes 65024 bytes, so the 70000 bytes of this body fill record 340 and leave
    // 4976 for record 347.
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
    // A fresh write leaves the status byte at 0xFF; set-status changes it further down without a
    // new write of the body.
    EXPECT_EQ(header["statusByte"], 0xFF);
    EXPECT_EQ(header["processName"], "3");
    EXPECT_EQ(ToolJson({"header", "1"})["storedBy"], "hidl");

    Json status = ToolJson({"status"});
    // Without arguments, status reports all seven positions in order, supported or not, so the
    // index into the array is also the position number.
    ASSERT_EQ(status["positions"].size(), 7u);
    EXPECT_EQ(status["positions"][0]["status"], 0);
    EXPECT_EQ(status["positions"][0]["meaning"], "valid");
    EXPECT_EQ(status["positions"][0]["length"], body.size());
    EXPECT_EQ(status["positions"][1]["storedBy"], "hidl");
    EXPECT_EQ(status["positions"][2]["status"], 1);  // supported, nothing stored
    EXPECT_EQ(status["positions"][3]["supported"], false);
    // An unsupported position has no status at all. Null keeps it apart from status 1, which means
    // supported with nothing stored.
    EXPECT_TRUE(status["positions"][3]["status"].is_null());

    ToolOk({"read", "0", "-o", File("back.bin")});
    EXPECT_EQ(otp_test::ReadFileBytes(File("back.bin")), body);

    // 0xA5 is 10 * 16 + 5, or 165: the argument may be given in hex, while the document holds a
    // plain number. The next line reads the value back by the name of the same position.
    EXPECT_EQ(ToolJson({"set-status", "0", "0xA5"})["statusByte"], 165);
    EXPECT_EQ(ToolJson({"header", "CAMERA_M"})["statusByte"], 165);
    // The byte is also looked up in the stored record, so that the tool reporting its own value
    // back is not the only evidence.
    EXPECT_EQ(device_.ReusedRecord(204, 0x10).at(54), 0xA5);

    ToolOk({"erase", "0"});
    EXPECT_TRUE(device_.BodyRecord(340).empty());
    // After erase the position looks as if it had never been written, with status 1 and not 3, so
    // no header may be left that describes a missing body.
    EXPECT_EQ(ToolJson({"status", "0"})["positions"][0]["status"], 1);
    Outcome noBody = Tool({"read", "0", "-o", File("none.bin")});
    EXPECT_EQ(noBody.status, 1) << Describe(noBody);
    EXPECT_EQ(LineCount(noBody.err), 1u);
}

// Positions 0, 1 and 2 are all written correctly first; then 1 gets the fuse ID of another sensor
// and the body of 2 is damaged. One table thus shows states 0, 2 and 3, whose texts differ in
// length.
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
    // Flipping a single bit in the middle keeps the record's length, so the damage can be found
    // only by checking the contents.
    record[record.size() / 2] ^= 0x01;
    otp_test::WriteFileBytes(device_.BodyRecordPath(342), record);

    Outcome r = ToolOk({"status", "0", "1", "2"});
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(r.out.substr(start, nl - start));
    // The table is a heading and one row for each position asked for. A last line without a
    // newline would not be collected by the loop above and would show here as a wrong count.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    size_t statusColumn = lines[0].find("STATUS");
    ASSERT_NE(statusColumn, std::string::npos);
    // find gives the offset at which the text begins, so comparing it with the offset of the
    // heading checks the alignment and the wording in one step.
    EXPECT_EQ(lines[1].find("0 valid"), statusColumn) << r.out;
    EXPECT_EQ(lines[2].find("2 other sensor"), statusColumn) << r.out;
    EXPECT_EQ(lines[3].find("3 damaged"), statusColumn) << r.out;
}

TEST_F(OtpctlTest, WriteWithADigestForAnotherSensorFailsAndSaysWhy) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(1500, 5);
    // The text and its digest fit each other, but for the sensor at position 1. Written to
    // position 0, the digest no longer matches, because the fuse ID is part of what it covers.
    otp_test::PackedOtp foreign = otp_test::PackOtp(body, kFuseId1);
    WriteFile("otp.txt", foreign.otpText + "\n");

    Outcome r = Tool({"write", "0", "--otp", File("otp.txt"), "--check", foreign.checkHash});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("check digest"), std::string::npos) << r.err;
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());

    // The reason code appears only in the JSON document, so the same refusal is run a second time
    // with --json.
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
    // This is plain hex that was never compressed. Its row computes the digest properly, over the
    // upper-case fuse ID followed by the text, so the write gets past the digest check and is
    // refused when it tries to inflate.
    std::string notZlib = otp_test::HexText(otp_test::CalibrationLikeBody(600, 6));
    otp_test::PackedOtp tooLong = otp_test::PackOtp(otp_test::CalibrationLikeBody(70000, 7), Upper(kFuseId1));
    // Compressing no bytes still gives a complete zlib stream, so this row passes both the digest
    // and the inflating step and is refused for the empty result alone.
    otp_test::PackedOtp empty = otp_test::PackOtp(Bytes(), Upper(kFuseId0));
    // InitDevice sets up no sensor at position 5, so its fuse ID cannot be read, and no check
    // digest could be right there.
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
        // The variable reaches the child because RunHostProgram filters only what it inherits. The
        // tool explains the refusal on stderr, and the library's own lines must still arrive in
        // the file the user named.
        Outcome r =
            Tool({"write", c.position, "--otp", File("otp.txt"), "--check", c.check}, {"OTP_LOG_FILE=" + userLog});
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_EQ(LineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was stored"), std::string::npos) << r.err;
        EXPECT_TRUE(device_.ProvbankSnapshot().empty()) << r.err;
        EXPECT_NE(ReadText(userLog).find("ERROR CAMERA_OEM_OTP: "), std::string::npos) << c.reason;
        // The log is removed so that the next row sees its own lines only; otherwise an ERROR line
        // from this row would satisfy the check there.
        unlink(userLog.c_str());
    }
}

// ---- failure kinds

// Entries of a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& path) {
    // A folder that cannot be opened gives an empty list too, so a test that expects emptiness has
    // to create the folder beforehand, as the callers here do.
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Why a facility a row needs is missing on this machine; empty when it is there.
std::string MountNamespaceMissing() {
    // The trial mounts happen in a mount namespace of their own, which ends with the shell, so the
    // machine's own /mnt and /tmp stay as they are. The second mount is tried when the first
    // fails. 2>&1 puts the error text into out, from where it goes into the message for the
    // skipped row.
    Outcome probe = RunHostProgram({"/bin/sh", "-c",
                                    "unshare -m -- sh -c 'mount -t tmpfs -o size=4k tmpfs /mnt 2>/dev/null || "
                                    "mount -t tmpfs -o size=4k tmpfs /tmp' 2>&1"});
    return probe.status == 0
               ? ""
               : "no private mount namespace with tmpfs here (needs root with CAP_SYS_ADMIN): " + probe.out;
}

// The tool itself must be there for nobody: a build tree in a private folder is not.
std::string NobodyMissing() {
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    std::vector<std::string> tool = otp_test::BuiltProgramCommand({OTPCTL_PATH, "--version"});
    argv.insert(argv.end(), tool.begin(), tool.end());
    // The probe runs --version, which needs no device, so its success depends on the change of
    // user and on reaching the program. A setpriv that cannot be started also gives a non-zero
    // status.
    Outcome probe = RunHostProgram(argv);
    return probe.status == 0 ? ""
                             : "cannot run otpctl as nobody (needs root, setpriv and a build tree nobody can "
                               "reach): " +
                                   probe.err;
}

// Every kind of failure a script meets, each told apart by its reason alone, with the exit status that reason
// has in every command, one line on stderr naming the cause, and nothing left behind: no capture file in TMPDIR,
// no partial output, no stray record. Rows that need a private mount namespace (a read-only bind mount, a small
// tmpfs) or the nobody user are skipped, saying why, where the machine has no such thing.
TEST_F(OtpctlTest, EveryFailureKindHasItsReasonExitStatusCauseAndLeavesNothing) {
    InitDevice();
    Bytes bodyA = otp_test::CalibrationLikeBody(70000, 3);  // two records at CAMERA_M
    // Body A is the copy that has to survive the whole table. Body B is packed for the same
    // sensor, but no row may succeed in storing it, so position 0 can be compared with A at the
    // end.
    std::string checkA = PackFor(0, bodyA, "a.otp");
    ToolOk({"write", "0", "--otp", File("a.otp"), "--check", checkA});
    Bytes bodyB = otp_test::CalibrationLikeBody(70000, 4);
    std::string checkB = PackFor(0, bodyB, "b.otp");
    // "zz" is not hex, so this text is refused as input, with status 2. The texts below are
    // well-formed hex and fail later, inside the write, with status 1.
    WriteFile("bad.otp", std::string("78 9c zz\n"));
    otp_test::PackedOtp foreign = otp_test::PackOtp(bodyB, kFuseId1);
    WriteFile("foreign.otp", foreign.otpText + "\n");
    std::string notZlib = otp_test::HexText(otp_test::CalibrationLikeBody(600, 6));
    WriteFile("notzlib.otp", notZlib + "\n");
    std::string notZlibCheck = otp_test::Sha256Hex(Upper(kFuseId0) + notZlib);
    // The digest is right for the sensor at position 1, so the length is what refuses it: 70000
    // bytes against a limit of 65024 there.
    otp_test::PackedOtp longForS = otp_test::PackOtp(bodyB, Upper(kFuseId1));
    WriteFile("long.otp", longForS.otpText + "\n");
    WriteFile("long.bin", bodyB);
    otp_test::MakeDirs(File("small"));
    otp_test::MakeDirs(File("empty-root"));
    std::string tmp = File("tmp");
    otp_test::MakeDirs(tmp);
    // The nobody row reads the device as another user: the folders above the store must let it look.
    ASSERT_EQ(chmod(device_.Path().c_str(), 0755), 0);
    // Mode 01777 is that of a usual /tmp: every user may create files in it, including nobody, but
    // may remove only their own.
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    std::string store = device_.ProvbankDir();
    std::string small = File("small");
    // This snapshot is taken after the one good write, and each row is compared with it.
    std::map<std::string, Bytes> before = device_.ProvbankSnapshot();

    enum class Needs { kNothing, kMountNamespace, kNobody };
    // The sizes in the setup lines make the writes fail. 60k is 61440 bytes, less than the 65024
    // of body B's first record, and 8k is 8192 bytes, far less than the 70000 that read -o writes.
    // The read-only rows first bind the store onto itself, which gives them a mount point to
    // remount read-only without touching the file system around it.
    struct Case {
        std::string kind;
        Needs needs;
        std::string setup;  // shell lines run first, inside the private mount namespace
        std::vector<std::string> args;
        // False for the rows that are about the root itself: one gives none, the other names a
        // folder without a device.
        bool withRoot;
        int status;
        std::string reason;
        // The fragment has to appear both in the line on stderr and in the error text of the
        // document.
        std::string fragment;
        std::string watched;  // a folder that must hold nothing afterwards (checked inside the namespace)
        // The comparison is made outside the namespace, on the real store. A row that mounts a
        // tmpfs over the store needs the watched folder as well to see what was left on that
        // tmpfs.
        bool storeUnchanged;
    } cases[] = {
        {"read-only store, write",
         Needs::kMountNamespace,
         "mount --bind '" + store + "' '" + store + "' && mount -o remount,bind,ro '" + store + "'",
         {"write", "0", "--otp", File("b.otp"), "--check", checkB},
         true,
         1,
         "read-only",
         "Read-only file system",
         "",
         true},
        {"read-only store, set-status",
         Needs::kMountNamespace,
         "mount --bind '" + store + "' '" + store + "' && mount -o remount,bind,ro '" + store + "'",
         {"set-status", "0", "3"},
         true,
         1,
         "read-only",
         "Read-only file system",
         "",
         true},
        {"full store, write",
         Needs::kMountNamespace,
         "mount -t tmpfs -o size=60k,mode=0700 tmpfs '" + store + "'",
         {"write", "0", "--otp", File("b.otp"), "--check", checkB},
         true,
         1,
         "no-space",
         "No space left on device",
         store,
         true},
        {"full disk, pack -o",
         Needs::kMountNamespace,
         "mount -t tmpfs -o size=8k tmpfs '" + small + "'",
         {"pack", "--position", "0", "--in", File("long.bin"), "-o", small + "/x.otp"},
         true,
         1,
         "no-space",
         "No space left on device",
         small,
         true},
        {"full disk, read -o",
         Needs::kMountNamespace,
         "mount -t tmpfs -o size=8k tmpfs '" + small + "'",
         {"read", "0", "-o", small + "/r.bin"},
         true,
         1,
         "no-space",
         "No space left on device",
         small,
         true},
        {"permission, status as nobody",
         Needs::kNobody,
         "",
         {"status"},
         true,
         1,
         "permission",
         "Permission denied",
         "",
         true},
        {"missing root, status", Needs::kNothing, "", {"status"}, false, 1, "no-device", "no device", "", true},
        {"root without a device, status",
         Needs::kNothing,
         "",
         {"--root", File("empty-root"), "status"},
         false,
         1,
         "no-device",
         "holds no simulated device",
         "",
         true},
        {"bad OTP text, write",
         Needs::kNothing,
         "",
         {"write", "0", "--otp", File("bad.otp"), "--check", checkB},
         true,
         2,
         "bad-otp-text",
         "not hex text",
         "",
         true},
        {"digest mismatch, write",
         Needs::kNothing,
         "",
         {"write", "0", "--otp", File("foreign.otp"), "--check", foreign.checkHash},
         true,
         1,
         "digest-mismatch",
         "the check digest does not fit",
         "",
         true},
        {"not zlib, write",
         Needs::kNothing,
         "",
         {"write", "0", "--otp", File("notzlib.otp"), "--check", notZlibCheck},
         true,
         1,
         "not-zlib",
         "not a complete zlib stream",
         "",
         true},
        {"too long, write",
         Needs::kNothing,
         "",
         {"write", "1", "--otp", File("long.otp"), "--check", longForS.checkHash},
         true,
         1,
         "too-long",
         "more than the 65024 bytes",
         "",
         true},
        {"too long, pack",
         Needs::kNothing,
         "",
         {"pack", "--position", "1", "--in", File("long.bin")},
         true,
         1,
         "too-long",
         "more than the 65024",
         "",
         true},
        {"no copy, header", Needs::kNothing, "", {"header", "2"}, true, 1, "no-copy", "no header stored", "", true},
        {"no match, verify",
         Needs::kNothing,
         "",
         {"verify", "0", "--digest", otp_test::Sha256Hex(bodyB)},
         true,
         1,
         "no-match",
         "another body digest",
         "",
         true},
    };
    std::string noNamespace = MountNamespaceMissing();
    std::string noNobody = NobodyMissing();
    struct stat hostDevice;
    // Without --root the tool looks at the machine's own paths, so a machine that really has this
    // folder would not answer "no device", and that row is skipped there.
    bool hostHasDevice = stat("/data/vendor/camera", &hostDevice) == 0;
    for (const Case& c : cases) {
        std::string missing = c.needs == Needs::kMountNamespace ? noNamespace
                              : c.needs == Needs::kNobody       ? noNobody
                                                                : "";
        if (c.kind == "missing root, status" && hostHasDevice)
            missing = "this machine has /data/vendor/camera";
        if (!missing.empty()) {
            // The skip is printed by hand because GTEST_SKIP would leave the test body and drop
            // the remaining rows with it.
            std::cout << "[  SKIPPED ] row \"" << c.kind << "\": " << missing << "\n";
            continue;
        }
        std::vector<std::string> tool = {OTPCTL_PATH};
        if (c.withRoot)
            tool.insert(tool.end(), {"--root", device_.Path()});
        tool.insert(tool.end(), c.args.begin(), c.args.end());
        tool.push_back("--json");
        // The command is completed before unshare or setpriv is put in front of it, because those
        // two are programs of the host and not of this build.
        tool = otp_test::BuiltProgramCommand(tool);
        std::vector<std::string> argv;
        // The listing is written beside the mounted folders and not inside them, since a tmpfs
        // disappears together with its namespace.
        std::string listing = File("left.txt");
        if (c.needs == Needs::kMountNamespace) {
            // set -e stops the script when a mount fails, so the tool never runs without the
            // condition its row is about. set +e then lets the script go on after the tool's
            // expected failure. The status is kept in rc because the ls that follows would
            // overwrite $?.
            std::string script =
                "set -e; " + c.setup + "; set +e; \"$@\"; rc=$?; " +
                (c.watched.empty() ? std::string(":") : "ls -A '" + c.watched + "' > '" + listing + "'") + "; exit $rc";
            // The shell takes the first word after the script as $0. The extra "sh" fills that
            // place, so that "$@" is exactly the tool's command appended below.
            argv = {"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c", script, "sh"};
        } else if (c.needs == Needs::kNobody) {
            argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
        }
        argv.insert(argv.end(), tool.begin(), tool.end());
        // A listing from an earlier row must not be taken for this one's.
        unlink(listing.c_str());
        // TMPDIR points at the folder checked below, so a log capture that was not removed would
        // be found there.
        Outcome r = RunHostProgram(argv, {"TMPDIR=" + tmp});

        EXPECT_EQ(r.status, c.status) << c.kind << "\n" << Describe(r);
        EXPECT_EQ(LineCount(r.err), 1u) << c.kind << "\n" << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.kind << "\n" << r.err;
        Json doc = ParseJson(r);
        EXPECT_EQ(doc["ok"], false) << c.kind << "\n" << r.out;
        EXPECT_EQ(doc["reason"], c.reason) << c.kind << "\n" << r.out;
        ASSERT_TRUE(doc["error"].is_string()) << c.kind << "\n" << r.out;
        EXPECT_NE(doc["error"].get<std::string>().find(c.fragment), std::string::npos) << c.kind;

        EXPECT_EQ(FolderEntries(tmp), std::vector<std::string>{}) << c.kind << ": the log capture is left";
        EXPECT_EQ(FolderEntries(small), std::vector<std::string>{}) << c.kind;
        if (!c.watched.empty()) {
            // ls -A names dot files as well, so a leftover temporary such as .body_347.tmp would
            // show up in the listing.
            EXPECT_EQ(ReadText(listing), "") << c.kind << ": left in " << c.watched;
        }
        if (c.storeUnchanged) {
            EXPECT_TRUE(device_.ProvbankSnapshot() == before) << c.kind << ": the store changed";
        }
    }
    // The refusals above left the first copy as it was.
    Json status = ToolJson({"status", "0"});
    EXPECT_EQ(status["positions"][0]["status"], 0);
    EXPECT_EQ(ToolJson({"header", "0"})["digest"], otp_test::Sha256Hex(bodyA));
}

// SIGINT during a verified write is held until the library call returns: the write completes (the copy is 0
// valid, not damaged), is reported, and the tool exits 130; a second SIGINT ends it at once. The write is held
// between its two body records by the store's own lock on the second record's temporary file, taken here.
TEST_F(OtpctlTest, SignalsDuringAWriteAreHeldUntilTheWriteIsStoredAndASecondEndsItAtOnce) {
    InitDevice();
    // A complete older copy has to be there first. In the two-signal round it leaves an old header
    // and second record beside a new first record, which is what reads as damaged.
    Bytes old = otp_test::CalibrationLikeBody(70000, 4);
    std::string oldCheck = PackFor(0, old, "old.txt");
    ToolOk({"write", "0", "--otp", File("old.txt"), "--check", oldCheck});
    std::string tmp = File("tmp");
    otp_test::MakeDirs(tmp);

    struct Case {
        int signal;
        int signals;  // how many are sent
        const char* name;
    } cases[] = {{SIGINT, 1, "SIGINT"}, {SIGTERM, 1, "SIGTERM"}, {SIGINT, 2, "SIGINT"}};
    // The seeds run 5, 6, 7, while the stored copy starts from 4, so each round writes a body that
    // differs from the previous one. The wait for record 340 relies on that to recognise the new
    // contents.
    int round = 0;
    for (const Case& c : cases) {
        int signals = c.signals;
        Bytes body = otp_test::CalibrationLikeBody(70000, 5 + round++);  // records 340, then 347, then the header
        std::string check = PackFor(0, body, "otp.txt");
        Bytes firstChunk(body.begin(), body.begin() + 65024);
        // The lock is taken before the tool starts, so there is no moment at which the write could
        // pass the second record unhindered.
        std::string lockPath = device_.ProvbankDir() + "/.body_347.tmp";
        // O_CLOEXEC matters here beyond tidiness: a flock lock belongs to the open file, so a
        // descriptor inherited by the tool would keep the lock held after the test closes its own,
        // and the write would not go on.
        int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);

        std::vector<std::string> args =
            otp_test::BuiltProgramCommand({OTPCTL_PATH, "--root", device_.Path(), "--json", "write", "0", "--otp",
                                           File("otp.txt"), "--check", check});
        std::vector<char*> argp = otp_test::ArgvPointers(args);
        std::string tmpEnv = "TMPDIR=" + tmp;
        // The child gets TMPDIR and nothing else, so no log setting from the shell can change
        // where the capture goes.
        std::vector<char*> envp = {tmpEnv.data(), nullptr};
        int outPipe[2];
        ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);

        // The first record is in place: the write waits for the second, inside the library call.
        while (device_.BodyRecord(340) != firstChunk && waitpid(pid, nullptr, WNOHANG) == 0)
            usleep(10000);
        // The loop above ends when record 340 holds the new 65024 bytes, or when the child has
        // ended early. In the normal case the signal therefore arrives with the write begun and
        // its second record still missing.
        kill(pid, c.signal);
        if (signals == 2) {
            // Two signals sent close together may arrive as one; the second is sent until one ends the run.
            int wstatus = 0;
            pid_t ended = 0;
            // WNOHANG makes waitpid return 0 while the child runs, so the signal is repeated every
            // 100 ms until the child has ended and its status is collected.
            while ((ended = waitpid(pid, &wstatus, WNOHANG)) == 0) {
                usleep(100000);
                kill(pid, c.signal);
            }
            ASSERT_EQ(ended, pid);
            // The child must have died by the signal, not exited with a code of its own: the
            // second signal is no longer held back.
            EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.signal) << "status " << wstatus;
            // The lock is released only after the child has died, so the cut-off write had no
            // chance to finish the second record.
            close(lock);
            close(outPipe[0]);
            // Cut short between the records: the copy reads as damaged until it is written again.
            EXPECT_EQ(ToolJson({"status", "0"})["positions"][0]["status"], 3);
        } else {
            close(lock);  // the store's lock is free: the write goes on
            std::string out;
            char chunk[4096];
            for (ssize_t n; (n = read(outPipe[0], chunk, sizeof(chunk))) > 0;)
                out.append(chunk, static_cast<size_t>(n));
            close(outPipe[0]);
            int wstatus = 0;
            ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
            ASSERT_TRUE(WIFEXITED(wstatus)) << "status " << wstatus;
            // Here the tool exits by itself with 128 plus the signal number, 130 for SIGINT and
            // 143 for SIGTERM. RunHostProgram would give the same number for a child killed by the
            // signal, which is why this test calls waitpid itself and checks WIFEXITED first.
            EXPECT_EQ(WEXITSTATUS(wstatus), 128 + c.signal) << c.name;
            Json doc = Json::parse(out, nullptr, false);
            EXPECT_EQ(doc["ok"], true) << out;
            EXPECT_EQ(doc["interrupted"], c.name) << out;
            EXPECT_EQ(doc["digest"], otp_test::Sha256Hex(body)) << out;
            EXPECT_EQ(ToolJson({"status", "0"})["positions"][0]["status"], 0);
        }
        EXPECT_EQ(FolderEntries(tmp), std::vector<std::string>{}) << signals << " signals: the log capture is left";
    }
}

// The keys of every command's document, as the manual page's JSON OUTPUT section lists them; written out here
// again so that a renamed or dropped key fails.
TEST_F(OtpctlTest, EveryCommandsJsonKeysAreTheDocumentedOnes) {
    using Keys = std::vector<std::string>;
    // Both sides of each comparison are sorted, so the order in which the keys are written down or
    // printed does not count. A missing key and an additional one both fail.
    auto keysOf = [](const Json& object) {
        Keys keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    auto sorted = [](Keys keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // write and header share this list because both describe the stored header.
    const Keys header = {"ok",     "position", "name",       "version",  "length",
                         "digest", "fuseId",   "statusByte", "storedBy", "processName"};
    const Keys failure = {"ok", "error", "reason"};

    Json sim = ToolJson({"sim", "init", "--positions", "0,1,2", "--fuse-id", "0=" + kFuseId0, "--fuse-id",
                         "1=" + kFuseId1, "--sensor", "0=c576_M010_main"});
    EXPECT_EQ(keysOf(sim), sorted({"ok", "root", "provbank", "positions"}));
    EXPECT_EQ(keysOf(sim["positions"][0]), sorted({"position", "name", "fuseId", "supported", "sensor"}));

    Bytes body = otp_test::CalibrationLikeBody(3000, 2);
    // Byte 4 is the vendor code for the sensor name given to position 0. With the value 5 the
    // identity command finds all it needs and exits 0, as ToolJson demands.
    body[4] = 5;
    WriteFile("body.bin", body);
    Json pack = ToolJson({"pack", "--position", "0", "--in", File("body.bin"), "-o", File("otp.txt")});
    EXPECT_EQ(keysOf(pack), sorted({"ok", "length", "compressedLength", "level", "fuseId", "checkDigest", "position",
                                    "name", "file"}));
    Json packText = ToolJson({"pack", "--fuse-id", kFuseId0, "--in", File("body.bin")});
    EXPECT_EQ(keysOf(packText),
              sorted({"ok", "length", "compressedLength", "level", "fuseId", "checkDigest", "otpText"}));
    std::string check = pack["checkDigest"];

    EXPECT_EQ(keysOf(ToolJson({"write", "0", "--otp", File("otp.txt"), "--check", check})), sorted(header));
    EXPECT_EQ(keysOf(ToolJson({"header", "0"})), sorted(header));
    EXPECT_EQ(keysOf(ToolJson({"read", "0", "-o", File("back.bin")})),
              sorted({"ok", "position", "name", "length", "file", "digest"}));
    EXPECT_EQ(keysOf(ToolJson({"set-status", "0", "7"})), sorted({"ok", "position", "name", "statusByte"}));
    // Position 3 is unsupported. Its row must have the same keys as the supported one, with null
    // where there is no value, so a script can read both alike.
    Json status = ToolJson({"status", "0", "3"});
    EXPECT_EQ(keysOf(status), sorted({"ok", "positions"}));
    for (const Json& row : status["positions"])
        EXPECT_EQ(keysOf(row), sorted({"position", "name", "supported", "status", "meaning", "length", "storedBy"}));
    const Keys verify = {"ok", "position", "name", "method", "match", "status", "meaning"};
    EXPECT_EQ(keysOf(ToolJson({"verify", "0", "--check", check})), sorted(verify));
    Outcome noMatch = Tool({"verify", "0", "--digest", std::string(64, '0'), "--json"});
    Keys verifyFailed = verify;
    // A failed verify still gives its verdict, so its document has the usual keys plus error and
    // reason. The same holds for identity, while other failures give the three keys of the failure
    // list alone.
    verifyFailed.insert(verifyFailed.end(), {"error", "reason"});
    EXPECT_EQ(keysOf(ParseJson(noMatch)), sorted(verifyFailed));
    const Keys identity = {
        "ok",         "position",   "name",         "sensor",        "vendorCodeIndex", "moduleSnIndex",
        "vendorCode", "vendorName", "extendedName", "rewrittenName", "moduleSn"};
    EXPECT_EQ(keysOf(ToolJson({"identity", "0"})), sorted(identity));
    Keys identityFailed = identity;
    identityFailed.insert(identityFailed.end(), {"error", "reason"});
    EXPECT_EQ(keysOf(ParseJson(Tool({"identity", "1", "--json"}))), sorted(identityFailed));
    Json list = ToolJson({"list"});
    EXPECT_EQ(keysOf(list), sorted({"ok", "positions"}));
    EXPECT_EQ(keysOf(list["positions"][0]), sorted({"position", "name", "sensor"}));
    EXPECT_EQ(keysOf(ToolJson({"event", "0", "M050", "2"})), sorted({"ok", "position", "name", "line", "event"}));
    EXPECT_EQ(keysOf(ToolJson({"erase", "0"})), sorted({"ok", "position", "name", "erased"}));
    EXPECT_EQ(keysOf(ParseJson(RunProgram({OTPCTL_PATH, "--version", "--json"}))),
              sorted({"ok", "otpctl", "boundsChecked"}));
    // The demo sets up a device of its own and refuses --root, so it is run without the Tool
    // helper, with TMPDIR inside this test's folder.
    Json demo = ParseJson(RunProgram({OTPCTL_PATH, "demo", "--json"}, {"TMPDIR=" + device_.Path()}));
    EXPECT_EQ(keysOf(demo), sorted({"ok", "root", "kept", "steps"}));
    EXPECT_EQ(keysOf(demo["steps"][0]), sorted({"step", "title", "expected", "got", "ok"}));
    EXPECT_EQ(keysOf(ParseJson(Tool({"header", "2", "--json"}))), sorted(failure));
    EXPECT_EQ(keysOf(ParseJson(Tool({"frobnicate", "--json"}))), sorted(failure));

    // --compact: the same document on one line.
    Outcome compact = Tool({"status", "0", "--json", "-c"});
    EXPECT_EQ(LineCount(compact.out), 1u) << compact.out;
    EXPECT_EQ(ParseJson(compact), ToolJson({"status", "0"}));
}

// --otp - takes the OTP text from standard input, as -o - writes it to standard output.
TEST_F(OtpctlTest, OtpTextFromStandardInput) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(2000, 8);
    std::string check = PackFor(0, body, "otp.txt");
    std::vector<std::string> tool = otp_test::BuiltProgramCommand(
        {OTPCTL_PATH, "--root", device_.Path(), "--json", "write", "0", "--otp", "-", "--check", check});
    // RunHostProgram cannot redirect standard input, so a shell does it. exec lets the tool
    // replace the shell, whose status is then the tool's. The arguments stand in single quotes, so
    // blanks in a path do no harm, but an argument must not contain a single quote itself.
    std::string line = "exec";
    for (const std::string& arg : tool)
        line += " '" + arg + "'";
    Outcome r = RunHostProgram({"/bin/sh", "-c", line + " < '" + File("otp.txt") + "'"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(ParseJson(r)["digest"], otp_test::Sha256Hex(body));
}

TEST_F(OtpctlTest, VerifyGivesAVerdictForEachWayOfComparing) {
    InitDevice();
    Bytes body = otp_test::CalibrationLikeBody(4000, 6);
    std::string check = PackFor(0, body, "otp.txt");
    ToolOk({"write", "0", "--otp", File("otp.txt"), "--check", check});
    // The other body has the same length as the stored one, so a comparison of lengths could not
    // tell them apart.
    Bytes other = otp_test::CalibrationLikeBody(4000, 8);
    WriteFile("other.txt", otp_test::PackOtp(other, kFuseId0).otpText);
    std::string digest = otp_test::Sha256Hex(body);

    // The level 9 row shows the difference between the two digests. The check digest covers the
    // OTP text, so the same body packed at another level does not match, while the body digest is
    // the same however the body was packed.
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
        // The verdict has to stand at the very start of the output. Merely searching for "MATCH"
        // would also succeed on "NO MATCH".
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
    // Vendor code 5 gives M050, which takes the place of the M010 in the sensor's own name.
    EXPECT_EQ(id["rewrittenName"], "c576_M050_main");
    // The serial is the 30 bytes from 6 up to but not including 36, shown as 60 hex digits.
    EXPECT_EQ(id["moduleSn"], otp_test::HexText(Bytes(body.begin() + 6, body.begin() + 36)));
    Outcome incomplete = Tool({"identity", "1"});  // nothing stored there
    EXPECT_EQ(incomplete.status, 1) << Describe(incomplete);
    EXPECT_EQ(LineCount(incomplete.err), 1u) << incomplete.err;

    Json list = ToolJson({"list"});
    std::vector<int> positions;
    for (const auto& entry : list["positions"])
        positions.push_back(entry["position"]);
    // The order of the list is not part of what is tested, so the positions are sorted before the
    // comparison.
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));

    Json event = ToolJson({"event", "0", "M050", "2"});
    // The hash covers the 40 digits and the 20 NUL bytes after them, 60 bytes in all, without the
    // two-character mark that ends the file.
    std::string fuseField = Upper(kFuseId0) + std::string(20, '\0');
    // The parameters come as an array of key and value pairs. Turning them into a map lets the
    // checks below look them up without relying on their order.
    std::map<std::string, Json> params;
    for (const auto& param : event["event"]["params"])
        params[param["key"]] = param["value"];
    EXPECT_EQ(event["event"]["id"], 918009004);
    EXPECT_EQ(params["MODULECODE"], "M050");
    // The use case 2 from the command line sits above the lower 16 bits, so the expected number is
    // 131072.
    EXPECT_EQ(params["RESULT"], 2 * 65536 + 0);
    EXPECT_EQ(params["FUSEID_HASH"], otp_test::Sha256Hex(fuseField));
    // The printed line plus a newline is the whole log file, so the command must have written
    // exactly one event.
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
    // A single -v brings the library's errors but not its DEBUG lines; those need the second v.
    EXPECT_EQ(verbose.err.find("DEBUG"), std::string::npos) << verbose.err;
    Outcome debug = Tool({"-vv", "status", "0"});
    EXPECT_NE(debug.err.find("DEBUG CAMERA_OEM_OTP: "), std::string::npos) << debug.err;

    Outcome help = RunProgram({OTPCTL_PATH, "write", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--check"), std::string::npos) << help.out;
    // A command's help shows the global options it takes as well.
    for (const char* global : {"--root DIR", "--json", "--compact", "--verbose"})
        EXPECT_NE(help.out.find(global), std::string::npos) << global << "\n" << help.out;
    Outcome top = RunProgram({OTPCTL_PATH, "--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("demo"), std::string::npos) << top.out;
}

TEST_F(OtpctlTest, EveryKindOfBadArgumentIsStatusTwoWithOneLineNamingIt) {
    WriteFile("body.bin", otp_test::CalibrationLikeBody(100, 1));
    WriteFile("bad.txt", std::string("78 9c zz\n"));
    std::string digest(64, 'a');
    std::string missing = File("missing.txt");
    // Some rows break more than one thing, and the expected name shows what is found first.
    // bad.txt is unreadable as hex, yet with a bad --check or --from it is the option that has to
    // be named, so options are judged before the contents of the file.
    struct Case {
        std::vector<std::string> args;
        std::string named;
        // Most rows are plain usage errors; the ones about a missing file or a bad OTP text
        // override this default.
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
        // The hint names the help of the command that was used: "(see otpctl sim init --help)" for
        // sim, and plain "(see otpctl --help)" for an unknown command, which has no help of its
        // own.
        std::string command = c.args[0] == "sim" ? "sim init " : c.args[0] == "frobnicate" ? "" : c.args[0] + " ";
        EXPECT_NE(r.err.find("(see otpctl " + command + "--help)"), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;

        // With --json, before or after the command, the same line and one document on stdout.
        for (bool jsonFirst : {true, false}) {
            std::vector<std::string> args = c.args;
            args.insert(jsonFirst ? args.begin() : args.end(), "--json");
            Outcome j = Tool(args);
            EXPECT_EQ(j.status, 2) << shown << "\n" << Describe(j);
            // stderr has to be identical to the run without --json, so the document comes in
            // addition to the line and does not replace it.
            EXPECT_EQ(j.err, r.err) << shown;
            Json doc = ParseJson(j);
            EXPECT_EQ(doc["ok"], false) << shown << j.out;
            EXPECT_EQ(doc["reason"], c.reason) << shown << j.out;
            ASSERT_TRUE(doc["error"].is_string()) << shown << j.out;
            EXPECT_NE(doc["error"].get<std::string>().find(c.named), std::string::npos) << shown << j.out;
        }
    }
    // A root that does not exist is a bad argument with status 2. A folder that exists but holds
    // no device is a failure with status 1, as the table of failure kinds expects.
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
    // The search starts at the first newline, so the library's version has to be on the second
    // line and cannot be satisfied by the tool's own.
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
    // The order of the rows counts: header, set-status, verify and identity need the copy that the
    // first row writes. The erase row names a position with nothing stored and still has to
    // succeed.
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
    // The rows come back in the order of the arguments, not in the order of the position numbers.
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
    // Record 347 has contents only when a body is longer than the 65024 bytes of one record, so
    // the kept device shows that the demo stored such a body.
    EXPECT_FALSE(otp_test::ReadFileBytes(kept + "/data/vendor/provbank/body_347").empty());

    std::string tmp = File("tmp");
    otp_test::MakeDirs(tmp);
    // Without --keep the demo builds its device below TMPDIR. The test gives it an empty folder of
    // its own, so anything counted afterwards was left by the demo.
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
        // The base class has to run first, because File needs the device folder. The prefix then
        // lies inside that folder, apart from any real installation.
        OtpctlTest::SetUp();
        prefix_ = File("prefix");
        Outcome install = RunHostProgram({OTP_CMAKE_COMMAND, "--install", OTP_BUILD_TREE, "--prefix", prefix_});
        // A fatal failure in SetUp keeps the test body from running, so no test looks at a
        // half-installed tree.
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
    std::string toolRoot = File("tool-root");
    // The root folder is not created beforehand: sim init makes it, whereas other commands refuse
    // a root that does not exist.
    Outcome init = RunProgram({prefix_ + "/bin/otpctl", "--root", toolRoot, "sim", "init"});
    EXPECT_EQ(init.status, 0) << Describe(init);
    Outcome tool = RunProgram({prefix_ + "/bin/otpctl", "--root", toolRoot, "status", "CAMERA_S1", "--json"});
    EXPECT_EQ(tool.status, 0) << Describe(tool);
}

TEST_F(InstalledTreeTest, BuildsAPlainCProgramThroughPkgConfig) {
    std::string pcDir = prefix_ + "/lib/pkgconfig";
    std::string env = "PKG_CONFIG_PATH=" + pcDir;
    // With --static, pkg-config also lists the private libraries that the library itself depends
    // on, which is how -lz and -lcrypto come to be expected here.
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
    // The program was linked without a path to the library recorded by the test, so the loader is
    // told to look in the prefix.
    Outcome run = RunProgram({program, root}, {"LD_LIBRARY_PATH=" + prefix_ + "/lib"});
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out, "demo ok\n");
}

TEST_F(InstalledTreeTest, ManualPageRendersWithoutWarningsAndCarriesTheHelpTexts) {
    std::string page = prefix_ + "/share/man/man1/otpctl.1";
    // MANWIDTH fixes the line width, so the page is laid out alike whatever terminal the test runs
    // in. --warnings sends formatting warnings to stderr, which must be empty.
    Outcome man = Shell("man --warnings -l '" + page + "'", {"MANWIDTH=80"});
    EXPECT_EQ(man.status, 0) << Describe(man);
    EXPECT_EQ(man.err, "") << "warnings from man";
    EXPECT_NE(man.out.find("OTPCTL(1)"), std::string::npos) << man.out;

    // Every command, and a sample of option texts as --help prints them; the page's filling and justification
    // only change the blanks between words.
    std::string text;
    for (char c : man.out) {
        bool blank = c == ' ' || c == '\n';
        // A blank is added only after a non-blank, and line ends count as blanks: "64
        // hex\ndigits" becomes "64 hex digits", and blanks at the very start are dropped. A phrase
        // is then found even where the page breaks it across lines.
        if (!blank || (!text.empty() && text.back() != ' '))
            text += blank ? ' ' : c;
    }
    for (const char* command : {"sim init", "pack", "write", "read", "erase", "set-status", "header", "status",
                                "verify", "identity", "list", "event", "demo"})
        EXPECT_NE(text.find(std::string("otpctl ") + command), std::string::npos) << command;
    for (const char* phrase :
         {"Check digest, 64 hex digits", "zlib level 0 to 9", "Simulated device root", "any letter case"})
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
    // The sections a user and a script look things up in, the reasons a script tells failures apart by, and a
    // dated title line.
    for (const char* section :
         {"\nEXIT STATUS\n", "\nENVIRONMENT\n", "\nFILES\n", "\nJSON OUTPUT\n", "\nSTATUS CODES\n", "\nEXAMPLES\n"})
        EXPECT_NE(man.out.find(section), std::string::npos) << section;
    // These phrases are looked up in the collapsed text, while the section titles above are looked
    // up in the page as laid out, since their pattern needs the newlines around a title that
    // stands alone on its line.
    for (const char* phrase : {"OTP_DEVICE_ROOT", "OTP_LOG_LEVEL", "OTP_LOG_FILE", "TMPDIR", "read-only (1)",
                               "no-space (1)", "permission (1)", "usage (2)", "3 damaged", "only ever added",
                               "/data/vendor/camera/backcamerafuseid", "--otp - --check"})
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
    std::string title = ReadText(page).substr(0, ReadText(page).find('\n'));
    EXPECT_EQ(title.find("\"\""), std::string::npos) << "an empty date: " << title;
    // A backslash in the rendered page would mean that a formatting escape was not understood and
    // was printed as it stands.
    EXPECT_EQ(man.out.find("\\"), std::string::npos) << "an escape shown as text";
    Outcome writeHelp = RunProgram({OTPCTL_PATH, "write", "--help"});
    EXPECT_NE(writeHelp.out.find("Check digest, 64 hex digits"), std::string::npos) << writeHelp.out;
}

}  // namespace
