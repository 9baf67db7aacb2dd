// Every heap work buffer of each OTP operation failing in turn: the operation's failure result, no message of the
// allocation's own (only the enclosing steps' failure lines), nothing stored, and nothing leaked (the asan preset's
// LeakSanitizer and the valgrind run watch the last).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "common/heap_buffer.h"
#include "support/planted_copy.h"

namespace {

using otp_test::Bytes;
using otp_test::DeviceRoot;
using Lines = std::vector<std::string>;
using otp_test::ByteResult;
using otp_test::NewPacked;
using otp_test::Outcome;
using otp_test::StoredHeader;
using otp_test::StoredPacked;
using otp_test::UpperFuseId;

// What one failing allocation must lead to: the operation's outputs and the exact log lines, where
// an empty list means that it stays silent.
struct Expect {
    Outcome outcome;
    Lines lines;
};

// The size of `allocations` is itself an expectation: the run without a fault must make exactly
// that many, or entry n would describe some other buffer than the n-th.
struct AllocationCase {
    const char* name;
    std::function<Outcome()> run;
    Outcome success;
    std::vector<Expect> allocations;  // one per AllocateBuffer call, in the order the operation makes them
};

// gtest finds this by argument-dependent lookup and prints the name in reports; without it the
// parameter would be dumped as raw bytes.
void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.name;
}

// Repeats one outcome with no log lines: Silent(5, {-1}) says that each of five allocations,
// failing alone, gives -1 without a message.
std::vector<Expect> Silent(size_t count, const Outcome& failed) {
    return std::vector<Expect>(count, {failed, {}});
}

