// Header records byte-exactly: composed for each position, the three length encodings read and written, the
// status byte set, read and carried over. Records are looked at and planted through the store itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"
#include "support/packer.h"
#include "support/store_records.h"

namespace {

using otp::LogLevel;
using otp_test::Bytes;
using otp_test::LogCapture;

using otp_layout::kPositionNames;

// Comes back empty when the position has no record, which the failure tests use to show that
// nothing was stored.
Bytes ReadRecord(unsigned int position) {
    return otp_test::ReadHeaderRecord(position);
}

// A failed ASSERT_TRUE returns from this helper alone. The calling test runs on without its
// record, so look here first when its later checks fail.
void PlantRecord(unsigned int position, const Bytes& record) {
    ASSERT_TRUE(otp_test::PlantHeaderRecord(position, record));
}

// Supplies a 32-byte hash that differs from text to text. The tests here store no body, so the
// value just has to arrive unchanged in bytes 2 to 33 of the record.
Bytes DigestOf(const std::string& text) {
    return otp_test::Sha256(text.data(), text.size());
}

// The record a version-2 header of these fields must be stored as.
Bytes ExpectedRecord(unsigned int position, const Bytes& hash, const Bytes& fuseId, uint8_t status, uint32_t length,
                     char process) {
    // The version is not set here, so the version 2 in the expected record rests on the defaults
    // behind HeaderFields and MakeHeaderRecord. Changing those changes what the compose tests
    // demand.
    otp_test::HeaderFields f;
    f.position = position;
    f.hash = hash;
    f.fuseId = fuseId;
    f.status = status;
    f.length = length;
    f.process = process;
    return otp_test::MakeHeaderRecord(f);
}

// A record with the given version byte and length bytes 55 to 58, and recognisable other fields.
Bytes RecordWithLength(uint8_t version, const Bytes& lengthBytes) {
    // Layout: position digit at 0, flag digit at 1, hash at 2, fuse id at 34, status at 54, length
    // at 55, process character at 59, version at 60. Bytes 61 to 63 stay zero. The position digit
    // is '3' wherever the record is planted.
    Bytes r(64, 0);
    r[0] = '3';
    r[1] = '1';
    // The hash runs from 0xA0 to 0xBF and the fuse id from 0x10 to 0x23. The ranges do not
    // overlap, so a copy taken from the wrong offset shows up in the comparison.
    for (int i = 0; i < 32; ++i)
        r[2 + i] = static_cast<unsigned char>(0xA0 + i);
    for (int i = 0; i < 20; ++i)
        r[34 + i] = static_cast<unsigned char>(0x10 + i);
    r[54] = 0x77;
    // Copies four bytes whatever the size of lengthBytes, so callers must pass at least four and
    // pad shorter text with zeros, as in {'a', 'b', 'c', 0}.
    std::memcpy(&r[55], lengthBytes.data(), 4);
    r[59] = '2';
    r[60] = version;
    return r;
}

// GoogleTest builds a new fixture object for each test. Several tests count on positions having no
// record until they plant or write one.
class HeaderRecordTest : public otp_test::DeviceTest {};

TEST_F(HeaderRecordTest, ComposedHeaderForEachPosition) {
    for (unsigned int p = 0; p < 7; ++p) {
        // 60 characters: only the first 40 reach the header.
        std::string fuseText = otp_test::MakeFuseIdText(p, 60);
        Bytes hash = DigestOf("body " + std::to_string(p));
        uint32_t length = 1000 + p * 9000;
        ASSERT_EQ(
            WriteOemOtpHeaderItems(kPositionNames[p], fuseText.c_str(), hash.data(), 0, p % 2 ? "2" : "3", length), 0);
        EXPECT_EQ(ReadRecord(p),
                  ExpectedRecord(p, hash, otp_test::FuseIdBytes(fuseText), 0xFF, length, p % 2 ? '2' : '3'))
            << kPositionNames[p];
    }
}

TEST_F(HeaderRecordTest, ComposedHeaderCarriesTheStatusByteOver) {
    std::string fuseText = otp_test::MakeFuseIdText(9);
    Bytes hash = DigestOf("body");
    // The record has to exist first, since SetEepromStatus fails without one. It is planted with
    // status 0x77, so a 0x5A in the final record can only have come through SetEepromStatus.
    PlantRecord(1, RecordWithLength(2, {0x10, 0, 0, 0}));
    ASSERT_EQ(SetEepromStatus(1, 0x5A), 0);
    ASSERT_EQ(WriteOemOtpHeaderItems("CAMERA_S", fuseText.c_str(), hash.data(), 0, "2", 65024), 0);
    Bytes record = ReadRecord(1);
    EXPECT_EQ(record, ExpectedRecord(1, hash, otp_test::FuseIdBytes(fuseText), 0x5A, 65024, '2'));
    // The length as a 32-bit little-endian integer.
    EXPECT_EQ(Bytes(record.begin() + 55, record.begin() + 59), (Bytes{0x00, 0xFE, 0x00, 0x00}));
}

// Each case spoils one argument and leaves the others good, so the message shows which step
// refused. A null name or fuse id is refused silently. The 22-character name does not fit the
// 20-byte field, and 39 hex digits are one short of 20 bytes. "CAMERA_X" and "" can be copied, and
// fail later, when WriteOemOtpHeader looks the name up.
TEST_F(HeaderRecordTest, ComposeRefusesBadPartsAndStoresNothing) {
    std::string fuseText = otp_test::MakeFuseIdText(3);
    Bytes hash = DigestOf("x");
    std::string fuse39 = fuseText.substr(0, 39);
    std::string fuseBad = fuseText;
    fuseBad[7] = 'k';
    struct Case {
        const char* name;
        const char* fuse;
        const unsigned char* hash;
        const char* process;
        LogLevel level;
        const char* message;  // nullptr: no message
    } cases[] = {
        {nullptr, fuseText.c_str(), hash.data(), "3", LogLevel::kDebug, nullptr},
        {"CAMERA_M", nullptr, hash.data(), "3", LogLevel::kDebug, nullptr},
        {"CAMERA_M_NAME_TOO_LONG", fuseText.c_str(), hash.data(), "3", LogLevel::kDebug,
         "WriteOemOtpHeaderItems, memcpy_s positionName failed"},
        {"CAMERA_M", fuseText.c_str(), nullptr, "3", LogLevel::kDebug, "WriteOemOtpHeaderItems, memcpy_s hash failed"},
        {"CAMERA_M", fuse39.c_str(), hash.data(), "3", LogLevel::kError,
         "WriteOemOtpHeaderItems, ConvertStringToBin failed"},
        {"CAMERA_M", fuseBad.c_str(), hash.data(), "3", LogLevel::kError,
         "WriteOemOtpHeaderItems, ConvertStringToBin failed"},
        {"CAMERA_M", fuseText.c_str(), hash.data(), nullptr, LogLevel::kDebug,
         "WriteOemOtpHeaderItems, memcpy_s processname failed"},
        {"CAMERA_X", fuseText.c_str(), hash.data(), "3", LogLevel::kDebug,
         "WriteOemOtpHeaderItems, WriteOemOtpHeader failed"},
        {"", fuseText.c_str(), hash.data(), "3", LogLevel::kDebug, "WriteOemOtpHeaderItems, WriteOemOtpHeader failed"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so a change to the store is pinned on the case that caused it.
        auto before = device_.ProvbankSnapshot();
        LogCapture log;
        EXPECT_EQ(WriteOemOtpHeaderItems(c.name, c.fuse, c.hash, 0, c.process, 100), -1);
        if (c.message == nullptr) {
            EXPECT_EQ(log.Count(), 0u) << log.Dump();
        } else {
            EXPECT_TRUE(log.Has(c.level, c.message)) << log.Dump();
        }
        EXPECT_EQ(device_.ProvbankSnapshot(), before) << (c.message ? c.message : "null argument");
    }
}

// Versions 0 and 1 hold up to four hex characters, while 2, 7 and 9 in these tests are binary, low
// byte first. For example, 00 FC 01 00 is 0x0001FC00, or 130048, which four hex digits could not
// express.
TEST_F(HeaderRecordTest, ReadDecodesEachLengthEncoding) {
    struct Case {
        uint8_t version;
        Bytes lengthBytes;
        size_t expected;
    } cases[] = {
        {1, {'1', 'a', '2', 'b'}, 0x1a2b},
        {1, {'a', 'b', 'c', 0}, 0xabc},
        {0, {'f', 'f', 0, 0}, 0xff},
        {0, {'F', 'F', 'F', 'F'}, 0xffff},
        {1, {'1', 'z', '2', 0}, 0x1},  // the text ends at the first non-hex character
        {0, {0, 0, 0, 0}, 0},
        {2, {0x00, 0xFE, 0x00, 0x00}, 65024},
        {7, {0x00, 0xFC, 0x01, 0x00}, 130048},
        {2, {0x61, 0x62, 0x63, 0x00}, 0x636261},  // version 2 is binary even when the bytes look like text
        {2, {0xFF, 0xFF, 0xFF, 0xFF}, SIZE_MAX},  // a negative stored length stays out of range
    };
    for (const Case& c : cases) {
        Bytes record = RecordWithLength(c.version, c.lengthBytes);
        PlantRecord(3, record);
        OtpHeader header;
        // The filler makes untouched fields visible: whatever ReadOemOtpHeader does not write
        // still reads 0xCC afterwards.
        std::memset(&header, 0xCC, sizeof(header));
        LogCapture log;
        ASSERT_EQ(ReadOemOtpHeader(3, &header), 0);
        EXPECT_EQ(header.otpLength, c.expected) << int(c.version);
        EXPECT_EQ(header.position, 3u);
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(0, std::memcmp(header.hash, &record[2], 32));
        EXPECT_EQ(0, std::memcmp(header.fuseId, &record[34], 20));
        // Fields the reader does not fill keep what the caller put there.
        EXPECT_EQ(header.status, 0xCC);
        EXPECT_EQ(header.otpFlag, 0xCC);
        EXPECT_EQ(header.fuseId[20], 0xCC);
        // The version line is logged at error level even though the read succeeded, which is why
        // IsProgressLine in harden_setup.h does not count it as a failure.
        EXPECT_TRUE(
            log.Has(LogLevel::kError, "ReadOemOtpHeader, provbank otp header version: " + std::to_string(c.version)))
            << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "ReadOemOtpHeader, otpLength: " + std::to_string(c.expected)))
            << log.Dump();
        // The length is narrowed to 32 bits before it becomes an int. For the last case SIZE_MAX
        // turns into 0xFFFFFFFF and then -1.
        EXPECT_EQ(GetOemOtpLength(3), static_cast<int>(static_cast<uint32_t>(c.expected)));
    }
    // An existing record of zero bytes has version 0 and a length text that ends at once, so its
    // length is 0, unlike the -1 for a position without a record.
    PlantRecord(4, Bytes(64, 0));
    EXPECT_EQ(GetOemOtpLength(4), 0);
}

