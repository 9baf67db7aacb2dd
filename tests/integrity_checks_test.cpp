// Integrity of stored copies (planted through the store directly) and the check-digest verification.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

using otp::LogLevel;
using otp_test::Bytes;
using otp_test::LogCapture;

// The cast to unsigned char matters, as toupper is undefined for negative char values other than
// EOF.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The fixture remembers the fuse-ID text of the copy planted last, so a test can write variants of
// it or build another header that still matches the sensor.
class IntegrityTest : public otp_test::DeviceTest {
protected:
    // A sound copy at `position`: body, header, and the sensor's fuse-ID file.
    Bytes PlantSoundCopy(unsigned int position, size_t size) {
        // The seeds depend on the position, so copies at different positions are made from
        // different body and fuse-ID seeds.
        Bytes body = otp_test::CalibrationLikeBody(size, position + 1);
        fuseText_ = otp_test::MakeFuseIdText(position + 100);
        device_.WriteFuseIdFile(position, fuseText_);
        // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
        // function that returns the body.
        EXPECT_TRUE(otp_test::PlantCopy(position, body, fuseText_));
        return body;
    }
    std::string fuseText_;
};

// The sizes sit on the edges of the stored chunks: 65024 bytes, one byte more, and 130048, which
// is twice 65024 and the largest length not refused at position 0. Each copy must pass by
// position, by name and by digest.
TEST_F(IntegrityTest, SoundCopiesPass) {
    struct Case {
        unsigned int position;
        size_t size;
    } cases[] = {{0, 1}, {0, 65024}, {0, 65025}, {0, 130048}, {1, 65024}, {6, 4000}};
    for (const Case& c : cases) {
        Bytes body = PlantSoundCopy(c.position, c.size);
        const char* name = GetInfoTblByPosition(c.position)->name;
        LogCapture log;
        EXPECT_EQ(CheckOemOtpInfo(c.position), 0) << log.Dump();
        EXPECT_EQ(CheckOemOtpInfoByName(name), 0);
        std::string digest = otp_test::Sha256Hex(body);
        EXPECT_EQ(CheckOemOtpInfoByHash(c.position, digest.c_str()), 0);
        // Characters after the 64 digest digits are ignored, while a digest that is too short is
        // refused (see HeaderDigestTextIsCaseSensitive).
        EXPECT_EQ(CheckOemOtpInfoByHash(c.position, (digest + "trailing").c_str()), 0);
    }
    EXPECT_EQ(CheckOemOtpInfoByName(nullptr), -1);
    EXPECT_EQ(CheckOemOtpInfoByName("CAMERA_X"), -1);
    EXPECT_EQ(CheckOemOtpInfoByHash(0, nullptr), -1);
}

// Only the body record is planted again, so the header keeps the digest of the unflipped bytes and
// the two disagree.
TEST_F(IntegrityTest, FlippedBodyByteIsDamage) {
    Bytes body = PlantSoundCopy(0, 100000);
    body[70000] ^= 0x01;  // in the second chunk
    ASSERT_TRUE(otp_test::PlantBody(0, body));
    // The copy is foreign as well; damage is what is reported.
    device_.WriteFuseIdFile(0, otp_test::MakeFuseIdText(7));
    LogCapture log;
    EXPECT_EQ(CheckOemOtpInfo(0), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: Hash Compare ERROR.\n")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpInfo, CheckOemOtpOnly failed")) << log.Dump();
    // The absence of this name shows the order of the checks: the body digest is verified first,
    // and a failure there ends the call before the fuse ID is compared.
    EXPECT_FALSE(log.Contains("CheckFuseIdIsSame")) << log.Dump();
    log.Clear();
    // Passing the digest of the damaged bytes themselves does not help, because the copy must also
    // pass CheckOemOtpInfo. The log was cleared so that the message can come only from this call.
    EXPECT_EQ(CheckOemOtpInfoByHash(0, otp_test::Sha256Hex(body).c_str()), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpInfoByHash, CheckOemOtpInfo failed")) << log.Dump();
}

