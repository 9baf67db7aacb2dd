// Support flag and status queries: the flag bytes of the fuse-id file, and the status of a stored copy as the
// three status queries report it, for supported and unsupported positions.
#include <gtest/gtest.h>

#include <string>

#include "camera_oem_interface.h"
#include "common/heap_buffer.h"
#include "device_layout.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

using otp::LogLevel;
using otp_test::Bytes;

using otp_layout::kPositionNames;

// Fixture for the flag tests. Its log capture lives as long as one test, so a test that loops over
// several files has to clear it between them.
class SupportFlagTest : public otp_test::DeviceTest {
protected:
    otp_test::LogCapture log_;
};

TEST_F(SupportFlagTest, OnlyUpperCaseYInBytes60And61MeansSupported) {
    struct Case {
        const char* label;
        std::string text;
        std::string flag;  // empty: the text is the whole file
        int expected;
        // Tells apart files that all yield 0: the 61-byte file must show "_" and the 60-byte file
        // nothing, so a short file is seen to give just the flag bytes it has.
        const char* debugFlag;  // the flag text the DEBUG message shows
    };
    const std::string fuseId = otp_test::MakeFuseIdText(1);
    const Case cases[] = {
        {"_Y", fuseId, "_Y", 1, "_Y"},
        {"_Y and a line end", fuseId, "_Y\n", 1, "_Y"},
        {"_y", fuseId, "_y", 0, "_y"},
        {"_N", fuseId, "_N", 0, "_N"},
        {"Y_", fuseId, "Y_", 0, "Y_"},
        {"61-byte file", std::string(60, 'A') + "_", "", 0, "_"},
        {"60-byte file", std::string(60, 'A'), "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first two cases expect the same message, "_Y". Without this, the second would pass
        // on the message left by the first.
        log_.Clear();
        device_.WriteFuseIdFile(3, c.text, c.flag);
        EXPECT_EQ(IsCameraOemOtpSupport("CAMERA_S1"), c.expected);
        EXPECT_TRUE(log_.Has(LogLevel::kDebug, std::string("IsCameraOemOtpSupport, oemOtpSupport:") + c.debugFlag))
            << log_.Dump();
        // CAMERA_S1 names position 3, so the lookup by name and the one by position must agree on
        // the same file.
        EXPECT_EQ(IsOemOtpSupport(3), c.expected);
    }
}

TEST_F(SupportFlagTest, AMissingFileOrAnUnknownPositionIsNotSupported) {
    // This has to run before the file for position 0 is written below, since CAMERA_M is that
    // position.
    EXPECT_EQ(IsCameraOemOtpSupport("CAMERA_M"), 0);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "IsCameraOemOtpSupport, GetCameraInfo failed")) << log_.Dump();
    EXPECT_FALSE(log_.Contains("oemOtpSupport:"));

    // With a supported file in place, the zeros that follow come from the bad name or position and
    // not from an absent file. The last check shows that this file does give 1.
    device_.WriteFuseIdFile(0, otp_test::MakeFuseIdText(1));
    EXPECT_EQ(IsCameraOemOtpSupport("CAMERA_X"), 0);
    EXPECT_EQ(IsCameraOemOtpSupport(""), 0);
    EXPECT_EQ(IsCameraOemOtpSupport(nullptr), 0);
    EXPECT_EQ(IsOemOtpSupport(7), 0);
    EXPECT_EQ(IsOemOtpSupport(0), 1);
}

// The state a position's stored copy is put in, with the status code it must report.
enum class Copy { kValid, kDamagedBody, kOtherSensor, kDamagedAndForeign, kNoCopy, kBodyMissing, kHeaderUnreadable };

// One row of the matrix: the state to build and the code expected for it. The label becomes part
// of the test name, so it may hold only letters, digits and underscores.
struct MatrixCase {
    Copy copy;
    int status;
    const char* label;
};

// The codes callers compare with are those of the contract.
static_assert(OTP_STATUS_VALID == 0 && OTP_STATUS_UNREADABLE == 1 && OTP_STATUS_OTHER_SENSOR == 2 &&
                  OTP_STATUS_DAMAGED == 3,
              "status codes");

