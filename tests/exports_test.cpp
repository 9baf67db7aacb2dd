// The camera library exports exactly the symbols listed in src/exports/*.syms: nothing missing (a wrong
// parameter type shows as a missing typed symbol) and nothing extra (no helper, no template instantiation).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/elf_file.h"

namespace {

using otp_test::DynamicExports;

TEST(Exports, CameraLibraryExportsExactlyTheListedSymbols) {
    std::set<std::string> expected = otp_test::ListedExports(std::string(OTP_SOURCE_DIR) + "/src/exports");
    std::set<std::string> actual = DynamicExports(OTP_CAMERA_LIB);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << OTP_CAMERA_LIB;
    for (const auto& name : expected) {
        EXPECT_TRUE(actual.count(name)) << "missing export: " << name;
    }
    for (const auto& name : actual) {
        EXPECT_TRUE(expected.count(name)) << "unexpected export: " << name;
    }
}

TEST(Exports, FaultInjectionStaysInTheStandIn) {
    std::set<std::string> camera = DynamicExports(OTP_CAMERA_LIB);
    std::set<std::string> provbank = DynamicExports(OTP_PROVBANK_LIB);
    EXPECT_TRUE(provbank.count("provbank_fail_next"));
    EXPECT_FALSE(camera.count("provbank_fail_next"));
    EXPECT_FALSE(camera.count("provbank_clear_faults"));
}

}  // namespace