std::vector<AllocationCase> Cases() {
    const Lines kCheckOnlyFailed = {"6 CheckOemOtpInfo, CheckOemOtpOnly failed"};
    const Lines kRewriteFailed = {"6 HandleKeySeg, snprintf_s failed", "6 HandleVendorName, HandleKeySeg failed"};
    return {
        // Verified writes: check digest (decode, hex text, digested text), body, then the decompression's work
        // buffer; all before anything is stored.
        {"WriteOemOtpInfoFromDiag",
         [] { return Outcome{WriteOemOtpInfoFromDiag(0, NewPacked().otpText.c_str(), NewPacked().checkHash.c_str())}; },
         {0},
         Silent(5, {-1})},
        {"WriteOemOtpInfoFromHidl",
         [] { return Outcome{WriteOemOtpInfoFromHidl(0, NewPacked().otpText.c_str(), NewPacked().checkHash.c_str())}; },
         {0},
         Silent(5, {-1})},
        {"UncompressOtp",
         [] {
             static unsigned char out[262144];
             unsigned long outLength = sizeof(out);
             int result = UncompressOtp(NewPacked().otpText.c_str(), NewPacked().otpText.size(), out, &outLength);
             return Outcome{result, result == 0 ? static_cast<long long>(outLength) : -1};
         },
         {0, static_cast<long long>(otp_test::NewBody().size())},
         Silent(1, {-1, -1})},
        {"VerifyOtp",
         [] {
             return Outcome{VerifyOtp(NewPacked().otpText.c_str(), NewPacked().otpText.size(), UpperFuseId().c_str(),
                                      NewPacked().checkHash.c_str())};
         },
         {0},
         Silent(3, {-1})},
        {"CheckConcatString",
         [] {
             Bytes compressed = NewPacked().compressed;
             return Outcome{CheckConcatString(UpperFuseId().c_str(), compressed.data(), compressed.size(),
                                              NewPacked().checkHash.c_str())};
         },
         {0},
         Silent(2, {-1})},
        // Integrity checks: the body buffer of the digest check.
        {"CheckOemOtpOnly", [] { return Outcome{CheckOemOtpOnly("CAMERA_M", StoredHeader())}; }, {0}, Silent(1, {-1})},
        {"CheckOemOtpInfo", [] { return Outcome{CheckOemOtpInfo(0)}; }, {0}, {{{-1}, kCheckOnlyFailed}}},
        {"CheckOemOtpInfoByName",
         [] { return Outcome{CheckOemOtpInfoByName("CAMERA_M")}; },
         {0},
         {{{-1}, kCheckOnlyFailed}}},
        {"CheckOemOtpInfoByHash",
         [] { return Outcome{CheckOemOtpInfoByHash(0, otp_test::Sha256Hex(otp_test::CopyBody(0)).c_str())}; },
         {0},
         {{{-1}, {"6 CheckOemOtpInfo, CheckOemOtpOnly failed", "6 CheckOemOtpInfoByHash, CheckOemOtpInfo failed"}}}},
        // Status queries: the query's own body buffer (the query cannot be made: -1), then the digest check's (the
        // copy cannot be compared with its digest: 3).
        {"GetCameraOemOtpStatus",
         [] { return Outcome{GetCameraOemOtpStatus("CAMERA_M")}; },
         {0},
         {{{-1}, {}}, {{3}, {}}}},
        {"GetOemOtpStatus",
         [] {
             int valid = -7;
             int result = GetOemOtpStatus("CAMERA_M", &valid);
             return Outcome{result, valid};
         },
         {0, 1},
         {{{0, 0}, kCheckOnlyFailed}}},
        {"GetOemOtpStatusByPosition",
         [] {
             int support = -7;
             int status = -7;
             int result = GetOemOtpStatusByPosition(0, &support, &status);
             return Outcome{result, support, status};
         },
         {0, 1, 0},
         {{{0, 1, -1}, {}}, {{0, 1, 3}, {}}}},
        // Content comparison: the full check's body buffer, then the comparison's own.
        {"CheckOemOtpInfoWithHash",
         [] { return Outcome{CheckOemOtpInfoWithHash("CAMERA_M", StoredPacked().checkHash.c_str())}; },
         {0},
         [&kCheckOnlyFailed] {
             std::vector<Expect> calls = {
                 {{-1}, {kCheckOnlyFailed[0], "6 CheckOemOtpInfoWithHash, CheckOemOtpInfo failed"}}};
             std::vector<Expect> rest = Silent(4, {-1});  // body, compression, hex text, digested text
             calls.insert(calls.end(), rest.begin(), rest.end());
             return calls;
         }()},
        {"CheckCompressData",
         [] { return Outcome{CheckCompressData(0, UpperFuseId().c_str(), StoredPacked().checkHash.c_str())}; },
         {0},
         Silent(4, {-1})},
        {"CompareOemOtpContent",
         [] {
             const std::string& text = StoredPacked().otpText;
             return Outcome{CompareOemOtpContent(0, text.c_str(), text.size())};
         },
         {0},
         [&kCheckOnlyFailed] {
             std::vector<Expect> calls = {
                 {{-1}, {kCheckOnlyFailed[0], "6 CompareOemOtpContent, CheckOemOtpInfo failed"}}};
             std::vector<Expect> rest = Silent(3, {-1});  // body, output, the decompression's work buffer
             calls.insert(calls.end(), rest.begin(), rest.end());
             return calls;
         }()},
        // The use-case event: {events sent, RESULT}. A status query that cannot be made sends nothing.
        {"RecordOtpUsecase",
         [] {
             RecordOtpUsecase(0, "M030", 2);
             return otp_test::SentEvents();
         },
         {1, 2 * 65536 + 0},
         {{{0, -1}, {}}, {{1, 2 * 65536 + 3}, {}}}},
        // Module identity: the vendor code's body buffer; the module serial reads into the stack.
        {"GetVendorCode", [] { return Outcome{GetVendorCode(0, 5)}; }, {otp_test::kStoredVendorCode}, Silent(1, {-1})},
        {"GetExtendName",
         [] {
             char out[30];
             std::memset(out, '#', sizeof(out));
             return ByteResult(GetExtendName(0, 5, "imx766_wide", out), out);
         },
         {0, 'i'},
         {{{-1, '#'}, {"3 GetExtendName, vendorCode is -1"}}}},
        {"UpdateVendorNameByPosition",
         [] {
             char out[32];
             std::memset(out, '#', sizeof(out));
             return ByteResult(UpdateVendorNameByPosition(0, "abc_M010_xyz", out, sizeof(out)), out + 6);
         },
         {0, '3'},
         {{{-1, '#'}, kRewriteFailed}}},
        {"UpdateVendorNameFromProvbank",
         [] {
             char name[32] = "abc_M010_xyz";
             return ByteResult(UpdateVendorNameFromProvbank("CAMERA_M", name, sizeof(name)), name + 6);
         },
         {0, '3'},
         {{{-1, '1'}, kRewriteFailed}}},
        {"GetModuleSnFromProvbank",
         [] {
             char sn[64];
             std::memset(sn, '#', sizeof(sn));
             return ByteResult(GetModuleSnFromProvbank("CAMERA_M", sn, 60), sn);
         },
         {0, otp_test::HexText(Bytes(1, otp_test::CopyBody(0)[7]))[0]},
         {}},
    };
}