// A failed read must leave the caller's struct alone, hence the check that position still holds
// the filler. Position 7 lies past the last row, 6, and gets the same -1 as an empty position.
TEST_F(HeaderRecordTest, ReadFailsWithoutRecord) {
    OtpHeader header;
    std::memset(&header, 0xCC, sizeof(header));
    LogCapture log;
    EXPECT_EQ(ReadOemOtpHeader(5, &header), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "ReadOemOtpHeader, position: 5, read header failed")) << log.Dump();
    EXPECT_EQ(header.position, 0xCCCCCCCCu);
    EXPECT_EQ(ReadOemOtpHeader(0, nullptr), -1);
    EXPECT_EQ(GetOemOtpLength(5), -1);
    EXPECT_EQ(GetOemOtpLength(7), -1);
}

// Builds a header with position left at 0, as the writer goes by name. The struct is zeroed first,
// so the fuse id's 21st byte and the unused part of the name are zero. strncpy adds no terminator
// to a name of 20 characters.
OtpHeader MakeHeader(const char* name, uint8_t version, size_t length) {
    OtpHeader h;
    std::memset(&h, 0, sizeof(h));
    std::strncpy(h.positionName, name, sizeof(h.positionName));
    h.otpFlag = 1;
    for (int i = 0; i < 32; ++i)
        h.hash[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 20; ++i)
        h.fuseId[i] = static_cast<uint8_t>(0xF0 - i);
    h.status = 0x42;
    h.otpLength = length;
    h.processName[0] = '3';
    h.version = version;
    return h;
}

