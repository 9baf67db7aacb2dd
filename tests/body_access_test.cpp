// Plain body access: position by number for reads, by name for writes and erases, one message of its own on
// failure after the record operation's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"

namespace {

using otp_test::Bytes;

// Byte i is i * 13 + seed modulo 256, so Pattern(10, 2) starts 2, 15, 28. As 13 is odd the bytes
// repeat only after 256, and seeds that differ modulo 256 give different bytes at every index,
// which exposes shifted or mixed-up records.
Bytes Pattern(size_t length, unsigned seed) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<unsigned char>(i * 13 + seed);
    return b;
}

// The pointer is good only as long as `b` lives and is not resized.
const char* Chars(const Bytes& b) {
    return reinterpret_cast<const char*>(b.data());
}

// regex_match must cover the whole line. File name and line number are left open so that moving
// the code does not break the tests.
const std::regex kReadFailed("6 ReadOemOtpInfo: read otp body failed, .*camera_oem_interface/[a-z_]+\\.cpp:[0-9]+");

class BodyAccess : public otp_test::DeviceTest {
protected:
    // A planned fault that the test never reached must not hit the next one.
    void TearDown() override { provbank_clear_faults(); }
    otp_test::LogCapture log_;
};

TEST_F(BodyAccess, ReadFillsTheBufferFromThePositionsRecords) {
    // Longer than one record on purpose: 65024 bytes go to record 340 and the remaining 4976 to
    // record 347, and the read must join them in that order.
    Bytes body = Pattern(70000, 1);
    ASSERT_EQ(0, rmt_provbank_write(340, 65024, body.data()));
    ASSERT_EQ(0, rmt_provbank_write(347, 70000 - 65024, body.data() + 65024));
    Bytes back(70000);
    EXPECT_EQ(0, ReadOemOtpInfo(0, back.data(), 70000));
    EXPECT_EQ(body, back);
}

TEST_F(BodyAccess, ReadFailuresAddTheirMessageWithTheSourcePosition) {
    unsigned char buffer[100] = {};
    // Length 0 is refused, with the record operation's line first and ReadOemOtpInfo's own after
    // it.
    EXPECT_EQ(-1, ReadOemOtpInfo(0, buffer, 0));
    auto lines = log_.Lines();
    ASSERT_EQ(2u, lines.size()) << log_.Dump();
    EXPECT_EQ("6 ReadOemOtpInfoFunc: invalid otp body length: 0", lines[0]);
    EXPECT_TRUE(std::regex_match(lines[1], kReadFailed)) << lines[1];

    log_.Clear();
    EXPECT_EQ(-1, ReadOemOtpInfo(7, buffer, 100));
    lines = log_.Lines();
    ASSERT_EQ(2u, lines.size()) << log_.Dump();
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("3 GetInfoTblByPosition, position 7 not found in the map\\. [0-9]+")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kReadFailed)) << lines[1];

    log_.Clear();
    // Position 2 is a known one, unlike 7 above, so this failure comes from the read of the record
    // and the message can name CAMERA_M1.
    EXPECT_EQ(-1, ReadOemOtpInfo(2, buffer, 100));  // nothing stored
    lines = log_.Lines();
    ASSERT_EQ(2u, lines.size()) << log_.Dump();
    EXPECT_EQ("6 ReadOemOtpInfoFunc: read body from provbank failed, position: 2, name: CAMERA_M1", lines[0]);
    EXPECT_TRUE(std::regex_match(lines[1], kReadFailed)) << lines[1];
}

TEST_F(BodyAccess, WriteAddressesThePositionByNameAndLeavesTheHeader) {
    Bytes header = Pattern(64, 9);
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x10, 64, header.data()));
    Bytes data = Pattern(10, 2);
    // The empty name is a valid one: it stands for the position whose body starts in record 340.
    EXPECT_EQ(0, WriteOemOtpInfo("", Chars(data), 10));
    EXPECT_EQ(data, device_.BodyRecord(340));
    Bytes other = Pattern(300, 3);
    EXPECT_EQ(0, WriteOemOtpInfo("CAMERA_S2", Chars(other), 300));
    EXPECT_EQ(other, device_.BodyRecord(345));
    // Comparing the complete snapshot also shows that no other record appeared; offset 0x10 is the
    // 16 in the header's key. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ((std::map<std::string, Bytes>{{"body_340", data}, {"body_345", other}, {"reused_204_16", header}}),
              device_.ProvbankSnapshot());
}