// The stored copy stays the same throughout; just the sensor's fuse-ID file changes. The last row
// alters the 40th character alone, picking a digit that is sure to differ, which proves that the
// comparison reaches the end of the ID.
TEST_F(IntegrityTest, FuseIdOfTheSensorFittedNow) {
    PlantSoundCopy(2, 5000);
    struct Case {
        std::string fileText;
        bool same;
    } cases[] = {
        {Upper(fuseText_), true},                    // letter case only
        {fuseText_ + "0123456789abcdefghij", true},  // 60 characters: only the first 40 count
        {otp_test::MakeFuseIdText(555), false},      // another sensor
        {fuseText_.substr(0, 39), false},            // 39 characters never match
        {fuseText_.substr(0, 39) + (fuseText_[39] == '0' ? "1" : "0"), false},
    };
    for (const Case& c : cases) {
        device_.WriteFuseIdFile(2, c.fileText);
        LogCapture log;
        EXPECT_EQ(CheckOemOtpInfo(2), c.same ? 0 : -1) << c.fileText;
        if (!c.same) {
            EXPECT_TRUE(log.Has(LogLevel::kError, "CheckFuseIdIsSame: strncmp failed")) << log.Dump();
            EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpInfo, CheckFuseIdIsSame failed")) << log.Dump();
        }
    }
    // A fuse-ID file that is gone also gives -1, but with a message of its own, so it can be told
    // from a mismatch.
    device_.RemoveCameraFile("backsubcamerafuseid");
    LogCapture log;
    EXPECT_EQ(CheckOemOtpInfo(2), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckFuseIdIsSame: GetCameraFuseId failed")) << log.Dump();
}

// Body, digest and fuse ID stay right, so the length alone causes the refusal. The values are
// zero, one more than the limit of 130048, and the largest 32-bit number, which would turn into -1
// as a signed int.
TEST_F(IntegrityTest, HeaderLengthsTheBodyReadRefuses) {
    Bytes body = PlantSoundCopy(0, 130048);
    for (uint32_t length : {0u, 130049u, 0xFFFFFFFFu}) {
        otp_test::HeaderFields f;
        f.hash = otp_test::Sha256(body.data(), body.size());
        f.fuseId = otp_test::FuseIdBytes(fuseText_);
        f.length = length;
        ASSERT_TRUE(otp_test::PlantHeaderRecord(0, otp_test::MakeHeaderRecord(f)));
        LogCapture log;
        EXPECT_EQ(CheckOemOtpInfo(0), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpOnly, ReadOemOtpInfoFunc failed")) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpInfo, CheckOemOtpOnly failed")) << log.Dump();
    }
}

