// The device build as it is installed: the library, its headers and CMake package and nothing of the host's
// stand-ins; a library that needs the phone's provbank and log libraries by name, carries no run path, resolves
// the fixed device paths, logs through the platform log and exports exactly the listed symbols.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/elf_file.h"

namespace {

const std::string kPrefix = OTP_DEVICE_PREFIX;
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

TEST(DeviceBuild, ExportsExactlyTheListedSymbols) {
    std::set<std::string> expected = otp_test::ListedExports(std::string(OTP_SOURCE_DIR) + "/src/exports");
    std::set<std::string> actual = otp_test::DynamicExports(kLibrary);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << kLibrary;
    EXPECT_EQ(actual, expected);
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