// The text form is lower-case hex without leading zeros, and unused bytes are zero: 0xABC gives
// "abc" and a zero, 0 gives "0" and three zeros. 0xFFFF fills the four bytes and leaves no room
// for a terminator.
TEST_F(HeaderRecordTest, WriteEncodesEachLengthEncoding) {
    struct Case {
        uint8_t version;
        size_t length;
        Bytes lengthBytes;
    } cases[] = {
        {1, 0xABC, {'a', 'b', 'c', 0}},       {0, 0xFFFF, {'f', 'f', 'f', 'f'}},         {0, 0, {'0', 0, 0, 0}},
        {2, 65024, {0x00, 0xFE, 0x00, 0x00}}, {9, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        OtpHeader h = MakeHeader("CAMERA_M2", c.version, c.length);
        ASSERT_EQ(WriteOemOtpHeader(h), 0) << c.length;
        // Spelled out by offset instead of using MakeHeaderRecord, so the layout is also checked
        // without that helper. The '4' follows from the name "CAMERA_M2", and status 0x42 is taken
        // from the header as given.
        Bytes expected(64, 0);
        expected[0] = '4';
        expected[1] = '1';
        std::memcpy(&expected[2], h.hash, 32);
        std::memcpy(&expected[34], h.fuseId, 20);
        expected[54] = 0x42;
        std::memcpy(&expected[55], c.lengthBytes.data(), 4);
        expected[59] = '3';
        expected[60] = c.version;
        EXPECT_EQ(ReadRecord(4), expected) << c.length;
    }
}

TEST_F(HeaderRecordTest, WriteRefusesLengthTextAbove0xFFFF) {
    // 0x10000 needs five hex digits and the field has four. Planting a record first means the
    // snapshot would also reveal an overwrite, not just a new record.
    PlantRecord(0, RecordWithLength(2, {1, 0, 0, 0}));
    auto before = device_.ProvbankSnapshot();
    LogCapture log;
    EXPECT_EQ(WriteOemOtpHeader(MakeHeader("CAMERA_M", 1, 0x10000)), -1);
    EXPECT_TRUE(log.Has(LogLevel::kError, "OtpLength2CharArr, snprintf_s failed")) << log.Dump();
    EXPECT_TRUE(log.Has(LogLevel::kError, "WriteOemOtpHeader, OtpLength2CharArr failed")) << log.Dump();
    EXPECT_EQ(device_.ProvbankSnapshot(), before);
}

TEST_F(HeaderRecordTest, WriteSelectsThePositionByNameOnly) {
    OtpHeader h = MakeHeader("CAMERA_M", 2, 10);
    // Contradicts the name on purpose: the record must land at position 0 and leave position 5
    // empty.
    h.position = 5;
    ASSERT_EQ(WriteOemOtpHeader(h), 0);
    Bytes record = ReadRecord(0);
    // ASSERT, not EXPECT: ReadRecord may return an empty vector, and the next line indexes it.
    ASSERT_EQ(record.size(), 64u);
    EXPECT_EQ(record[0], '0');
    EXPECT_TRUE(ReadRecord(5).empty());

    LogCapture log;
    EXPECT_EQ(WriteOemOtpHeader(MakeHeader("", 2, 10)), -1);
    // A name of 20 characters has no terminator inside the field: it is read within its 20 bytes and finds no row.
    OtpHeader full = MakeHeader("", 2, 10);
    // MakeHeader set otpFlag to 1, so a reader that ran on from the name into that field would log
    // the X's followed by \x01, which the last log check rules out.
    std::memset(full.positionName, 'X', sizeof(full.positionName));
    EXPECT_EQ(WriteOemOtpHeader(full), -1);
    EXPECT_TRUE(log.Contains("positonName XXXXXXXXXXXXXXXXXXXX not found in the map.")) << log.Dump();
    EXPECT_FALSE(log.Contains("XXXXXXXXXXXXXXXXXXXX\x01")) << log.Dump();
    EXPECT_TRUE(ReadRecord(5).empty());
}

TEST_F(HeaderRecordTest, WriteFailures) {
    {
        OtpHeader h = MakeHeader("CAMERA_S", 2, 10);
        h.otpFlag = 10;  // two digits do not fit the flag byte
        LogCapture log;
        EXPECT_EQ(WriteOemOtpHeader(h), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "WriteOemOtpHeader, snprintf_s failed")) << log.Dump();
    }
    {
        // The header is valid this time, so the refusal has to come from the store. The fault is
        // cleared afterwards so that it cannot reach a later call.
        provbank_fail_next(PROVBANK_OP_WRITE_REUSED, 0x11, 1);
        LogCapture log;
        EXPECT_EQ(WriteOemOtpHeader(MakeHeader("CAMERA_S", 2, 10)), -1);
        EXPECT_TRUE(log.Has(LogLevel::kError, "WriteOemOtpHeader: write otp header failed")) << log.Dump();
        provbank_clear_faults();
    }
    EXPECT_TRUE(ReadRecord(1).empty());
}

