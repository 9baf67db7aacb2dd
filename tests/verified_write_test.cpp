// The verified write end to end from both entries, and refusals that leave the store exactly as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "common/heap_buffer.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

using otp::LogLevel;
using otp_test::Bytes;
using otp_test::LogCapture;
using otp_test::PackedOtp;

using Entry = int (*)(int, const char*, const char*);

// Each test packs a body with the fuse ID of the position it writes to, passes text and digest to
// one of the two entries, and compares the stored records. The entries differ in the process
// character that ends up in the header: '3' for Diag and '2' for Hidl.
class VerifiedWriteTest : public otp_test::DeviceTest {
protected:
    // Fits sensors at every position, each with its own fuse ID (lower case in the file, as a sensor may write it).
    void SetUp() override {
        // Valid positions are 0 to 6; 7 and -1 are used below as refused ones.
        for (unsigned int p = 0; p < 7; ++p)
            device_.WriteFuseIdFile(p, FuseText(p));
    }
    // The same position gives the same text on each call, so a test can rebuild the ID that SetUp
    // wrote. The offset only has to keep the positions apart.
    static std::string FuseText(unsigned int position) { return otp_test::MakeFuseIdText(position + 20); }

    // The store holds exactly this body and the header that describes it.
    void ExpectStored(unsigned int position, const Bytes& body, char process, uint8_t status = 0xFF) {
        // Only body.size() bytes are read back. The length itself is covered by the header
        // comparison, as the expected header is built from the same body.
        EXPECT_EQ(otp_test::ReadBody(position, body.size()), body) << "position " << position;
        EXPECT_EQ(otp_test::ReadHeaderRecord(position),
                  otp_test::HeaderRecordFor(position, body, FuseText(position), status, process))
            << "position " << position;
    }
};

TEST_F(VerifiedWriteTest, StoresBodyAndHeaderAtPositionZero) {
    // The sizes run up to the limit of position 0, which is two chunks of 65024 bytes, 130048 in
    // all. Compression level and hex case vary alongside, since neither may change what is stored.
    struct Case {
        Entry entry;
        char process;
        size_t size;
        int level;
        bool upper;
    } cases[] = {
        {WriteOemOtpInfoFromDiag, '3', 16384, Z_DEFAULT_COMPRESSION, false},
        {WriteOemOtpInfoFromHidl, '2', 65024, 9, true},
        {WriteOemOtpInfoFromDiag, '3', 65025, 1, false},  // two chunks: 65024 and 1
        {WriteOemOtpInfoFromHidl, '2', 130048, 0, true},  // two full chunks, stored uncompressed by zlib
    };
    for (const Case& c : cases) {
        Bytes body = otp_test::CalibrationLikeBody(c.size, static_cast<unsigned int>(c.size));
        PackedOtp packed = otp_test::PackOtp(body, FuseText(0), c.level, c.upper);
        LogCapture log;
        // Each case overwrites the body of the one before at the same position.
        ASSERT_EQ(c.entry(0, packed.otpText.c_str(), packed.checkHash.c_str()), 0) << c.size << "\n" << log.Dump();
        ExpectStored(0, body, c.process);
        // The stored copy must also pass the check that reads it back from the store.
        EXPECT_EQ(CheckOemOtpInfo(0), 0);
    }
}

TEST_F(VerifiedWriteTest, PositionsOneToSixHoldOneChunk) {
    Bytes fits = otp_test::CalibrationLikeBody(65024, 3);
    // One byte more than a chunk. Position 0 would put it in a second chunk, but positions 1 to 6
    // have none.
    Bytes over = otp_test::CalibrationLikeBody(65025, 4);
    for (unsigned int p = 1; p < 7; ++p) {
        PackedOtp packed = otp_test::PackOtp(fits, FuseText(p));
        ASSERT_EQ(WriteOemOtpInfoFromHidl(static_cast<int>(p), packed.otpText.c_str(), packed.checkHash.c_str()), 0);
        ExpectStored(p, fits, '2');

        PackedOtp tooLong = otp_test::PackOtp(over, FuseText(p));
        LogCapture log;
        EXPECT_EQ(WriteOemOtpInfoFromDiag(static_cast<int>(p), tooLong.otpText.c_str(), tooLong.checkHash.c_str()), -1);
        EXPECT_TRUE(log.Contains("invalid provbank type 354")) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "WriteOemOtpInfo: write otp body failed")) << log.Dump();
        // No header is written for it: the header still describes the body stored before.
        EXPECT_EQ(otp_test::ReadHeaderRecord(p), otp_test::HeaderRecordFor(p, fits, FuseText(p), 0xFF, '2'));
    }
}