const MatrixCase kMatrix[] = {
    {Copy::kValid, OTP_STATUS_VALID, "Valid"},
    {Copy::kDamagedBody, OTP_STATUS_DAMAGED, "DamagedBody"},
    {Copy::kOtherSensor, OTP_STATUS_OTHER_SENSOR, "OtherSensor"},
    {Copy::kDamagedAndForeign, OTP_STATUS_DAMAGED, "DamagedAndForeign"},  // the digest is checked first
    {Copy::kNoCopy, OTP_STATUS_UNREADABLE, "NoCopy"},
    {Copy::kBodyMissing, OTP_STATUS_UNREADABLE, "BodyMissing"},
    {Copy::kHeaderUnreadable, OTP_STATUS_UNREADABLE, "HeaderUnreadable"},
};

using MatrixParam = std::tuple<MatrixCase, unsigned int /* position */, bool /* supported */>;

// Runs one stored-copy state at one position with one flag. SetUp builds that state from the
// parameter tuple, so the test body only queries and compares.
class StatusMatrixTest : public otp_test::DeviceTest, public ::testing::WithParamInterface<MatrixParam> {
protected:
    void SetUp() override {
        const MatrixCase& c = std::get<0>(GetParam());
        position_ = std::get<1>(GetParam());
        name_ = kPositionNames[position_];
        const std::string flag = std::get<2>(GetParam()) ? "_Y" : "_N";
        const std::string stored = otp_test::MakeFuseIdText(10);
        const std::string fitted = otp_test::MakeFuseIdText(11);
        // Position 0 gets a body longer than one chunk and position 5 a short one, so the
        // last-byte damage below is tried with both a chunked and a small read.
        Bytes body = otp_test::CalibrationLikeBody(position_ == 0 ? 70000 : 4000, position_ + 1);
        bool foreign = c.copy == Copy::kOtherSensor || c.copy == Copy::kDamagedAndForeign;
        // Written before the switch because two states return early and still need the flag. For a
        // foreign copy the file holds text 11 while the record is planted with text 10, which
        // makes the sensors differ.
        device_.WriteFuseIdFile(position_, foreign ? fitted : stored, flag);
        switch (c.copy) {
            case Copy::kNoCopy:
                return;
            case Copy::kBodyMissing:
                ASSERT_TRUE(otp_test::PlantHeaderRecord(position_, otp_test::HeaderRecordFor(position_, body, stored)));
                return;
            default:
                ASSERT_TRUE(otp_test::PlantCopy(position_, body, stored));
        }
        if (c.copy == Copy::kDamagedBody || c.copy == Copy::kDamagedAndForeign) {
            body[body.size() - 1] ^= 0x01;  // in the second chunk at position 0
            // Replaces just the body. The header record still describes the undamaged bytes, so
            // the digest no longer matches.
            ASSERT_TRUE(otp_test::PlantBody(position_, body));
        }
        if (c.copy == Copy::kHeaderUnreadable) {
            // The record itself is intact; only reading it fails. The id follows the position,
            // 0x10 for position 0 and 0x15 for position 5, and the large last argument keeps the
            // fault in force through all the queries of the test.
            provbank_fail_next(PROVBANK_OP_READ_REUSED, 0x10 + static_cast<int>(position_), 1000);
        }
    }
    // A fault still armed at the end would otherwise carry over into the next case.
    void TearDown() override { provbank_clear_faults(); }

    unsigned int position_ = 0;
    const char* name_ = nullptr;
    otp_test::LogCapture log_;
};

TEST_P(StatusMatrixTest, EachQueryReportsTheCopysState) {
    const MatrixCase& c = std::get<0>(GetParam());
    const bool supported = std::get<2>(GetParam());

    // This query ignores the support flag: the same code is expected with "_Y" and "_N".
    EXPECT_EQ(GetCameraOemOtpStatus(name_), c.status) << log_.Dump();

    log_.Clear();
    int valid = -7;
    ASSERT_EQ(GetOemOtpStatus(name_, &valid), 0);
    // An unsupported position counts as valid whatever its copy is like. A damaged body with "_N"
    // gives 1, with "_Y" gives 0, while the summary below reports checkOemOtpInfoOk:0 both times.
    int expectedValid = (!supported || c.status == OTP_STATUS_VALID) ? 1 : 0;
    EXPECT_EQ(valid, expectedValid);
    std::string summary = "GetOemOtpStatus, OemOtpSupport:" + std::to_string(supported ? 1 : 0) +
                          " | checkOemOtpInfoOk:" + std::to_string(c.status == OTP_STATUS_VALID ? 1 : 0);
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, summary)) << log_.Dump();

    log_.Clear();
    int support = -7;
    // -7 is neither a status code nor a result of these functions, so finding it afterwards proves
    // that nothing was written.
    int status = -7;
    ASSERT_EQ(GetOemOtpStatusByPosition(position_, &support, &status), 0);
    EXPECT_EQ(support, supported ? 1 : 0);
    EXPECT_EQ(status, supported ? c.status : -7) << "an unsupported position leaves the status as it was";
    EXPECT_EQ(log_.Has(LogLevel::kDebug, "GetOemOtpStatusByPosition, IsCameraOemOtpSupport not support"), !supported);
}