TEST_F(HeaderRecordTest, WrittenHeaderReadsBack) {
    // 130048 needs more than 16 bits, so this round trip depends on the binary length form.
    // Position 5 is found from the name, as h.position stays 0.
    OtpHeader h = MakeHeader("CAMERA_S2", 2, 130048);
    ASSERT_EQ(WriteOemOtpHeader(h), 0);
    OtpHeader back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_EQ(ReadOemOtpHeader(5, &back), 0);
    EXPECT_EQ(back.position, 5u);
    EXPECT_EQ(back.otpLength, 130048u);
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(0, std::memcmp(back.hash, h.hash, 32));
    // Compares 21 bytes although 20 are stored. The last one matches because both structs were
    // zeroed beforehand.
    EXPECT_EQ(0, std::memcmp(back.fuseId, h.fuseId, 21));
    EXPECT_EQ(GetOemOtpLength(5), 130048);
}

TEST_F(HeaderRecordTest, StatusByteSetAndRead) {
    Bytes record = RecordWithLength(2, {5, 0, 0, 0});
    PlantRecord(2, record);
    {
        LogCapture log;
        // Only the low byte is stored: 0x1A5 is 421, and 0xA5, or 165, reaches the record. The log
        // line still shows the full 421.
        ASSERT_EQ(SetEepromStatus(2, 0x1A5), 0);
        EXPECT_TRUE(log.Has(LogLevel::kInfo, "SetEepromStatus, set status 421 success for 2")) << log.Dump();
    }
    // Comparing the whole record shows that setting the status changes byte 54 and nothing else.
    record[54] = 0xA5;
    EXPECT_EQ(ReadRecord(2), record);
    {
        LogCapture log;
        int status = -7;
        ASSERT_EQ(GetEepromStatus("CAMERA_M1", &status), 0);
        EXPECT_EQ(status, 165);
        EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetEepromStatus, status from provbank : 0xa5")) << log.Dump();
        EXPECT_TRUE(log.Has(LogLevel::kInfo, "GetEepromStatus, status int is 165")) << log.Dump();
    }
    // The empty name reads position 0, which has no record here.
    for (const char* name : {static_cast<const char*>(nullptr), "", "CAMERA_Q"}) {
        LogCapture log;
        // A value no stored byte can produce, so the check below proves that a failed read leaves
        // the output unwritten.
        int status = -7;
        EXPECT_EQ(GetEepromStatus(name, &status), -1);
        EXPECT_EQ(status, -7);
        EXPECT_TRUE(log.Has(LogLevel::kDebug, "GetEepromStatus, header might be empty")) << log.Dump();
    }
    EXPECT_EQ(GetEepromStatus("CAMERA_M1", nullptr), -1);
}

// SetEepromStatus does not create a record: without one it fails and the position stays empty.
// With one, a failed write must leave the old record, status 0x77 included, as the snapshot
// recorded it.
TEST_F(HeaderRecordTest, StatusNeedsAnExistingRecord) {
    LogCapture log;
    EXPECT_EQ(SetEepromStatus(6, 1), -1);
    EXPECT_TRUE(log.Has(LogLevel::kDebug, "SetEepromStatus, header might be empty")) << log.Dump();
    EXPECT_TRUE(ReadRecord(6).empty());

    PlantRecord(6, RecordWithLength(2, {5, 0, 0, 0}));
    auto before = device_.ProvbankSnapshot();
    provbank_fail_next(PROVBANK_OP_WRITE_REUSED, PROVBANK_ANY_TYPE, 1);
    EXPECT_EQ(SetEepromStatus(6, 1), -1);
    provbank_clear_faults();
    EXPECT_TRUE(log.Has(LogLevel::kError, "SetEepromStatus, WriteOemOtpHeaderFunc failed")) << log.Dump();
    EXPECT_EQ(device_.ProvbankSnapshot(), before);
}

}  // namespace