// The defaults are pessimistic: a run that stops early has no outcome and does not count as having
// left the store unchanged.
struct AllocationRun {
    Outcome outcome;
    Lines lines;
    std::string dump;
    unsigned long allocations = 0;
    bool storeUnchanged = false;
};

// Runs the case on a fresh device with its n-th allocation failing (0: none).
AllocationRun RunFailingAt(const AllocationCase& c, unsigned long failAt) {
    DeviceRoot device;
    AllocationRun r;
    otp_test::PlantValidCopy(device, 0);
    // A fatal assertion inside a helper only returns from that helper, so the failure has to be
    // asked for here before going on.
    if (::testing::Test::HasFatalFailure())
        return r;
    // Taken after planting, so that a difference can only come from the operation.
    const auto before = device.ProvbankSnapshot();
    otp_test::LogCapture log;
    // Armed last, so that neither the planting nor the snapshot can run into the fault.
    otp::FailAllocationAt(failAt);
    r.outcome = c.run();
    // Read before the reset on the next line, and the reset comes before the second snapshot so
    // that no fault is active while it is taken.
    r.allocations = otp::AllocationCount();
    otp::ResetAllocationFaults();
    r.lines = log.Lines();
    r.dump = log.Dump();
    r.storeUnchanged = device.ProvbankSnapshot() == before;
    return r;
}

class AllocationFailure : public ::testing::TestWithParam<AllocationCase> {
protected:
    // RunFailingAt resets by itself; this covers a run that an exception ends between arming and
    // resetting, which would otherwise pass the fault on to the next test.
    void TearDown() override { otp::ResetAllocationFaults(); }
};

// The fault-free run comes first and must match, since it proves that the operation works on this
// device and that the list of expectations lines up with the real allocations. Its storeUnchanged
// is not checked, because the write cases do change the store when they succeed.
TEST_P(AllocationFailure, EachAllocationFailingInTurn) {
    const AllocationCase& c = GetParam();
    const AllocationRun clean = RunFailingAt(c, 0);
    ASSERT_EQ(c.success, clean.outcome) << clean.dump;
    ASSERT_EQ(c.allocations.size(), clean.allocations) << "allocations made without a fault";

    // Counts from 1 because 0 means no fault; hence the n - 1 in the index.
    for (size_t n = 1; n <= c.allocations.size(); ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const Expect& e = c.allocations[n - 1];
        const AllocationRun r = RunFailingAt(c, n);
        // Proves that the fault was reached. More than n is allowed, as an operation may carry on
        // after a failed allocation.
        EXPECT_GE(r.allocations, n);
        EXPECT_EQ(e.outcome, r.outcome) << r.dump;
        otp_test::ExpectLog(r.lines, e.lines, r.dump);
        // Holds for the write operations too: a failed write must leave the planted copy as it
        // was.
        EXPECT_TRUE(r.storeUnchanged);
    }
}

// gtest builds the test's name from this, so case names must be unique and consist of letters,
// digits and underscores. UncompressOtp runs as
// OtpOperations/AllocationFailure.EachAllocationFailingInTurn/UncompressOtp.
std::string CaseName(const ::testing::TestParamInfo<AllocationCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OtpOperations, AllocationFailure, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
