// Every provbank call of every OTP operation that touches the store, made to fail in turn: the operation's result,
// the failing step's messages, the partition lock released, and the store left as it was up to the last write that
// succeeded (records written before the failing call keep their new bytes; nothing is rolled back).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "camera_oem_interface/partition_lock.h"
#include "provbank/provbank.h"
#include "support/planted_copy.h"

namespace {

using otp_test::ByteResult;
using otp_test::Bytes;
using otp_test::DeviceRoot;
using otp_test::NewPacked;
using otp_test::Outcome;
using otp_test::StoredHeader;
using otp_test::StoredPacked;
using otp_test::UpperFuseId;
using Snapshot = std::map<std::string, Bytes>;

const std::string kRow = "position: 0, name: CAMERA_M";
const std::string kHeaderReadFailed = "6 ReadOemOtpHeaderFunc: read header from provbank failed, " + kRow;
const std::string kHeaderWriteFailed = "6 WriteOemOtpHeaderFunc: write header to provbank failed, " + kRow;
const std::string kReadHeaderFailed = "6 ReadOemOtpHeader, position: 0, read header failed";
const std::string kBodyReadFailed = "6 ReadOemOtpInfoFunc: read body from provbank failed, " + kRow;
const std::string kBodyWriteFailed = "6 WriteOemOtpInfoFunc: write body to provbank failed, " + kRow;
// The failure line for a body record carries no index, so the same text stands for either record.
// Only this success line in front of it shows that the first record went through and the second
// one failed.
const std::string kChunk0Read =
    "6 ReadOemOtpInfoFunc: index: 0, success read 65024 byte from provbank type 340, " + kRow;
const std::string kChunk0Written =
    "6 WriteOemOtpInfoFunc: index: 0, success write 65024 byte to provbank type 340, " + kRow;
// Key of the header record in a store snapshot; body records appear there as body_340 and
// body_347.
const std::string kHeaderRecord = "reused_204_16";
// Offset of the status inside the header record, counted from 0.
constexpr size_t kStatusByte = 54;

using Lines = std::vector<std::string>;

// Keeps the order of the parts, which is the order the messages are expected in. An empty part
// adds nothing, so callers can pass {} when an operation logs no line of its own.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What one failing call leads to.
struct Expect {
    // The operation's result first, then the outputs the case looks at, in the same layout as
    // OperationCase::success.
    Outcome outcome;
    Lines lines;
    // Snapshot keys. A record that a successful run removes is expected to be gone, so an erase
    // lists its records here just as a write does.
    std::set<std::string> written{};  // records that hold what a successful run leaves; all others as before
    // Needed where the failure itself changes the header that gets written, so that the record
    // matches neither the old store nor a clean run. A negative value means no override.
    int headerStatus = -1;            // when set, the header record's status byte afterwards
};

// One operation together with its whole failure table. The walk indexes calls by call number, so
// an operation that gains, loses or reorders a provbank call needs its table changed to match.
struct OperationCase {
    const char* name;
    // Called once without a fault and once more for each entry in calls, each time on a newly
    // planted device, so it must not rely on anything an earlier run left behind.
    std::function<Outcome()> run;
    Outcome success;
    std::vector<Expect> calls;  // one per provbank call, in the order the operation makes them
};

// The failure sequences shared by several operations.
const Lines kHeaderRead = {kHeaderReadFailed, kReadHeaderFailed};
// Failure at the first body record: no success line comes before it.
const Lines kBodyChunk0 = {kBodyReadFailed};
const Lines kBodyChunk1 = {kChunk0Read, kBodyReadFailed};
const Lines kOnlyChunk0 = {kBodyReadFailed, "6 CheckOemOtpOnly, ReadOemOtpInfoFunc failed"};
// CheckOemOtpOnly adds its own line after the one from the body read, whichever of the two records
// failed.
const Lines kOnlyChunk1 = {kChunk0Read, kBodyReadFailed, "6 CheckOemOtpOnly, ReadOemOtpInfoFunc failed"};
const Lines kCheckOnlyFailed = {"6 CheckOemOtpInfo, CheckOemOtpOnly failed"};

// The full check makes three calls: the header, then the two body records. The caller passes what
// differs between operations: the lines it logs itself once the check has failed, and the outcome
// it then reports. CheckOemOtpInfo passes {} and {-1}, while GetOemOtpStatus passes {0, 0} because
// it succeeds and reports the copy as not valid.
std::vector<Expect> FullCheckCalls(const Lines& after, const Outcome& failed) {
    return {
        {failed, Join({kHeaderRead, {"6 CheckOemOtpInfo, ReadOemOtpHeader failed"}, after})},
        {failed, Join({kOnlyChunk0, kCheckOnlyFailed, after})},
        {failed, Join({kOnlyChunk1, kCheckOnlyFailed, after})},
    };
}

// Same three reads as the full check, header then both body records, but without CheckOemOtpOnly's
// line. An operation built on GetVendorCode appends its own messages through after.
std::vector<Expect> VendorCodeCalls(const Lines& after, const Outcome& failed) {
    return {
        {failed, Join({kHeaderRead, {"6 GetVendorCode, ReadOemOtpHeader failed"}, after})},
        {failed, Join({kBodyChunk0, {"6 GetVendorCode, ReadOemOtpInfoFunc failed"}, after})},
        {failed, Join({kBodyChunk1, {"6 GetVendorCode, ReadOemOtpInfoFunc failed"}, after})},
    };
}

// Four calls in this order: body record 340, body record 347, the old header read for its status,
// the new header written. The header goes last, so a failure there leaves the new body beside the
// old header, and a failure at the second record leaves one new and one old body record. Only the
// failed status read still ends in success.
std::vector<Expect> VerifiedWriteCalls() {
    const Lines bodyFailed = {"6 WriteOemOtpInfo: write otp body failed"};
    return {
        {{-1}, Join({{kBodyWriteFailed}, bodyFailed})},
        {{-1}, Join({{kChunk0Written, kBodyWriteFailed}, bodyFailed}), {"body_340"}},
        // The status carried over cannot be read: the new header gets 0xFF, as for a position without one.
        {{0},
         {kHeaderReadFailed, "3 GetEepromStatus, header might be empty"},
         {"body_340", "body_347", kHeaderRecord},
         0xFF},
        {{-1},
         {kHeaderWriteFailed, "6 WriteOemOtpHeader: write otp header failed",
          "3 WriteOemOtpHeaderItems, WriteOemOtpHeader failed"},
         {"body_340", "body_347"}},
    };
}

// GetCameraOemOtpStatus with each of its five calls failing: header, body (two records), then the digest check's
// body read (two records). `prefix` are the outputs written before the status.
std::vector<Expect> StatusCalls(const Outcome& prefix) {
    // Appends the status to a copy of the prefix: {0, 1} with status 3 gives {0, 1, 3}. The prefix
    // is captured by reference, so the lambda must not outlive this call.
    auto with = [&prefix](long long status) {
        Outcome o = prefix;
        o.push_back(status);
        return o;
    };
    // Logged only by the plain body read. The digest check's read goes through CheckOemOtpOnly
    // instead, which is why the last two entries end in that function's line and carry status 3
    // rather than 1.
    const Lines readFailed = {"6 ReadOemOtpInfo: read otp body failed, *"};
    return {
        {with(1), kHeaderRead},
        {with(1), Join({kBodyChunk0, readFailed})},
        {with(1), Join({kBodyChunk1, readFailed})},
        {with(3), kOnlyChunk0},
        {with(3), kOnlyChunk1},
    };
}

// The pointer is used after this function has returned, so NewBody() has to give a reference to
// lasting storage and not a temporary.
const char* NewBodyData() {
    return reinterpret_cast<const char*>(otp_test::NewBody().data());
}

// The first hex character of the stored module serial (at offset 7 for this sensor).
long long StoredSerialFirstChar() {
    // Hex text spells the high half of a byte first, so a byte 0x3A at offset 7 would give '3'.
    // The value is taken from the body that is planted, not written down as a constant.
    const Bytes body = otp_test::CopyBody(0);
    return otp_test::HexText(Bytes(body.begin() + 7, body.begin() + 8))[0];
}

// The table is built while gtest sets up the parameterized tests, before a device exists for any
// of them. Expected values computed here must therefore come from the planted data, while work
// that needs the store belongs inside the run lambdas.
std::vector<OperationCase> Cases() {
    // Static because the lambdas run long after this function has returned; it also lets them name
    // the buffer without capturing it. Its content is shared between cases and is not checked.
    static unsigned char buffer[otp_test::kTwoChunkBody];
    // Being constexpr, it can be passed by value inside the lambdas without a capture.
    constexpr int bodyLength = static_cast<int>(otp_test::kTwoChunkBody);
    // GetExtendName logs this after GetVendorCode's own failure lines, once the code it got back
    // is -1.
    const Lines kVendorCodeMinusOne = {"3 GetExtendName, vendorCode is -1"};
    const Lines kRewriteFailed = {"6 HandleKeySeg, snprintf_s failed", "6 HandleVendorName, HandleKeySeg failed"};
    return {
        // Record operations.
        {"WriteOemOtpHeaderFunc",
         [] { return Outcome{WriteOemOtpHeaderFunc(0, "", NewBodyData())}; },
         {0},
         {{{-1}, {kHeaderWriteFailed}}}},
        {"ReadOemOtpHeaderFunc",
         [] { return Outcome{ReadOemOtpHeaderFunc(0, "", buffer)}; },
         {0},
         {{{-1}, {kHeaderReadFailed}}}},
        {"WriteOemOtpInfoFunc",
         [] { return Outcome{WriteOemOtpInfoFunc(0, "", NewBodyData(), bodyLength)}; },
         {0},
         {{{-1}, {kBodyWriteFailed}}, {{-1}, {kChunk0Written, kBodyWriteFailed}, {"body_340"}}}},
        {"ReadOemOtpInfoFunc",
         [] { return Outcome{ReadOemOtpInfoFunc(0, "", buffer, bodyLength)}; },
         {0},
         {{{-1}, kBodyChunk0}, {{-1}, kBodyChunk1}}},
        {"EraseOemOtpInfoFunc",
         [] { return Outcome{EraseOemOtpInfoFunc("CAMERA_M")}; },
         {0},
         {{{-1}, {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M failed"}},
          {{-1}, {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M failed"}, {"body_340"}}}},
        // Header record, status byte and length.
        {"ReadOemOtpHeader",
         [] {
             // Only the result of the read is looked at; the header is cleared so that the call
             // starts from known bytes.
             OtpHeader header;
             std::memset(&header, 0, sizeof(header));
             return Outcome{ReadOemOtpHeader(0, &header)};
         },
         {0},
         {{{-1}, kHeaderRead}}},
        {"WriteOemOtpHeader",
         [] { return Outcome{WriteOemOtpHeader(StoredHeader())}; },
         {0},
         {{{-1}, {kHeaderWriteFailed, "6 WriteOemOtpHeader: write otp header failed"}}}},
        {"WriteOemOtpHeaderItems",
         [] {
             // The stored copy's own hash and length are written back. If the first call, the
             // status read, fails, the operation still returns 0 and writes the header with status
             // 0xFF; only the failing write gives -1.
             const OtpHeader h = StoredHeader();
             return Outcome{
                 WriteOemOtpHeaderItems("CAMERA_M", otp_test::CopyFuseId(0).c_str(), h.hash, 0, "2", h.otpLength)};
         },
         {0},
         {{{0}, {kHeaderReadFailed, "3 GetEepromStatus, header might be empty"}, {kHeaderRecord}, 0xFF},
          {{-1},
           {kHeaderWriteFailed, "6 WriteOemOtpHeader: write otp header failed",
            "3 WriteOemOtpHeaderItems, WriteOemOtpHeader failed"}}}},
        {"GetEepromStatus",
         [] {
             // -7 is a marker that the expected outcomes use for an output left alone: {-1, -7}
             // shows that a failed read does not touch the caller's status.
             int status = -7;
             int result = GetEepromStatus("CAMERA_M", &status);
             return Outcome{result, status};
         },
         {0, otp_test::kStoredStatus},
         {{{-1, -7}, {kHeaderReadFailed, "3 GetEepromStatus, header might be empty"}}}},
        {"SetEepromStatus",
         [] { return Outcome{SetEepromStatus(0, 0x133)}; },
         {0},
         {{{-1}, {kHeaderReadFailed, "3 SetEepromStatus, header might be empty"}},
          {{-1}, {kHeaderWriteFailed, "6 SetEepromStatus, WriteOemOtpHeaderFunc failed"}}}},
        {"GetOemOtpLength",
         [] { return Outcome{GetOemOtpLength(0)}; },
         {static_cast<long long>(otp_test::kTwoChunkBody)},
         {{{-1}, kHeaderRead}}},
        // Plain body access.
        {"ReadOemOtpInfo",
         [] { return Outcome{ReadOemOtpInfo(0, buffer, bodyLength)}; },
         {0},
         {{{-1}, Join({kBodyChunk0, {"6 ReadOemOtpInfo: read otp body failed, *"}})},
          {{-1}, Join({kBodyChunk1, {"6 ReadOemOtpInfo: read otp body failed, *"}})}}},
        {"WriteOemOtpInfo",
         [] { return Outcome{WriteOemOtpInfo("CAMERA_M", NewBodyData(), bodyLength)}; },
         {0},
         {{{-1}, {kBodyWriteFailed, "6 WriteOemOtpInfo: write otp body failed"}},
          {{-1}, {kChunk0Written, kBodyWriteFailed, "6 WriteOemOtpInfo: write otp body failed"}, {"body_340"}}}},
        {"EraseProvbank",
         [] { return Outcome{EraseProvbank("CAMERA_M")}; },
         {0},
         {{{-1},
           {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M failed", "6 EraseProvbank, erase body failed"}},
          {{-1},
           {"6 EraseOemOtpInfoFunc: rmt_provbank_erase for CAMERA_M failed", "6 EraseProvbank, erase body failed"},
           {"body_340"}}}},
        // Verified writes.
        {"WriteOemOtpInfoFromDiag",
         [] { return Outcome{WriteOemOtpInfoFromDiag(0, NewPacked().otpText.c_str(), NewPacked().checkHash.c_str())}; },
         {0},
         VerifiedWriteCalls()},
        {"WriteOemOtpInfoFromHidl",
         [] { return Outcome{WriteOemOtpInfoFromHidl(0, NewPacked().otpText.c_str(), NewPacked().checkHash.c_str())}; },
         {0},
         VerifiedWriteCalls()},
        // Integrity checks.
        {"CheckOemOtpInfo", [] { return Outcome{CheckOemOtpInfo(0)}; }, {0}, FullCheckCalls({}, {-1})},
        {"CheckOemOtpInfoByName",
         [] { return Outcome{CheckOemOtpInfoByName("CAMERA_M")}; },
         {0},
         FullCheckCalls({}, {-1})},
        {"CheckOemOtpInfoByHash",
         [] {
             const Bytes body = otp_test::CopyBody(0);
             return Outcome{CheckOemOtpInfoByHash(0, otp_test::Sha256Hex(body).c_str())};
         },
         {0},
         [] {
             // The first three entries are the full check's reads, each followed by this
             // operation's own line.
             std::vector<Expect> calls = FullCheckCalls({"6 CheckOemOtpInfoByHash, CheckOemOtpInfo failed"}, {-1});
             // A fourth call follows a check that passed: CheckHeaderHash reads the header record
             // again, so it can fail even though the first header read worked.
             calls.push_back({{-1}, Join({kHeaderRead, {"6 CheckHeaderHash, ReadOemOtpHeader failed"}})});
             return calls;
         }()},
        {"CheckOemOtpOnly",
         [] { return Outcome{CheckOemOtpOnly("CAMERA_M", StoredHeader())}; },
         {0},
         {{{-1}, kOnlyChunk0}, {{-1}, kOnlyChunk1}}},
        // Status queries.
        {"GetCameraOemOtpStatus", [] { return Outcome{GetCameraOemOtpStatus("CAMERA_M")}; }, {0}, StatusCalls({})},
        {"GetOemOtpStatus",
         [] {
             // Unlike GetEepromStatus, a failure here does overwrite the output: the marker -7
             // becomes 0 and the result stays 0.
             int valid = -7;
             int result = GetOemOtpStatus("CAMERA_M", &valid);
             return Outcome{result, valid};
         },
         {0, 1},
         FullCheckCalls({}, {0, 0})},
        {"GetOemOtpStatusByPosition",
         [] {
             // Markers again. The expected outcomes start with {0, 1}, so even with a failing
             // store the call succeeds and reports the camera as supported; only the last value
             // changes.
             int support = -7;
             int status = -7;
             int result = GetOemOtpStatusByPosition(0, &support, &status);
             return Outcome{result, support, status};
         },
         {0, 1, 0},
         StatusCalls({0, 1})},
        // Content comparison.
        {"CheckOemOtpInfoWithHash",
         [] { return Outcome{CheckOemOtpInfoWithHash("CAMERA_M", StoredPacked().checkHash.c_str())}; },
         {0},
         [] {
             // Six calls: three for the full check, then CheckCompressData reads the header and
             // both body records again.
             std::vector<Expect> calls = FullCheckCalls({"6 CheckOemOtpInfoWithHash, CheckOemOtpInfo failed"}, {-1});
             calls.push_back({{-1}, Join({kHeaderRead, {"6 CheckCompressData, ReadOemOtpHeader failed"}})});
             calls.push_back({{-1}, Join({kBodyChunk0, {"6 CheckCompressData, ReadOemOtpInfoFunc failed"}})});
             calls.push_back({{-1}, Join({kBodyChunk1, {"6 CheckCompressData, ReadOemOtpInfoFunc failed"}})});
             return calls;
         }()},
        {"CheckCompressData",
         [] { return Outcome{CheckCompressData(0, UpperFuseId().c_str(), StoredPacked().checkHash.c_str())}; },
         {0},
         {{{-1}, Join({kHeaderRead, {"6 CheckCompressData, ReadOemOtpHeader failed"}})},
          {{-1}, Join({kBodyChunk0, {"6 CheckCompressData, ReadOemOtpInfoFunc failed"}})},
          {{-1}, Join({kBodyChunk1, {"6 CheckCompressData, ReadOemOtpInfoFunc failed"}})}}},
        {"CompareOemOtpContent",
         [] {
             // A reference is enough, since the text is used only during this call. The size
             // passed leaves out the terminating zero.
             const std::string& text = StoredPacked().otpText;
             return Outcome{CompareOemOtpContent(0, text.c_str(), text.size())};
         },
         {0},
         [] {
             // Also six calls, three of them the full check's. The second header read adds no line
             // of this operation's own.
             std::vector<Expect> calls = FullCheckCalls({"6 CompareOemOtpContent, CheckOemOtpInfo failed"}, {-1});
             const Lines readFailed = {"6 ReadOemOtpInfo: read otp body failed, *"};
             calls.push_back({{-1}, kHeaderRead});
             calls.push_back({{-1}, Join({kBodyChunk0, readFailed})});
             calls.push_back({{-1}, Join({kBodyChunk1, readFailed})});
             return calls;
         }()},
        // The use-case event: {events sent, RESULT} with the status the query found.
        {"RecordOtpUsecase",
         [] {
             // The function's result is not used, so the outcome is read back from the event it
             // sent.
             RecordOtpUsecase(0, "M030", 2);
             return otp_test::SentEvents();
         },
         {1, 2 * 65536 + 0},
         [] {
             // The prefix 1 is the number of events sent: the event goes out even when the status
             // query fails.
             std::vector<Expect> calls = StatusCalls({1});
             // The event's RESULT carries the third argument, 2, above the status: status 3
             // becomes 2 * 65536 + 3 = 131075.
             for (Expect& e : calls)
                 e.outcome.back() += 2 * 65536;
             return calls;
         }()},
        // Module identity.
        {"GetVendorCode",
         [] { return Outcome{GetVendorCode(0, 5)}; },
         {otp_test::kStoredVendorCode},
         VendorCodeCalls({}, {-1})},
        {"GetExtendName",
         [] {
             char out[30];
             // The filler shows whether the output was touched: '#' in the expected outcome means
             // the first byte was left alone on failure.
             std::memset(out, '#', sizeof(out));
             return ByteResult(GetExtendName(0, 5, "imx766_wide", out), out);
         },
         {0, 'i'},
         VendorCodeCalls(kVendorCodeMinusOne, {-1, '#'})},
        {"GetModuleSnFromProvbank",
         [] {
             // One entry only: this call reads the first body record and neither the header nor
             // the second record.
             char sn[64];
             std::memset(sn, '#', sizeof(sn));
             return ByteResult(GetModuleSnFromProvbank("CAMERA_M", sn, 60), sn);
         },
         {0, StoredSerialFirstChar()},
         {{{-1, '#'}, kBodyChunk0}}},
        {"UpdateVendorNameByPosition",
         [] {
             // The check looks at index 6, the '1' in abc_M010_xyz. A successful rewrite puts '3'
             // there; after a failure the filler '#' is still in place.
             char out[32];
             std::memset(out, '#', sizeof(out));
             return ByteResult(UpdateVendorNameByPosition(0, "abc_M010_xyz", out, sizeof(out)), out + 6);
         },
         {0, '3'},
         VendorCodeCalls(kRewriteFailed, {-1, '#'})},
        {"UpdateVendorNameFromProvbank",
         [] {
             // Rewritten in place, so a failure leaves the original '1' at index 6 where the
             // variant with a separate output leaves '#'.
             char name[32] = "abc_M010_xyz";
             return ByteResult(UpdateVendorNameFromProvbank("CAMERA_M", name, sizeof(name)), name + 6);
         },
         {0, '3'},
         VendorCodeCalls(kRewriteFailed, {-1, '1'})},
    };
}

// The store of a fresh device after `run` with the n-th provbank call failing (0: none), and what it logged.
struct FaultRun {
    // Copies of the record bytes, so they stay usable after the device they came from is gone.
    Snapshot before, after;
    Outcome outcome;
    Lines lines;
    std::string dump;
    unsigned long calls = 0;
};

// Each run gets its own device, so the effects of one failing call cannot reach the next. The copy
// is planted before the fault is armed, which keeps the planting's own provbank calls from failing
// and from being counted.
FaultRun RunWithFault(const OperationCase& c, unsigned long failAt) {
    DeviceRoot device;
    FaultRun r;
    otp_test::PlantValidCopy(device, 0);
    // An ASSERT inside the planting helper only leaves the helper, so the failure has to be
    // checked for here.
    if (::testing::Test::HasFatalFailure())
        return r;
    r.before = device.ProvbankSnapshot();
    {
        // Created after the planting, so that the captured lines are the operation's alone.
        otp_test::LogCapture log;
        provbank_fail_call(failAt);
        r.outcome = c.run();
        // Taken before the faults are cleared, so the number does not depend on what clearing does
        // to the counter.
        r.calls = provbank_call_count();
        provbank_clear_faults();
        r.lines = log.Lines();
        r.dump = log.Dump();
    }
    // Taken with no fault armed any more.
    r.after = device.ProvbankSnapshot();
    return r;
}

void ExpectLockFree() {
    // The try form returns at once with an error if a reader or a writer still holds the lock,
    // where a plain write lock could hang the test.
    int taken = pthread_rwlock_trywrlock(&otp::g_partitionLock);
    // When the lock was free it has just been taken here, so it must be given back before the next
    // operation runs.
    EXPECT_EQ(0, taken) << "the partition lock is still held";
    if (taken == 0)
        pthread_rwlock_unlock(&otp::g_partitionLock);
}

// gtest finds this by argument type and prints the case name instead of the object's raw bytes.
void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultInjection : public ::testing::TestWithParam<OperationCase> {
protected:
    // The armed fault is global state. RunWithFault clears it after the operation, but an
    // exception from the operation would skip that.
    void TearDown() override { provbank_clear_faults(); }
};

// The run without a fault serves three ends: it proves that the operation works, gives the number
// of calls to walk through, and supplies the record contents that a partly successful run is
// compared with.
TEST_P(FaultInjection, EachProvbankCallFailingInTurn) {
    const OperationCase& c = GetParam();
    const FaultRun clean = RunWithFault(c, 0);
    ASSERT_EQ(c.success, clean.outcome) << clean.dump;
    // Fatal, because with a different number of calls the table entries would be matched to the
    // wrong calls.
    ASSERT_EQ(c.calls.size(), clean.calls) << "provbank calls made without a fault\n" << clean.dump;

    for (size_t k = 1; k <= c.calls.size(); ++k) {
        SCOPED_TRACE("provbank call " + std::to_string(k) + " fails");
        const Expect& e = c.calls[k - 1];
        const FaultRun r = RunWithFault(c, k);
        // Proves that the call meant to fail was reached. More may follow: the verified write goes
        // on to write its header after its third call, the status read, has failed.
        EXPECT_GE(r.calls, k);
        EXPECT_EQ(e.outcome, r.outcome) << r.dump;
        otp_test::ExpectLog(r.lines, e.lines, r.dump);
        ExpectLockFree();

        // Starts from the untouched store, so a record that no entry names must still hold its old
        // bytes.
        Snapshot expected = r.before;
        for (const std::string& name : e.written) {
            // Missing after the clean run means the operation erases it. With the second erase
            // failing, body_340 is expected to be gone while body_347 stays.
            auto it = clean.after.find(name);
            if (it == clean.after.end())
                expected.erase(name);
            else
                expected[name] = it->second;
        }
        // Must come after the loop, which copies the whole header from the clean run and would
        // overwrite the byte. For the failed status read, 255 then replaces the carried-over
        // status at offset 54. Both at() and an absent record fail loudly: a header too short for
        // that offset throws.
        if (e.headerStatus >= 0)
            expected[kHeaderRecord].at(kStatusByte) = static_cast<unsigned char>(e.headerStatus);
        // Whole maps are compared, so an unexpected extra record fails as well as a changed one.
        EXPECT_TRUE(expected == r.after) << "store after the failure differs from the expected records";
    }
}

// The counter the walk relies on: only the n-th counted call fails, and it leaves the store alone.
TEST(ProvbankCallFault, FailsExactlyTheCountedCall) {
    DeviceRoot device;
    const unsigned char bytes[4] = {1, 2, 3, 4};
    unsigned char out[4] = {};
    provbank_fail_call(3);
    EXPECT_EQ(0, rmt_provbank_write(340, 4, bytes));
    EXPECT_NE(0, rmt_provbank_read(340, 0, out));  // refused for its length: not counted
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));
    // The third counted call: the write was the first and the accepted read the second.
    EXPECT_NE(0, rmt_provbank_erase(340));
    // The record survived the failed erase, and the fault does not stick: the fourth call works
    // again.
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));
    EXPECT_EQ(4UL, provbank_call_count());
    provbank_clear_faults();
    EXPECT_EQ(Bytes(bytes, bytes + 4), device.BodyRecord(340));
}

// The hook runs once, right before the n-th counted call does its work; what the hook itself calls is not counted.
TEST(ProvbankCallHook, RunsOnceBeforeTheCountedCall) {
    DeviceRoot device;
    const unsigned char first[4] = {1, 2, 3, 4};
    const unsigned char second[4] = {5, 6, 7, 8};
    unsigned char out[4] = {};
    struct Seen {
        int runs = 0;
        const unsigned char* bytes;
    } seen{0, second};
    // Without captures the lambda can be passed as a plain function pointer; its state travels
    // through context.
    auto hook = [](void* context) {
        auto* s = static_cast<Seen*>(context);
        ++s->runs;
        rmt_provbank_write(340, 4, s->bytes);
    };
    ASSERT_EQ(0, rmt_provbank_write(340, 4, first));
    // Armed after the first write, which is therefore not counted: the next read is call 1 and the
    // one after it call 2.
    provbank_before_call(2, hook, &seen);
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));
    EXPECT_EQ(Bytes(first, first + 4), Bytes(out, out + 4));
    EXPECT_EQ(0, seen.runs);
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));  // the hook's write lands before this read
    EXPECT_EQ(Bytes(second, second + 4), Bytes(out, out + 4));
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));
    EXPECT_EQ(1, seen.runs);
    // Three reads; the hook's own write would have made it four.
    EXPECT_EQ(3UL, provbank_call_count());

    // The read after the clear is the very call this hook was armed for, so the run count staying
    // at 1 shows that clearing removes a pending hook.
    provbank_before_call(1, hook, &seen);
    provbank_clear_faults();
    EXPECT_EQ(0, rmt_provbank_read(340, 4, out));
    EXPECT_EQ(1, seen.runs) << "a cleared hook ran";
}

// gtest accepts only letters, digits and underscores here and needs each name to be unique, which
// limits what OperationCase::name may hold.
std::string CaseName(const ::testing::TestParamInfo<OperationCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OtpOperations, FaultInjection, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