TEST_F(IntegrityTest, OversizedHeaderLengthIsNotCutDown) {
    Bytes body = PlantSoundCopy(1, 16);
    OtpHeader header;
    std::memset(&header, 0, sizeof(header));
    ASSERT_EQ(ReadOemOtpHeader(1, &header), 0);
    // The unchanged header has to pass first; otherwise the failure below could have a cause other
    // than the length.
    ASSERT_EQ(CheckOemOtpOnly("CAMERA_S", header), 0);
    // Its low 32 bits name the 16 bytes whose digest the header holds; the length itself is far beyond any body.
    header.otpLength = (size_t{1} << 32) + 16;
    LogCapture log;
    EXPECT_EQ(CheckOemOtpOnly("CAMERA_S", header), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpOnly, ReadOemOtpInfoFunc failed")) << log.Dump();
}

// Position 3 has a fuse-ID file but no copy planted, so the call must end at the header and never
// reach the body check. Position 7 is one past the last of the seven positions.
TEST_F(IntegrityTest, MissingHeader) {
    device_.WriteFuseIdFile(3, otp_test::MakeFuseIdText(1));
    LogCapture log;
    EXPECT_EQ(CheckOemOtpInfo(3), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "ReadOemOtpHeader, position: 3, read header failed")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckOemOtpInfo, ReadOemOtpHeader failed")) << log.Dump();
    EXPECT_FALSE(log.Contains("CheckOemOtpOnly")) << log.Dump();
    EXPECT_EQ(CheckOemOtpInfo(7), -1);
}

// The text is compared with the header's digest as lower-case hex, exactly as written. This
// differs from the check digest of CheckConcatString, which matches in either case.
TEST_F(IntegrityTest, HeaderDigestTextIsCaseSensitive) {
    Bytes body = PlantSoundCopy(4, 3000);
    std::string digest = otp_test::Sha256Hex(body);
    struct Case {
        std::string text;
        int result;
    } cases[] = {{digest, 0}, {Upper(digest), -1}, {digest.substr(0, 63), -1}, {otp_test::Sha256Hex("x"), -1}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(CheckOemOtpInfoByHash(4, c.text.c_str()), c.result) << c.text;
        if (c.result != 0) {
            // The message names the header comparison, so the refusal comes from the digest passed
            // in and not from a damaged body.
            EXPECT_TRUE(log.Has(LogLevel::kError, "CheckHeaderHash: Hash Compare ERROR.\n")) << log.Dump();
        }
    }
}

// The digest covers the fuse-ID text followed by two hex digits per byte. For 1000 bytes that is
// 40 + 2000 = 2040 characters, the lengths the log line must show.
TEST(CheckConcatString, DigestsFuseIdTextThenLowerCaseHex) {
    Bytes data = otp_test::CalibrationLikeBody(1000);
    std::string fuse = Upper(otp_test::MakeFuseIdText(3));
    std::string good = otp_test::CheckDigest(fuse, data);
    {
        LogCapture log;
        EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), good.c_str()), 0);
        EXPECT_TRUE(log.Has(LogLevel::kInfo, "CheckConcatString, concatStr len: 2040 | strBuf len: 2000"))
            << log.Dump();
        // The expected digest itself may be in upper case; only the hex text being digested has to
        // be lower case.
        EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), Upper(good).c_str()), 0);
    }
    // Over the upper-case hex, or another fuse ID: no match.
    std::string overUpper = otp_test::Sha256Hex(fuse + otp_test::HexText(data, true));
    std::string otherFuse = otp_test::CheckDigest(otp_test::MakeFuseIdText(4), data);
    for (const std::string& digest : {overUpper, otherFuse}) {
        LogCapture log;
        EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), digest.c_str()), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: Hash Compare ERROR.\n")) << log.Dump();
    }
    {
        LogCapture log;
        // A digest of 63 characters is refused for its length, with a message different from that
        // of a digest that does not match.
        EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), good.substr(0, 63).c_str()), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "HashCompareSec: Parameter Length:63 ERROR.\n")) << log.Dump();
    }
    LogCapture log;
    EXPECT_EQ(CheckConcatString(nullptr, data.data(), data.size(), good.c_str()), -1);
    EXPECT_EQ(CheckConcatString(fuse.c_str(), nullptr, data.size(), good.c_str()), -1);
    EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), nullptr), -1);
    // Null arguments are refused silently, so the capture opened just before these three calls
    // must stay empty.
    EXPECT_EQ(log.Count(), 0u);
}

// The limits follow from the hex text: 131072 bytes become 262144 characters, which just fit, and
// one byte more is refused by the conversion. The fuse-ID text in front has a limit of its own.
TEST(CheckConcatString, LengthBounds) {
    Bytes data = otp_test::CalibrationLikeBody(131073, 9);
    std::string fuse = Upper(otp_test::MakeFuseIdText(8));
    {
        // Exactly 131072 bytes fill the hex buffer; the text stays terminated and is digested whole.
        Bytes full(data.begin(), data.begin() + 131072);
        LogCapture log;
        EXPECT_EQ(CheckConcatString(fuse.c_str(), full.data(), full.size(), otp_test::CheckDigest(fuse, full).c_str()),
                  0)
            << log.Dump();
        // A 60-character fuse-ID text in front of them no longer fits the digested text.
        std::string fuse60 = Upper(otp_test::MakeFuseIdText(8, 60));
        // The hex conversion still succeeds here. Joining fails, since 60 + 262144 = 262204
        // characters are too many where 40 + 262144 = 262184 were not.
        EXPECT_EQ(
            CheckConcatString(fuse60.c_str(), full.data(), full.size(), otp_test::CheckDigest(fuse60, full).c_str()),
            -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "CheckConcatString, snprintf_s failed")) << log.Dump();
    }
    {
        LogCapture log;
        EXPECT_EQ(CheckConcatString(fuse.c_str(), data.data(), data.size(), otp_test::CheckDigest(fuse, data).c_str()),
                  -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "ConvertBinToString: parameter invalid, binLen 131073, strLen 262144\n"))
            << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kError, "CheckConcatString, ConvertBinToString failed")) << log.Dump();
    }
    {
        // A length beyond 32 bits is refused, not cut down to the 16 bytes its low bits name.
        Bytes head(data.begin(), data.begin() + 16);
        LogCapture log;
        // The digest is the right one for the first 16 bytes, so a length cut to 32 bits would
        // return 0. The refusal must also come before the data is read, as the buffer is far
        // shorter than the claimed length.
        EXPECT_EQ(
            CheckConcatString(fuse.c_str(), data.data(), (1UL << 32) + 16, otp_test::CheckDigest(fuse, head).c_str()),
            -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "CheckConcatString, ConvertBinToString failed")) << log.Dump();
    }
}

