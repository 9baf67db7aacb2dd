// scripts/setup's package step, run over package lists given through OTP_SETUP_PACKAGES with stand-in apt-get and
// sudo commands first on PATH that only record how they were called: which packages it finds missing, that it
// installs them with apt-get as root and sudo apt-get otherwise, says so in one line, and that it runs and asks
// nothing when nothing is missing. "dpkg" and "bash" are installed on every Debian machine; no package is named
// "otp-absent-*".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kNobody = 65534;

struct ScriptRun {
    int status = -1;
    std::string out;  // stdout and stderr
};

ScriptRun Shell(const std::string& command) {
    ScriptRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        run.out.append(chunk, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "re")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;)
            text.append(chunk, n);
        fclose(f);
    }
    return text;
}

void WriteScript(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
    chmod(path.c_str(), 0755);
}

class SetupScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/otp-setup-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Open to every user: the script is also run as an unprivileged one.
        chmod(dir_.c_str(), 0777);
        calls_ = dir_ + "/calls";
        WriteScript(dir_ + "/apt-get",
                    "#!/bin/sh\necho \"apt-get $*\" >> " + calls_ +
                        "\nif [ -n \"$OTP_FAKE_APT_FAILS\" ]; then echo 'E: no such package'; exit 100; fi\n");
        WriteScript(dir_ + "/sudo", "#!/bin/sh\nprintf 'sudo ' >> " + calls_ + "\nexec \"$@\"\n");
    }
    void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

    // scripts/setup ARGS with PACKAGES as its list, as the current user or as an unprivileged one.
    ScriptRun RunSetup(const std::string& packages, const std::string& args, bool unprivileged = false,
                       const std::string& extraEnv = "") {
        std::string as = unprivileged ? "setpriv --reuid=" + std::to_string(kNobody) +
                                            " --regid=" + std::to_string(kNobody) + " --clear-groups "
                                      : "";
        return Shell(as + "env PATH='" + dir_ + "':\"$PATH\" OTP_SETUP_PACKAGES='" + packages + "' " + extraEnv +
                     " bash '" + OTP_SOURCE_DIR + "/scripts/setup' " + args);
    }
    std::string Calls() const { return ReadText(calls_); }

    // The ways of running the script this test can take: as this user, and as an unprivileged one when this
    // user is root and that one can read the script.
    std::vector<bool> Users() {
        std::vector<bool> users = {false};
        if (getuid() == 0 && RunSetup("dpkg", "--dry-run packages", true).status == 0)
            users.push_back(true);
        return users;
    }
    bool Root(bool unprivileged) const { return getuid() == 0 && !unprivileged; }

    std::string dir_;
    std::string calls_;
};

TEST_F(SetupScriptTest, NothingMissingRunsAndAsksNothing) {
    for (bool unprivileged : Users()) {
        ScriptRun run = RunSetup("dpkg bash", "packages", unprivileged);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "") << unprivileged;
        EXPECT_EQ(Calls(), "") << unprivileged;
    }
}

TEST_F(SetupScriptTest, MissingPackagesAreNamedInOneLineAndInstalledWithAptGet) {
    for (bool unprivileged : Users()) {
        unlink(calls_.c_str());
        ScriptRun run = RunSetup("dpkg otp-absent-a bash otp-absent-b", "packages", unprivileged);
        std::string sudo = Root(unprivileged) ? "" : "sudo ";
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "setup: installing otp-absent-a otp-absent-b" +
                               std::string(Root(unprivileged) ? "" : " (with sudo)") + "\n");
        EXPECT_EQ(Calls(), sudo + "apt-get update -q\n" + sudo +
                               "apt-get install -y -q --no-install-recommends otp-absent-a otp-absent-b\n");
    }
}

TEST_F(SetupScriptTest, DryRunSaysWhatItWouldRunAndRunsNothing) {
    ScriptRun run = RunSetup("otp-absent-a otp-absent-b:otpnoarch", "--dry-run packages");
    std::string sudo = Root(false) ? "" : "sudo ";
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "setup: would install otp-absent-a otp-absent-b:otpnoarch" +
                           std::string(Root(false) ? "" : " (with sudo)") + "\nsetup: would run: " + sudo +
                           "dpkg --add-architecture otpnoarch\nsetup: would run: " + sudo +
                           "apt-get update\nsetup: would run: " + sudo +
                           "apt-get install -y --no-install-recommends otp-absent-a otp-absent-b:otpnoarch\n");
    EXPECT_EQ(Calls(), "");

    ScriptRun demo = RunSetup("dpkg", "--dry-run --preset otp-no-such-preset -j 3 demo");
    EXPECT_EQ(demo.status, 0) << demo.out;
    EXPECT_EQ(demo.out,
              "setup: would run: cmake --preset otp-no-such-preset\n"
              "setup: would run: cmake --build --preset otp-no-such-preset -j 3\n"
              "setup: would run: build/otp-no-such-preset/bin/otpctl demo\n");
}

TEST_F(SetupScriptTest, FailuresEndWithStatusTwoAndSayWhy) {
    ScriptRun failed = RunSetup("otp-absent-a", "packages", false, "OTP_FAKE_APT_FAILS=1");
    EXPECT_EQ(failed.status, 2) << failed.out;
    EXPECT_NE(failed.out.find("E: no such package"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("setup: installing otp-absent-a failed"), std::string::npos) << failed.out;

    struct Case {
        std::string args;
        std::string said;
    } cases[] = {
        {"--with otp-no-such-group packages", "unknown package group \"otp-no-such-group\""},
        {"-j 0 build", "-j \"0\": not a positive number"},
        {"--frobnicate", "unknown argument \"--frobnicate\""},
    };
    for (const Case& c : cases) {
        ScriptRun run = RunSetup("dpkg", c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.args << "\n" << run.out;
    }
}

}  // namespace