TEST_F(VerifiedWriteTest, StatusByteCarriesOverIntoTheNewHeader) {
    Bytes first = otp_test::CalibrationLikeBody(2000, 1);
    PackedOtp p1 = otp_test::PackOtp(first, FuseText(3));
    ASSERT_EQ(WriteOemOtpInfoFromDiag(3, p1.otpText.c_str(), p1.checkHash.c_str()), 0);
    // Set between the two writes, so the second one has to take 0x21 from the old header while the
    // length, digest data and process character are those of the new body.
    ASSERT_EQ(SetEepromStatus(3, 0x21), 0);
    Bytes second = otp_test::CalibrationLikeBody(3000, 2);
    PackedOtp p2 = otp_test::PackOtp(second, FuseText(3));
    ASSERT_EQ(WriteOemOtpInfoFromHidl(3, p2.otpText.c_str(), p2.checkHash.c_str()), 0);
    ExpectStored(3, second, '2', 0x21);
}

// A damaged or truncated stream whose check digest is right: the digest passes and the decompression refuses it.
Bytes Damaged(Bytes stream) {
    // XOR with a non-zero value is certain to change the byte. The stream is taken by value, so
    // the caller's copy stays intact.
    stream[stream.size() / 2] ^= 0x55;
    return stream;
}
Bytes Truncated(Bytes stream) {
    // A zlib stream ends with a four-byte checksum, so losing five bytes takes the last byte of
    // compressed data as well. The stream must have at least five bytes, or the subtraction wraps.
    stream.resize(stream.size() - 5);
    return stream;
}