INSTANTIATE_TEST_SUITE_P(Copies, StatusMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kMatrix), ::testing::Values(0u, 5u), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MatrixParam>& info) {
                             // Gives names such as DamagedBody_Position5_Unsupported. gtest needs
                             // them unique, and the three parts together identify each of the 28
                             // combinations.
                             return std::string(std::get<0>(info.param).label) + "_Position" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_Supported" : "_Unsupported");
                         });

class StatusQueryTest : public otp_test::DeviceTest {
protected:
    otp_test::LogCapture log_;
};

TEST_F(StatusQueryTest, BadArgumentsAreRefusedAndWriteNothing) {
    device_.WriteFuseIdFile(0, otp_test::MakeFuseIdText(1));
    EXPECT_EQ(GetCameraOemOtpStatus(nullptr), -1);
    EXPECT_EQ(GetCameraOemOtpStatus("CAMERA_X"), -1);
    EXPECT_EQ(GetCameraOemOtpStatus(""), -1);

    int valid = -7;
    EXPECT_EQ(GetOemOtpStatus(nullptr, &valid), -1);
    EXPECT_EQ(GetOemOtpStatus("CAMERA_M", nullptr), -1);
    EXPECT_EQ(GetOemOtpStatus("CAMERA_X", &valid), -1);
    // Checked after both refusals that were given a usable pointer, the null name and the unknown
    // one.
    EXPECT_EQ(valid, -7);

    int support = -7;
    int status = -7;
    EXPECT_EQ(GetOemOtpStatusByPosition(7, &support, &status), -1);
    EXPECT_EQ(GetOemOtpStatusByPosition(0, nullptr, &status), -1);
    EXPECT_EQ(GetOemOtpStatusByPosition(0, &support, nullptr), -1);
    EXPECT_EQ(support, -7);
    EXPECT_EQ(status, -7);
}

// The copy is planted but its position has no fuse-id file. Support therefore reads as 0, which
// makes valid 1 even though the check ran and failed, as the log shows.
TEST_F(StatusQueryTest, AMissingFuseIdFileCountsAsNothingWrongAfterTheCheckHasRun) {
    const std::string fuseId = otp_test::MakeFuseIdText(1);
    ASSERT_TRUE(otp_test::PlantCopy(2, otp_test::CalibrationLikeBody(2000), fuseId));
    int valid = -7;
    ASSERT_EQ(GetOemOtpStatus("CAMERA_M1", &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "IsCameraOemOtpSupport, GetCameraInfo failed")) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CheckOemOtpInfo, CheckFuseIdIsSame failed")) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "GetOemOtpStatus, OemOtpSupport:0 | checkOemOtpInfoOk:0")) << log_.Dump();
}

TEST_F(StatusQueryTest, NoMemoryForTheBodyBufferIsAFailedQueryNotAStatus) {
    const std::string fuseId = otp_test::MakeFuseIdText(1);
    device_.WriteFuseIdFile(0, fuseId);
    ASSERT_TRUE(otp_test::PlantCopy(0, otp_test::CalibrationLikeBody(2000), fuseId));
    otp::FailAllocationAt(1);
    EXPECT_EQ(GetCameraOemOtpStatus("CAMERA_M"), -1);
    otp::ResetAllocationFaults();
    // The same query on the same copy succeeds once the fault is lifted, so the -1 above came from
    // the failed allocation and not from bad test data.
    EXPECT_EQ(GetCameraOemOtpStatus("CAMERA_M"), OTP_STATUS_VALID);
}

}  // namespace
