// The exported functions built on std::string and std::vector, with every operator new they make throwing
// std::bad_alloc in turn: each must return its failure result and leave the caller's output as it was; no exception
// may leave the library, nor any descriptor stay open. The replaced operator new counts and fails calls of the test's
// own thread only, and only while a walk is armed.
#include <dirent.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "support/planted_copy.h"
#include "support/replaced_new.h"

namespace {

thread_local bool t_counting = false;
thread_local unsigned long t_calls = 0;
thread_local unsigned long t_failAt = 0;  // 0: none

}  // namespace

void* TestAllocate(std::size_t size) {
    if (t_counting && ++t_calls == t_failAt)
        throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

namespace {

// The result, then what the caller's output holds afterwards. An array, so that building it allocates nothing
// inside the walk.
using Outcome = std::array<long long, 2>;

struct StdCase {
    const char* name;
    std::function<Outcome()> run;
    Outcome success;
    Outcome failure;
};

void PrintTo(const StdCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs `run` with the n-th operator new of this thread throwing (0: none); `calls` gets the count made.
Outcome RunFailingAt(const StdCase& c, unsigned long failAt, unsigned long* calls) {
    t_calls = 0;
    t_failAt = failAt;
    t_counting = true;
    Outcome outcome;
    try {
        outcome = c.run();
    } catch (...) {
        t_counting = false;
        ADD_FAILURE() << "an exception left " << c.name;
        return {-100, -100};
    }
    t_counting = false;
    *calls = t_calls;
    return outcome;
}

long long TextIs(const char* text, const char* expected) {
    return std::strcmp(text, expected) == 0 ? 1 : 0;
}

std::vector<StdCase> Cases() {
    return {
        {"HandleVendorName",
         [] {
             std::string out = "untouched";
             int result = HandleVendorName("abc_M010_xyz", out, 11);
             return Outcome{result, TextIs(out.c_str(), result == 0 ? "abc_M0b0_xyz" : "untouched")};
         },
         {0, 1},
         {-1, 1}},
        {"UpdateVendorNameByPosition",
         [] {
             char out[32] = "untouched";
             int result = UpdateVendorNameByPosition(0, "abc_M010_xyz", out, sizeof(out));
             return Outcome{result, TextIs(out, result == 0 ? "abc_M030_xyz" : "untouched")};
         },
         {0, 1},
         {-1, 1}},
        {"UpdateVendorNameFromProvbank",
         [] {
             char name[32] = "abc_M010_xyz";
             int result = UpdateVendorNameFromProvbank("CAMERA_M", name, sizeof(name));
             return Outcome{result, TextIs(name, result == 0 ? "abc_M030_xyz" : "abc_M010_xyz")};
         },
         {0, 1},
         {-1, 1}},
        {"GetVendorCodeIdx",
         [] {
             return Outcome{GetVendorCodeIdx(0), 0};
         },
         {5, 0},
         {-1, 0}},
        {"GetModuleSnIdx",
         [] {
             return Outcome{GetModuleSnIdx(0), 0};
         },
         {7, 0},
         {-1, 0}},
        {"GetModuleSnFromProvbank",
         [] {
             char sn[61] = "untouched";
             int result = GetModuleSnFromProvbank("CAMERA_M", sn, 60);
             return Outcome{result, result == 0 ? 1 : TextIs(sn, "untouched")};
         },
         {0, 1},
         {-1, 1}},
        {"GetCameraPositionIdList",
         [] {
             std::vector<int> ids;
             int result = GetCameraPositionIdList(ids);
             return Outcome{result, result == 0 ? static_cast<long long>(ids.size()) : 1};
         },
         {0, 1},
         {-1, 1}},
        {"GetCameraInfoList",
         [] {
             int positions[7] = {};
             char names[7][20] = {};
             char* namePointers[7];
             for (int i = 0; i < 7; ++i)
                 namePointers[i] = names[i];
             int count = -7;
             int result = GetCameraInfoList(positions, namePointers, &count);
             return Outcome{result, count};
         },
         {0, 1},
         {-1, -7}},
    };
}

// Descriptors open in this process; a failure path that loses one shows up as a higher count.
size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

class StdAllocationFailure : public otp_test::DeviceTest, public ::testing::WithParamInterface<StdCase> {};

TEST_P(StdAllocationFailure, EachOperatorNewThrowingInTurnIsCaughtAtTheBoundary) {
    const StdCase& c = GetParam();
    otp_test::PlantValidCopy(device_, 0);
    ASSERT_FALSE(HasFatalFailure());
    // A sensor name too long for a string's inline buffer, so that reading it allocates.
    device_.WriteCameraFile("vexa_sensor0", "imx766_wide_module_rev2\n");
    unsigned long calls = 0;
    ASSERT_EQ(c.success, RunFailingAt(c, 0, &calls));
    ASSERT_GT(calls, 0u) << "the walk would test nothing";
    for (unsigned long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("operator new " + std::to_string(n) + " of " + std::to_string(calls) + " throws");
        unsigned long made = 0;
        const size_t descriptors = OpenDescriptors();
        EXPECT_EQ(c.failure, RunFailingAt(c, n, &made));
        EXPECT_GE(made, n);
        EXPECT_EQ(descriptors, OpenDescriptors()) << "a descriptor was left open";
    }
}

std::string CaseName(const ::testing::TestParamInfo<StdCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(StdContainers, StdAllocationFailure, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
