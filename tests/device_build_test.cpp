// The device build as it is installed: the library, its headers and CMake package and nothing of the host's
// stand-ins; a hardened library that needs the runtimes and the phone's provbank and log libraries by name and
// nothing else, carries no run path and no test control, resolves the fixed device paths, logs through the
// platform log and exports exactly the listed symbols.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/elf_file.h"

namespace {

const std::string kPrefix = OTP_DEVICE_PREFIX;
const std::string kTree = OTP_DEVICE_TREE;
const std::string kLibrary = kPrefix + "/lib/libcamera_oem_otp.so";

// Every regular file below `dir`, as paths relative to `base`.
void ListFiles(const std::string& base, const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir((base + "/" + dir).c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string relative = dir.empty() ? name : dir + "/" + name;
        struct stat st;
        if (lstat((base + "/" + relative).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ListFiles(base, relative, out);
        else
            out.push_back(relative);
    }
    closedir(d);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(DeviceBuild, InstallsTheLibraryHeadersAndPackageButNoStandIn) {
    std::vector<std::string> files;
    ListFiles(kPrefix, "", files);
    for (const char* wanted : {"lib/libcamera_oem_otp.so", "include/camera_oem_interface.h", "include/bounds_checked.h",
                               "lib/cmake/camera_oem_otp/camera_oem_otpConfig.cmake",
                               "lib/cmake/camera_oem_otp/camera_oem_otpConfigVersion.cmake",
                               "lib/cmake/camera_oem_otp/camera_oem_otpTargets.cmake"})
        EXPECT_TRUE(Contains(files, wanted)) << "not installed: " << wanted;
    for (const std::string& file : files) {
        bool sharedObject = file.find(".so") != std::string::npos;
        EXPECT_TRUE(!sharedObject || file == "lib/libcamera_oem_otp.so") << "installed beside the library: " << file;
    }
}

TEST(DeviceBuild, NeedsThePhonesLibrariesByNameAndCarriesNoRunPath) {
    std::vector<std::string> needed = otp_test::DynamicEntries(kLibrary, "NEEDED");
    EXPECT_TRUE(Contains(needed, "libprovbank_shared.so"));
    EXPECT_TRUE(Contains(needed, "libhilog.so"));
    EXPECT_EQ(otp_test::DynamicEntries(kLibrary, "RUNPATH"), std::vector<std::string>{});
    EXPECT_EQ(otp_test::DynamicEntries(kLibrary, "RPATH"), std::vector<std::string>{});
    EXPECT_EQ(otp_test::CommandOutput("readelf -dW '" + kLibrary + "'").find(OTP_DEVICE_TREE), std::string::npos);
    std::vector<std::string> soname = otp_test::DynamicEntries(kLibrary, "SONAME");
    EXPECT_EQ(soname, std::vector<std::string>{"libcamera_oem_otp.so"});
}

// The C and C++ runtimes (glibc or musl, libstdc++ or libc++), zlib, libcrypto and the phone's two libraries.
TEST(DeviceBuild, NeedsNothingButTheRuntimesZlibLibcryptoAndThePhonesLibraries) {
    const std::regex allowed(
        "(libc|libm|libdl|libpthread|libstdc\\+\\+|libc\\+\\+|libc\\+\\+abi|libgcc_s|libunwind)\\.so(\\.[0-9]+)*|"
        "ld-linux-[a-z0-9_-]+\\.so\\.[0-9]+|ld-musl-[a-z0-9_]+\\.so\\.1|libz\\.so\\.1|libcrypto\\.so\\.3|"
        "libprovbank_shared\\.so|libhilog\\.so");
    std::vector<std::string> needed = otp_test::DynamicEntries(kLibrary, "NEEDED");
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed)
        EXPECT_TRUE(std::regex_match(library, allowed)) << "needs " << library;
}

TEST(DeviceBuild, IsHardened) {
    std::set<std::string> imports = otp_test::DynamicImports(kLibrary);
    EXPECT_TRUE(imports.count("__stack_chk_fail")) << "no stack protector";
    // _FORTIFY_SOURCE turns the C-library calls whose buffer size the compiler knows into their checked forms,
    // where the C library has them (musl has none).
    const bool fortified = std::any_of(imports.begin(), imports.end(), [](const std::string& name) {
        return std::regex_match(name, std::regex("__.*_chk")) && name != "__stack_chk_fail" &&
               name != "__stack_chk_guard";
    });
    EXPECT_EQ(fortified, OTP_DEVICE_FORTIFIED_RUNTIME != 0) << "fortified C-library calls";
    std::vector<std::string> flags = otp_test::DynamicFlags(kLibrary, "FLAGS");
    EXPECT_TRUE(std::any_of(flags.begin(), flags.end(), [](const std::string& f) {
        return f.find("BIND_NOW") != std::string::npos;
    })) << "relocations are not bound at load";
    EXPECT_TRUE(otp_test::HasProgramHeader(kLibrary, "GNU_RELRO"));
    EXPECT_NE(otp_test::BuildIdWord(kLibrary), 0u);
}

// Every object of the library is built with branch protection (return addresses signed, indirect branches landing
// on marked instructions), and so the library carries the property note unless the toolchain's start-up objects,
// which are linked into every shared library, lack it: the linker keeps the note only when every input has it.
// Forcing it past them would mark their unmarked entry points (the loader's call of _init) as landing pads.
TEST(DeviceBuild, IsBuiltWithBranchProtection) {
    if (otp_test::CommandOutput("readelf -h '" + kLibrary + "'").find("AArch64") == std::string::npos)
        GTEST_SKIP() << "not an AArch64 build";
    std::istringstream objects(otp_test::CommandOutput("find '" + kTree + "/src' '" + kTree +
                                                       "/bounds_checked' -name '*.o' -path '*CMakeFiles*'"));
    int checked = 0;
    for (std::string object; std::getline(objects, object); ++checked)
        EXPECT_EQ(otp_test::Aarch64Features(object), "BTI, PAC") << object;
    EXPECT_GT(checked, 20);

    std::ifstream list(kTree + "/startup_files.txt");
    bool startupMarked = true;
    int startupFiles = 0;
    for (std::string file; std::getline(list, file); ++startupFiles)
        startupMarked = startupMarked && otp_test::Aarch64Features(file) == "BTI, PAC";
    ASSERT_GT(startupFiles, 0) << "no start-up objects listed";
    EXPECT_EQ(otp_test::Aarch64Features(kLibrary), startupMarked ? "BTI, PAC" : "");
}

// The test controls of the host build (allocation faults, the log capture, the stand-ins' switches) are not
// compiled in.
TEST(DeviceBuild, CarriesNoTestControl) {
    std::string symbols = otp_test::CommandOutput("nm -C '" + kLibrary + "'");
    ASSERT_NE(symbols.find("GetInfoTblByName"), std::string::npos) << "no symbol table to look at";
    for (const char* control : {"FailAllocationAt", "AllocationCount", "ResetAllocationFaults", "SetLogCapture",
                                "provbank_fail", "hilog_record"})
        EXPECT_EQ(symbols.find(control), std::string::npos) << control;
}

TEST(DeviceBuild, ExportsExactlyTheListedSymbols) {
    std::set<std::string> expected = otp_test::ListedExports(std::string(OTP_SOURCE_DIR) + "/src/exports");
    std::set<std::string> actual = otp_test::DynamicExports(kLibrary);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << kLibrary;
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 111u);
}

TEST(DeviceBuild, LogsThroughThePlatformLogWithFormatSectionAndBuildId) {
    EXPECT_TRUE(otp_test::DynamicImports(kLibrary).count("HiLogPrintDictNew"));
    EXPECT_NE(otp_test::SectionFileOffset(kLibrary, "otp_log_formats"), 0u);
    EXPECT_NE(otp_test::BuildIdWord(kLibrary), 0u);
}

// The device build looks nowhere but at the fixed paths; the host build, which reads the simulated root from the
// environment, shows that the name would be there otherwise.
TEST(DeviceBuild, ResolvesTheFixedDevicePathsOnly) {
    struct Case {
        std::string library;
        bool readsDeviceRoot;
    };
    for (const Case& c : {Case{kLibrary, false}, Case{OTP_CAMERA_LIB, true}}) {
        std::string image = otp_test::FileContent(c.library);
        ASSERT_FALSE(image.empty()) << c.library;
        EXPECT_EQ(image.find("OTP_DEVICE_ROOT") != std::string::npos, c.readsDeviceRoot) << c.library;
        EXPECT_NE(image.find("/data/vendor/camera/backcamerafuseid"), std::string::npos) << c.library;
    }
}

}  // namespace