TEST_F(VerifiedWriteTest, RefusalsLeaveTheStoreAsItWas) {
    // A sound earlier copy at position 0, which no refusal may disturb.
    Bytes earlier = otp_test::CalibrationLikeBody(70000, 5);
    // 70000 bytes fill both chunks of position 0 (65024 and 4976), so damage to either one would
    // show in the snapshots.
    PackedOtp sound = otp_test::PackOtp(earlier, FuseText(0));
    ASSERT_EQ(WriteOemOtpInfoFromDiag(0, sound.otpText.c_str(), sound.checkHash.c_str()), 0);

    Bytes body = otp_test::CalibrationLikeBody(40000, 6);
    Bytes stream = otp_test::Compress(body);
    std::string good = otp_test::HexText(stream);
    std::string goodHash = otp_test::CheckDigest(FuseText(0), stream);
    std::string nonHex = good;
    // Only the text changes; the digest stays that of the good stream. The refusal comes from the
    // hex conversion, before any comparison.
    nonHex[100] = 'q';
    // Zeros compress to very little, so the text is short and passes the length limit. Only the
    // inflated size is too large, by one byte.
    Bytes huge(262145, 0);                                      // inflates past the 262144-byte output buffer
    Bytes bigBlock = otp_test::CalibrationLikeBody(131073, 7);  // more than the 131072-byte decode buffer
    // 131073 bytes become 262146 hex characters, two more than the limit, so this text is refused
    // for its length.
    PackedOtp overBound = otp_test::PackCompressed(bigBlock, FuseText(0));
    PackedOtp tooBig = otp_test::PackOtp(huge, FuseText(0), 9);
    PackedOtp nothing = otp_test::PackOtp(Bytes(), FuseText(0));
    // One byte more than two full chunks. It inflates without trouble into the 262144-byte buffer
    // and is refused only when the body is written.
    PackedOtp body130049 = otp_test::PackOtp(otp_test::CalibrationLikeBody(130049, 8), FuseText(0));

    // The rows follow the stages of a write: hex conversion and digest, decompression, body write,
    // and the lookup of the position. The message names the stage that must refuse.
    struct Case {
        const char* what;
        std::string text;
        std::string hash;
        int position;
        std::string message;  // one message the refusal must log; "" for none of its own
    } cases[] = {
        {"digest for another fuse ID", good, otp_test::CheckDigest(FuseText(1), stream), 0,
         "HashCompareSec: Hash Compare ERROR.\n"},
        {"digest over upper-case hex", good, otp_test::Sha256Hex(otp_test::HexText(stream, true)), 0,
         "HashCompareSec: Hash Compare ERROR.\n"},
        {"odd text, last byte cut in half", good.substr(0, good.size() - 1), goodHash, 0,
         "HashCompareSec: Hash Compare ERROR.\n"},
        {"one character", "a", otp_test::Sha256Hex(FuseText(0)), 0,
         "ConvertStringToBin: parameter invalid, numLen 0, strLen 1\n"},
        {"non-hex text", nonHex, goodHash, 0, "ConvertCharToBin: bad charVal q\n"},
        {"empty text", "", otp_test::Sha256Hex(""), 0, "ConvertStringToBin: parameter invalid, numLen 0, strLen 0\n"},
        {"text over the bound", overBound.otpText, overBound.checkHash, 0,
         "CheckConcatString, ConvertBinToString failed"},
        {"damaged stream", otp_test::HexText(Damaged(stream)), otp_test::CheckDigest(FuseText(0), Damaged(stream)), 0,
         "UncompressOtp, uncompress failed"},
        {"truncated stream", otp_test::HexText(Truncated(stream)),
         otp_test::CheckDigest(FuseText(0), Truncated(stream)), 0, "UncompressOtp, uncompress failed"},
        {"inflates past 262144 bytes", tooBig.otpText, tooBig.checkHash, 0, "UncompressOtp, uncompress failed"},
        {"inflates to nothing", nothing.otpText, nothing.checkHash, 0, "WriteOemOtpInfo: write otp body failed"},
        {"inflates past 130048 bytes", body130049.otpText, body130049.checkHash, 0,
         "WriteOemOtpInfo: write otp body failed"},
        {"bad check digest text", good, goodHash.substr(0, 63), 0, "HashCompareSec: Parameter Length:63 ERROR.\n"},
        {"position 7", good, goodHash, 7, ""},
        {"position -1", good, goodHash, -1, ""},
    };
    // Taken after the sound copy is stored. Comparing whole snapshots catches a change in any
    // record, not only in those of position 0.
    auto before = device_.ProvbankSnapshot();
    for (const Case& c : cases) {
        // Both entries must refuse alike, so each case runs twice.
        for (Entry entry : {WriteOemOtpInfoFromDiag, WriteOemOtpInfoFromHidl}) {
            LogCapture log;
            EXPECT_EQ(entry(c.position, c.text.c_str(), c.hash.c_str()), -1) << c.what;
            if (!c.message.empty()) {
                EXPECT_TRUE(log.Has(LogLevel::kError, c.message)) << c.what << "\n" << log.Dump();
            } else {
                EXPECT_EQ(log.Count(), 1u) << c.what << "\n" << log.Dump();  // the lookup's own message only
            }
            EXPECT_EQ(device_.ProvbankSnapshot(), before) << c.what;
        }
    }
    LogCapture log;
    EXPECT_EQ(WriteOemOtpInfoFromDiag(0, nullptr, goodHash.c_str()), -1);
    EXPECT_EQ(WriteOemOtpInfoFromHidl(0, good.c_str(), nullptr), -1);
    // Null text or a null digest is refused before anything is logged.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(device_.ProvbankSnapshot(), before);
    // The earlier copy is still complete and passes its own check after all the refusals.
    EXPECT_EQ(CheckOemOtpInfo(0), 0);
}

TEST_F(VerifiedWriteTest, OddLastCharacterIsIgnored) {
    Bytes body = otp_test::CalibrationLikeBody(3000, 11);
    PackedOtp packed = otp_test::PackOtp(body, FuseText(5));
    // Text is decoded in pairs, so the single "f" at the end has no partner and is dropped. The
    // decoded bytes are unchanged and the digest still matches. Cutting a character off instead
    // loses a whole byte, which is the digest failure in the table above.
    std::string odd = packed.otpText + "f";
    ASSERT_EQ(WriteOemOtpInfoFromDiag(5, odd.c_str(), packed.checkHash.c_str()), 0);
    ExpectStored(5, body, '3');
}

// Fails the first allocation, then the second, and so on, until the chosen number is beyond what a
// write needs and the call succeeds. The store must be unchanged after each failure, so no
// allocation that can fail may come after the first record is written.
TEST_F(VerifiedWriteTest, OutOfMemoryAtAnyAllocationStoresNothing) {
    Bytes body = otp_test::CalibrationLikeBody(70000, 12);
    PackedOtp packed = otp_test::PackOtp(body, FuseText(0));
    auto before = device_.ProvbankSnapshot();
    unsigned long failAt = 1;
    // The limit of 20 ends the loop even if no write ever succeeds; the check on failAt below then
    // reports it.
    for (; failAt < 20; ++failAt) {
        otp::FailAllocationAt(failAt);
        int result = WriteOemOtpInfoFromDiag(0, packed.otpText.c_str(), packed.checkHash.c_str());
        // Reset before the snapshot and before the loop can break, so no pending fault reaches
        // later calls.
        otp::ResetAllocationFaults();
        if (result == 0)
            break;
        EXPECT_EQ(device_.ProvbankSnapshot(), before) << "allocation " << failAt;
    }
    EXPECT_GT(failAt, 1u);  // some allocation was made to fail, and the write succeeded once none did
    EXPECT_LT(failAt, 20u);
    ExpectStored(0, body, '3');
    otp::FailAllocationAt(1);  // the check's body buffer
    EXPECT_EQ(CheckOemOtpInfo(0), -1);
    otp::ResetAllocationFaults();
    EXPECT_EQ(CheckOemOtpInfo(0), 0);
}