TEST_F(BodyAccess, WriteFailureAddsItsMessage) {
    // One byte more than the 65024 that fill the first record in the read test. CAMERA_S has no
    // valid record for the rest, and the write must then store nothing, not even the part that
    // would fit.
    Bytes data = Pattern(65025, 4);
    EXPECT_EQ(-1, WriteOemOtpInfo("CAMERA_S", Chars(data), 65025));
    EXPECT_EQ((std::vector<std::string>{"6 WriteOemOtpInfoFunc: index: 1, invalid provbank type 354, position: 1, "
                                        "name: CAMERA_S, otp length: 65025",
                                        "6 WriteOemOtpInfo: write otp body failed"}),
              log_.Lines());
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());
}

TEST_F(BodyAccess, EraseRemovesTheNamedPositionsBodyOnly) {
    // The temporary from Pattern lives until the end of the full expression, so data() stays valid
    // during the write.
    for (int type : {340, 344, 347})
        ASSERT_EQ(0, rmt_provbank_write(type, 5, Pattern(5, type).data()));
    ASSERT_EQ(0, rmt_provbank_write_for_reused(204, 0x14, 64, Pattern(64, 1).data()));
    EXPECT_EQ(0, EraseProvbank("CAMERA_M2"));
    auto files = device_.ProvbankSnapshot();
    EXPECT_EQ(0u, files.count("body_344"));
    EXPECT_EQ(3u, files.size());               // 340, 347 and the header stay
    EXPECT_EQ(0, EraseProvbank("CAMERA_M2"));  // the stand-in reports an absent record as erased
    // The empty name clears both body records of its position, 340 and 347, and leaves the header
    // at offset 0x14, which is 20.
    EXPECT_EQ(0, EraseProvbank(""));
    EXPECT_EQ((std::map<std::string, Bytes>{{"reused_204_20", Pattern(64, 1)}}), device_.ProvbankSnapshot());
}

TEST_F(BodyAccess, EraseFailureAddsItsMessage) {
    EXPECT_EQ(-1, EraseProvbank("CAMERA_X"));
    auto lines = log_.Lines();
    ASSERT_EQ(2u, lines.size()) << log_.Dump();
    // Only the last line is compared: it is EraseProvbank's own, while the one before it comes
    // from the failed name lookup.
    EXPECT_EQ("6 EraseProvbank, erase body failed", lines[1]);

    log_.Clear();
    // 341 is the body record of CAMERA_S, so the name is found this time and the erase itself
    // fails.
    provbank_fail_next(PROVBANK_OP_ERASE, 341, 1);
    EXPECT_EQ(-1, EraseProvbank("CAMERA_S"));
    EXPECT_EQ((std::vector<std::string>{"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_S failed",
                                        "6 EraseProvbank, erase body failed"}),
              log_.Lines());
}

// Null differs from the empty name, which is valid: these calls fail without a log line and
// without touching a record.
TEST_F(BodyAccess, NullArgumentsReturnAtOnceWithoutAMessage) {
    Bytes data = Pattern(10, 1);
    EXPECT_EQ(-1, ReadOemOtpInfo(0, nullptr, 10));
    EXPECT_EQ(-1, WriteOemOtpInfo(nullptr, Chars(data), 10));
    EXPECT_EQ(-1, WriteOemOtpInfo("", nullptr, 10));
    EXPECT_EQ(-1, EraseProvbank(nullptr));
    EXPECT_EQ(0u, log_.Count()) << log_.Dump();
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());
}

// The block FreeFunc must release, and how often free() was called on it.
void* g_watchedBlock = nullptr;
int g_watchedFrees = 0;

// The count must be exactly 1: 0 would mean a leak, 2 a double free. The null call comes before a
// block is watched and leaves the count alone.
TEST(FreeFunc, ReleasesHeapMemoryAndIgnoresNull) {
    FreeFunc(nullptr);
    void* block = malloc(128);
    ASSERT_NE(block, nullptr);
    g_watchedBlock = block;
    FreeFunc(static_cast<unsigned char*>(block));
    g_watchedBlock = nullptr;  // before anything else may be given the same address
    EXPECT_EQ(g_watchedFrees, 1);
}

}  // namespace

// The test is linked with --wrap=free, so every free() of its own objects and of the static camera library comes
// through here first (see tests/CMakeLists.txt).
extern "C" void __real_free(void* block);
// The linker sends calls of free() here and binds __real_free to the C library's function; calling
// free() instead would recurse. The null test matters because g_watchedBlock is null most of the
// time, and free(nullptr) would otherwise be counted.
extern "C" void __wrap_free(void* block) {
    if (block != nullptr && block == g_watchedBlock)
        ++g_watchedFrees;
    __real_free(block);
}
