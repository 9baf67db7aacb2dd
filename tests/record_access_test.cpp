// Record access: body chunking over the position's records, argument errors that touch nothing, header records
// of exactly 64 bytes by sub-type, and erase. The stand-in's files show which record got which bytes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "provbank/provbank.h"
#include "support/device_fixture.h"
#include "support/log_capture.h"

namespace {

using otp_test::Bytes;

// The chunk size the contract gives, which the public header must carry.
constexpr int kChunk = 65024;
static_assert(OTP_BODY_CHUNK_SIZE == kChunk && OTP_BODY_MAX_LENGTH == 2 * kChunk, "body limits");
using otp_layout::kPositionNames;

// Takes bits 16 to 23 of each generator state, because the low bits of such a generator repeat
// after short cycles. Unsigned arithmetic wraps, so a seed gives the same bytes on each run, and a
// shorter pattern is a prefix of a longer one with the same seed. The refused reads below rely on
// that prefix.
Bytes Pattern(size_t length, unsigned seed) {
    Bytes b(length);
    unsigned x = seed * 2654435761u + 1;
    for (auto& byte : b) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

const char* Chars(const Bytes& b) {
    return reinterpret_cast<const char*>(b.data());
}

std::string Row(unsigned position) {
    return "position: " + std::to_string(position) + ", name: " + kPositionNames[position];
}

// googletest builds a new fixture object for each test, so log_ is not shared between tests. Tests
// with several steps clear it just before the call under test, so that the exact line lists hold
// that call's lines only.
class RecordAccess : public otp_test::DeviceTest {
protected:
    // Old contents in every body record and header record, so a test sees what was (not) replaced.
    void FillStore() {
        // Types 340 to 346 are the first body records of positions 0 to 6, and 347 is the second
        // record, which position 0 alone has. Each gets its type as seed, so the old contents
        // differ and a write into the wrong record shows.
        for (int type = 340; type <= 347; ++type) {
            ASSERT_EQ(0, rmt_provbank_write(type, 100, Pattern(100, type).data()));
        }
        // Header records share type 204 and are told apart by sub-type, 0x10 plus the position.
        for (int sub = 0x10; sub <= 0x16; ++sub) {
            ASSERT_EQ(0, rmt_provbank_write_for_reused(204, sub, 64, Pattern(64, sub).data()));
        }
    }
    otp_test::LogCapture log_;
};

struct ChunkCase {
    int length;
    bool stored;  // false: refused for the record type of chunk 1
};

TEST_F(RecordAccess, Position0SplitsTheBodyAt65024) {
    // Both sides of the chunk edge: 65024 still fits record 340, 65025 puts a single byte into
    // 347, and 130048 fills both.
    for (int length : {1, kChunk, kChunk + 1, 2 * kChunk}) {
        SCOPED_TRACE(length);
        // Refilling on each turn puts the 100 old bytes back into 347, so the untouched check
        // compares with known contents and not with leftovers of the previous length.
        FillStore();
        log_.Clear();
        Bytes body = Pattern(length, length);
        ASSERT_EQ(0, WriteOemOtpInfoFunc(0, "", Chars(body), length)) << log_.Dump();

        int first = length < kChunk ? length : kChunk;
        // The whole record is compared, so length 1 also proves that the 100 old bytes are gone
        // and not merely overwritten at the front.
        EXPECT_EQ(Bytes(body.begin(), body.begin() + first), device_.BodyRecord(340));
        std::vector<std::string> want = {"6 WriteOemOtpInfoFunc: index: 0, success write " + std::to_string(first) +
                                         " byte to provbank type 340, " + Row(0)};
        if (length > kChunk) {
            EXPECT_EQ(Bytes(body.begin() + kChunk, body.end()), device_.BodyRecord(347));
            want.push_back("6 WriteOemOtpInfoFunc: index: 1, success write " + std::to_string(length - kChunk) +
                           " byte to provbank type 347, " + Row(0));
        } else {
            EXPECT_EQ(Pattern(100, 347), device_.BodyRecord(347)) << "the second record was touched";
        }
        want.push_back("4 WriteOemOtpInfoFunc: write body to provbank success, " + Row(0));
        EXPECT_EQ(want, log_.Lines());

        log_.Clear();
        // The 16 extra bytes are a guard: they must still be 0xEE afterwards, which shows that the
        // last chunk is cut to the remaining length.
        Bytes back(length + 16, 0xEE);
        ASSERT_EQ(0, ReadOemOtpInfoFunc(0, "", back.data(), length)) << log_.Dump();
        EXPECT_EQ(body, Bytes(back.begin(), back.begin() + length));
        EXPECT_EQ(Bytes(16, 0xEE), Bytes(back.begin() + length, back.end())) << "read past the length";
        want = {"6 ReadOemOtpInfoFunc: index: 0, success read " + std::to_string(first) +
                " byte from provbank type 340, " + Row(0)};
        if (length > kChunk) {
            want.push_back("6 ReadOemOtpInfoFunc: index: 1, success read " + std::to_string(length - kChunk) +
                           " byte from provbank type 347, " + Row(0));
        }
        want.push_back("4 ReadOemOtpInfoFunc: read body success, length: " + std::to_string(length) + ", " + Row(0));
        EXPECT_EQ(want, log_.Lines());
    }
}

TEST_F(RecordAccess, Positions1To6HoldOneChunkOnly) {
    FillStore();
    for (unsigned position = 1; position <= 6; ++position) {
        SCOPED_TRACE(position);
        const int type = 340 + static_cast<int>(position);
        // The order matters: the accepted 65024-byte body goes first and replaces the 100 old
        // bytes. The two refused reads depend on it, since chunk 0 could not be read in full from
        // a 100-byte record.
        for (ChunkCase c : {ChunkCase{kChunk, true}, ChunkCase{kChunk + 1, false}, ChunkCase{2 * kChunk, false}}) {
            SCOPED_TRACE(c.length);
            auto before = device_.ProvbankSnapshot();
            log_.Clear();
            Bytes body = Pattern(c.length, position);
            Bytes back(c.length, 0);
            if (c.stored) {
                ASSERT_EQ(0, WriteOemOtpInfoFunc(position, "", Chars(body), c.length)) << log_.Dump();
                EXPECT_EQ(body, device_.BodyRecord(type));
                EXPECT_EQ((std::vector<std::string>{
                              "6 WriteOemOtpInfoFunc: index: 0, success write 65024 byte to provbank type " +
                                  std::to_string(type) + ", " + Row(position),
                              "4 WriteOemOtpInfoFunc: write body to provbank success, " + Row(position)}),
                          log_.Lines());
                ASSERT_EQ(0, ReadOemOtpInfoFunc(position, "", back.data(), c.length));
                EXPECT_EQ(body, back);
                continue;
            }
            std::string invalid =
                ": index: 1, invalid provbank type 354, " + Row(position) + ", otp length: " + std::to_string(c.length);
            EXPECT_EQ(-1, WriteOemOtpInfoFunc(position, "", Chars(body), c.length));
            EXPECT_EQ(-1, ReadOemOtpInfoFunc(position, "", back.data(), c.length));
            // The write checks both types before it stores anything; the read takes chunk 0 before it meets the
            // missing record of chunk 1.
            EXPECT_EQ((std::vector<std::string>{"6 WriteOemOtpInfoFunc" + invalid,
                                                "6 ReadOemOtpInfoFunc: index: 0, success read 65024 byte from "
                                                "provbank type " +
                                                    std::to_string(type) + ", " + Row(position),
                                                "6 ReadOemOtpInfoFunc" + invalid}),
                      log_.Lines());
            EXPECT_EQ(before, device_.ProvbankSnapshot()) << "a refused body touched the partition";
            // By the prefix property of Pattern this is the body the accepted case stored. The
            // resize appends the zeros that back started with, one for 65025 and 65024 for 130048,
            // because chunk 1 is never copied.
            Bytes want = Pattern(kChunk, position);
            want.resize(c.length, 0);
            EXPECT_EQ(want, back);
        }
    }
}

// A read past the one record of positions 1 to 6 whose chunk 0 cannot be read ends at that chunk.
TEST_F(RecordAccess, ReadPastTheOnlyRecordStopsAtAnUnreadableChunk0) {
    // Without FillStore the partition is empty, so type 341 is absent. The one extra byte asks for
    // chunk 1 too, yet no line about type 354 may appear, as the read ends at its first failure.
    Bytes back(kChunk + 1, 0);
    EXPECT_EQ(-1, ReadOemOtpInfoFunc(1, "", back.data(), kChunk + 1));
    EXPECT_EQ((std::vector<std::string>{"6 ReadOemOtpInfoFunc: read body from provbank failed, " + Row(1)}),
              log_.Lines());
}

TEST_F(RecordAccess, BadBodyLengthIsRefusedBeforeThePartition) {
    FillStore();
    auto before = device_.ProvbankSnapshot();
    // One byte above the maximum, so length 130049 would stay inside these buffers even if it were
    // let through. INT_MAX would not, so that case relies on the length check coming before any
    // copy.
    Bytes data = Pattern(2 * kChunk + 1, 1);
    Bytes buffer(2 * kChunk + 1, 0x5A);
    for (int length : {0, -1, INT_MIN, 2 * kChunk + 1, INT_MAX}) {
        // Position 1 has no second record, yet 130049 bytes must give the length message and not
        // the invalid type one: the length is checked first.
        for (unsigned position : {0u, 1u}) {
            log_.Clear();
            EXPECT_EQ(-1, WriteOemOtpInfoFunc(position, "", Chars(data), length));
            EXPECT_EQ(-1, ReadOemOtpInfoFunc(position, "", buffer.data(), length));
            std::string tail = ": invalid otp body length: " + std::to_string(length);
            EXPECT_EQ((std::vector<std::string>{"6 WriteOemOtpInfoFunc" + tail, "6 ReadOemOtpInfoFunc" + tail}),
                      log_.Lines());
        }
    }
    EXPECT_EQ(before, device_.ProvbankSnapshot());
    EXPECT_EQ(Bytes(2 * kChunk + 1, 0x5A), buffer);
}

TEST_F(RecordAccess, NullArgumentsReturnAtOnceWithoutAMessage) {
    FillStore();
    auto before = device_.ProvbankSnapshot();
    log_.Clear();
    Bytes data = Pattern(64, 1);
    unsigned char buffer[64] = {};
    EXPECT_EQ(-1, WriteOemOtpHeaderFunc(0, nullptr, Chars(data)));
    EXPECT_EQ(-1, WriteOemOtpHeaderFunc(0, "", nullptr));
    EXPECT_EQ(-1, ReadOemOtpHeaderFunc(0, nullptr, buffer));
    EXPECT_EQ(-1, ReadOemOtpHeaderFunc(0, "", nullptr));
    EXPECT_EQ(-1, WriteOemOtpInfoFunc(0, nullptr, Chars(data), 64));
    EXPECT_EQ(-1, WriteOemOtpInfoFunc(0, "", nullptr, 64));
    EXPECT_EQ(-1, WriteOemOtpInfoFunc(0, "", nullptr, 0));  // NULL is checked before the length
    EXPECT_EQ(-1, ReadOemOtpInfoFunc(0, nullptr, buffer, 64));
    EXPECT_EQ(-1, ReadOemOtpInfoFunc(0, "", nullptr, 64));
    // An empty name would erase position 0; null must not fall back to that.
    EXPECT_EQ(-1, EraseOemOtpInfoFunc(nullptr));
    EXPECT_EQ(0u, log_.Count()) << log_.Dump();
    EXPECT_EQ(before, device_.ProvbankSnapshot());
}

TEST_F(RecordAccess, NoRowIsRefusedBeforeThePartition) {
    FillStore();
    auto before = device_.ProvbankSnapshot();
    Bytes data = Pattern(64, 1);
    unsigned char buffer[64] = {};
    const std::string debug = "3 GetInfoTblByName, positonName CAMERA_X not found in the map. ";
    // One signature lets a single loop run all the calls, with each lambda using the pointer it
    // needs. Lambdas without captures convert to this plain function pointer.
    struct Case {
        const char* what;
        int (*call)(const char* data, unsigned char* buffer);
        const char* ownMessage;  // nullptr: only the lookup's message
    };
    const Case cases[] = {
        {"header write", [](const char* d, unsigned char*) { return WriteOemOtpHeaderFunc(0, "CAMERA_X", d); },
         "6 WriteOemOtpHeaderFunc: no satisfied item found"},
        {"header read", [](const char*, unsigned char* b) { return ReadOemOtpHeaderFunc(0, "CAMERA_X", b); },
         "6 ReadOemOtpHeaderFunc: no satisfied item found"},
        {"body write", [](const char* d, unsigned char*) { return WriteOemOtpInfoFunc(0, "CAMERA_X", d, 64); },
         "6 WriteOemOtpInfoFunc: no satisfied item found"},
        {"body read", [](const char*, unsigned char* b) { return ReadOemOtpInfoFunc(0, "CAMERA_X", b, 64); }, nullptr},
        {"erase", [](const char*, unsigned char*) { return EraseOemOtpInfoFunc("CAMERA_X"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.Clear();
        // Where a position is passed it is the valid 0, so -1 also shows that an unknown name does
        // not fall back to the position.
        EXPECT_EQ(-1, c.call(Chars(data), buffer));
        auto lines = log_.Lines();
        ASSERT_EQ(c.ownMessage ? 2u : 1u, lines.size()) << log_.Dump();
        // With start 0, rfind can match only at the front, so this is a starts-with check; the
        // rest of the message is left open.
        EXPECT_EQ(0u, lines[0].rfind(debug, 0)) << lines[0];
        if (c.ownMessage) {
            EXPECT_EQ(c.ownMessage, lines[1]);
        }
    }
    log_.Clear();
    // 7 is one past the last row, and the empty name forces the lookup by position. Each call logs
    // two lines, the lookup's and then its own, which puts the calls' own messages at indexes 1
    // and 3.
    EXPECT_EQ(-1, WriteOemOtpInfoFunc(7, "", Chars(data), 64));
    EXPECT_EQ(-1, WriteOemOtpHeaderFunc(7, "", Chars(data)));
    auto lines = log_.Lines();
    ASSERT_EQ(4u, lines.size()) << log_.Dump();
    EXPECT_EQ(0u, lines[0].rfind("3 GetInfoTblByPosition, position 7 not found in the map. ", 0)) << lines[0];
    EXPECT_EQ("6 WriteOemOtpInfoFunc: no satisfied item found", lines[1]);
    EXPECT_EQ("6 WriteOemOtpHeaderFunc: no satisfied item found", lines[3]);
    EXPECT_EQ(before, device_.ProvbankSnapshot());
    EXPECT_EQ(Bytes(64, 0), Bytes(buffer, buffer + 64));
}

TEST_F(RecordAccess, NameSelectsTheBodyRecordsOverThePosition) {
    Bytes body = Pattern(500, 9);
    // CAMERA_M2 is row 4 and type 344, while position 5 would lead to 345. The name must win, and
    // the disagreement is no error.
    ASSERT_EQ(0, WriteOemOtpInfoFunc(5, "CAMERA_M2", Chars(body), 500));
    EXPECT_EQ(body, device_.BodyRecord(344));
    EXPECT_EQ((std::map<std::string, Bytes>{{"body_344", body}}), device_.ProvbankSnapshot());
    Bytes back(500);
    ASSERT_EQ(0, ReadOemOtpInfoFunc(0, "CAMERA_M2", back.data(), 500));
    EXPECT_EQ(body, back);
}

TEST_F(RecordAccess, ReadingMoreThanTheRecordsHoldFails) {
    // Record 347 gets 10 bytes. Asking for 65035 needs 11 from it, and the read must fail instead
    // of delivering less. Chunk 0 has been read by then, as its line shows.
    Bytes body = Pattern(kChunk + 10, 3);
    ASSERT_EQ(0, WriteOemOtpInfoFunc(0, "", Chars(body), kChunk + 10));
    Bytes back(2 * kChunk);
    log_.Clear();
    EXPECT_EQ(-1, ReadOemOtpInfoFunc(0, "", back.data(), kChunk + 11));
    EXPECT_EQ((std::vector<std::string>{
                  "6 ReadOemOtpInfoFunc: index: 0, success read 65024 byte from provbank type 340, " + Row(0),
                  "6 ReadOemOtpInfoFunc: read body from provbank failed, " + Row(0)}),
              log_.Lines());
}

TEST_F(RecordAccess, HeaderRecordIsAlwaysExactly64BytesUnderSubType0x10PlusPosition) {
    for (unsigned position = 0; position < 7; ++position) {
        Bytes header = Pattern(100, position + 50);  // a longer buffer: only its first 64 bytes are stored
        log_.Clear();
        ASSERT_EQ(0, WriteOemOtpHeaderFunc(position, "", Chars(header)));
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 64), device_.ReusedRecord(204, 0x10 + position));
        EXPECT_EQ(
            (std::vector<std::string>{"4 WriteOemOtpHeaderFunc: write header to provbank success, " + Row(position)}),
            log_.Lines());

        // The header calls take no length, so the 36 bytes after the first 64 act as a guard.
        Bytes back(100, 0xC3);
        log_.Clear();
        ASSERT_EQ(0, ReadOemOtpHeaderFunc(position, "", back.data()));
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 64), Bytes(back.begin(), back.begin() + 64));
        EXPECT_EQ(Bytes(36, 0xC3), Bytes(back.begin() + 64, back.end())) << "read past 64 bytes";
        EXPECT_EQ(
            (std::vector<std::string>{"4 ReadOemOtpHeaderFunc: read header from provbank success, " + Row(position)}),
            log_.Lines());
    }
    // One file per position: no two positions share a sub-type, and no body record was created.
    auto files = device_.ProvbankSnapshot();
    EXPECT_EQ(7u, files.size());
}

TEST_F(RecordAccess, HeaderNameSelectsTheSubType) {
    Bytes a = Pattern(64, 1), b = Pattern(64, 2);
    ASSERT_EQ(0, WriteOemOtpHeaderFunc(5, "", Chars(a)));
    ASSERT_EQ(0, WriteOemOtpHeaderFunc(5, "CAMERA_M", Chars(b)));
    EXPECT_EQ(a, device_.ReusedRecord(204, 0x15));
    EXPECT_EQ(b, device_.ReusedRecord(204, 0x10));
    unsigned char back[64];
    ASSERT_EQ(0, ReadOemOtpHeaderFunc(2, "CAMERA_S2", back));
    EXPECT_EQ(a, Bytes(back, back + 64));
}

TEST_F(RecordAccess, ReadingAnAbsentHeaderFails) {
    unsigned char back[64];
    EXPECT_EQ(-1, ReadOemOtpHeaderFunc(4, "", back));
    EXPECT_EQ((std::vector<std::string>{"6 ReadOemOtpHeaderFunc: read header from provbank failed, " + Row(4)}),
              log_.Lines());
}

TEST_F(RecordAccess, EraseOfPosition0RemovesBothBodyRecordsOnly) {
    FillStore();
    auto expected = device_.ProvbankSnapshot();
    expected.erase("body_340");
    expected.erase("body_347");
    log_.Clear();
    // Erase takes a name only, and an empty one means position 0. The message inserts the name as
    // passed, which leaves two spaces before "success".
    EXPECT_EQ(0, EraseOemOtpInfoFunc(""));
    EXPECT_EQ(expected, device_.ProvbankSnapshot());
    EXPECT_EQ((std::vector<std::string>{"4 EraseOemOtpInfoFunc: rmt_provbank_erase for  success"}), log_.Lines());
    log_.Clear();
    EXPECT_EQ(0, EraseOemOtpInfoFunc("CAMERA_M"));  // already absent
    EXPECT_EQ((std::vector<std::string>{"4 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M success"}),
              log_.Lines());
}

TEST_F(RecordAccess, EraseOfPositions1To6SkipsTheMissingSecondRecord) {
    for (unsigned position = 1; position < 7; ++position) {
        FillStore();
        auto expected = device_.ProvbankSnapshot();
        expected.erase("body_" + std::to_string(340 + position));
        log_.Clear();
        EXPECT_EQ(0, EraseOemOtpInfoFunc(kPositionNames[position]));
        EXPECT_EQ(expected, device_.ProvbankSnapshot());
        EXPECT_EQ(
            (std::vector<std::string>{
                "6 EraseOemOtpInfoFunc: index: 1, skip not valid provbank type 354, " + Row(position),
                std::string("4 EraseOemOtpInfoFunc: rmt_provbank_erase for ") + kPositionNames[position] + " success"}),
            log_.Lines());
    }
}

}  // namespace