TEST_F(VerifiedWriteTest, SensorWithoutFuseIdFileStoresNothing) {
    // This file holds the fuse ID of position 1. The digest covers that ID, so without it the
    // write cannot be verified and stops before the store is touched.
    device_.RemoveCameraFile("frontcamerafuseid");
    PackedOtp packed = otp_test::PackOtp(otp_test::CalibrationLikeBody(100), FuseText(1));
    LogCapture log;
    EXPECT_EQ(WriteOemOtpInfoFromDiag(1, packed.otpText.c_str(), packed.checkHash.c_str()), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "GetCameraFuseId, GetCameraInfo failed")) << log.Dump();
    // Nothing was stored earlier in this test, so the partition must still be empty.
    EXPECT_TRUE(device_.ProvbankSnapshot().empty());
}

TEST(UncompressOtp, DecodesEitherCaseAndHonoursTheCapacity) {
    Bytes body = otp_test::CalibrationLikeBody(5000);
    Bytes stream = otp_test::Compress(body);
    Bytes out(6000);
    for (bool upper : {false, true}) {
        // The length goes in as the capacity, 6000, and comes back as the decoded size, 5000. It
        // therefore has to be set anew on each pass.
        unsigned long length = out.size();
        std::string text = otp_test::HexText(stream, upper);
        ASSERT_EQ(UncompressOtp(text.c_str(), text.size(), out.data(), &length), 0);
        ASSERT_EQ(length, body.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 5000), body);
    }
    std::string text = otp_test::HexText(stream);
    // One byte less than the body needs: the call fails and does not hand back a shortened result.
    unsigned long small = 4999;
    LogCapture log;
    EXPECT_EQ(UncompressOtp(text.c_str(), text.size(), out.data(), &small), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "UncompressOtp, uncompress failed")) << log.Dump();
    unsigned long length = out.size();
    EXPECT_EQ(UncompressOtp(nullptr, 2, out.data(), &length), -1);
    EXPECT_EQ(UncompressOtp(text.c_str(), text.size(), nullptr, &length), -1);
    EXPECT_EQ(UncompressOtp(text.c_str(), text.size(), out.data(), nullptr), -1);
}

TEST(UncompressOtp, RefusesTextOverTheBoundBeforeDecoding) {
    // Within the bound a 262144-character text decodes (into 131072 bytes); one more pair is refused unread.
    Bytes block(131072, 0x78);
    // 131072 bytes give exactly 262144 characters. The error from the decompression step shows
    // that the length was accepted and the text decoded; the block is simply no valid stream.
    std::string text = otp_test::HexText(block);
    Bytes out(16);
    unsigned long length = out.size();
    LogCapture log;
    EXPECT_EQ(UncompressOtp(text.c_str(), text.size(), out.data(), &length), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "UncompressOtp, uncompress failed")) << log.Dump();
    log.Clear();
    // "zz" is not hex, so decoding it would log a conversion error. The empty log shows that the
    // length is refused before the characters are looked at.
    text += "zz";
    EXPECT_EQ(UncompressOtp(text.c_str(), text.size(), out.data(), &length), -1);
    // The claimed length alone is enough for a refusal; the text is not read to find out how long
    // it really is.
    EXPECT_EQ(UncompressOtp(text.c_str(), 1UL << 40, out.data(), &length), -1);
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    // A claimed length beyond the text ends at its terminator, never past it.
    std::string shortText = otp_test::HexText(otp_test::Compress(Bytes(10, 1)));
    // 1000 is within the limit, so conversion starts. It meets the terminator long before 1000
    // characters and fails there.
    EXPECT_EQ(UncompressOtp(shortText.c_str(), 1000, out.data(), &length), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "UncompressOtp, ConvertStringToBin failed")) << log.Dump();
}

}  // namespace