// The byte count is the text length divided by two, rounded down: 5 characters give 2 bytes, AB
// and 01. Hex digits are accepted in either case.
TEST(VerifyOtp, DecodesHalfTheTextLength) {
    std::string fuse = Upper(otp_test::MakeFuseIdText(2));
    Bytes two = {0xAB, 0x01};
    std::string digest = otp_test::CheckDigest(fuse, two);
    EXPECT_EQ(VerifyOtp("ab01f", 5, fuse.c_str(), digest.c_str()), 0);  // the odd last character is dropped
    EXPECT_EQ(VerifyOtp("AB01", 4, fuse.c_str(), digest.c_str()), 0);
    // This text decodes without trouble but to other bytes, so it is the digest that refuses it.
    EXPECT_EQ(VerifyOtp("ab02", 4, fuse.c_str(), digest.c_str()), -1);
    {
        LogCapture log;
        // One character halves to zero bytes, which the conversion refuses as an invalid length.
        EXPECT_EQ(VerifyOtp("a", 1, fuse.c_str(), digest.c_str()), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "ConvertStringToBin: parameter invalid, numLen 0, strLen 1\n"))
            << log.Dump();
    }
    {
        LogCapture log;
        EXPECT_EQ(VerifyOtp("ab0x", 4, fuse.c_str(), digest.c_str()), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "ConvertCharToBin: bad charVal x\n")) << log.Dump();
    }
}

// The text is 524290 characters, or 262145 bytes, one more than the decode buffer holds. An empty
// log proves the early refusal, since decoding a 'z' would have logged a bad character.
TEST(VerifyOtp, RefusesOverlongTextBeforeDecoding) {
    std::string fuse = Upper(otp_test::MakeFuseIdText(2));
    std::string text(2 * 262144 + 2, 'z');  // would fail on its first character if it were decoded
    LogCapture log;
    EXPECT_EQ(VerifyOtp(text.c_str(), text.size(), fuse.c_str(), otp_test::Sha256Hex("").c_str()), -1);
    // Half of this length is 2^32 + 2, which would pass as 2 bytes if it were cut to 32 bits.
    EXPECT_EQ(VerifyOtp(text.c_str(), (1UL << 33) + 4, fuse.c_str(), otp_test::Sha256Hex("").c_str()), -1);
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    // Up to the decode buffer's size the text is decoded; past 131072 bytes the check digest refuses it.
    Bytes data = otp_test::CalibrationLikeBody(131073);
    std::string hex = otp_test::HexText(data);
    // The 262146 characters decode to 131073 bytes, which fit the decode buffer. The digest is
    // correct too, so the refusal comes from the smaller limit of the hex conversion in
    // CheckConcatString.
    EXPECT_EQ(VerifyOtp(hex.c_str(), hex.size(), fuse.c_str(), otp_test::CheckDigest(fuse, data).c_str()), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "CheckConcatString, ConvertBinToString failed")) << log.Dump();
}

}  // namespace
