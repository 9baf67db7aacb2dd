// Comparing the stored copy with a caller's data: by check digest over the body compressed again at zlib's
// default level, and by the digest of the caller's own compressed text.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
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
using otp_test::PackedOtp;

using otp_layout::kPositionNames;

// A copy stored through the camera hardware service's entry from text compressed at `level`.
// Public members: the case tables below reach them through a reference.
class ContentCompareTest : public otp_test::DeviceTest {
public:
    void Store(unsigned int position, const Bytes& body, int level = Z_DEFAULT_COMPRESSION) {
        position_ = position;
        name_ = kPositionNames[position];
        body_ = body;
        device_.WriteFuseIdFile(position, fuseId_);
        stored_ = otp_test::PackOtp(body, fuseId_, level);
        ASSERT_EQ(
            WriteOemOtpInfoFromHidl(static_cast<int>(position), stored_.otpText.c_str(), stored_.checkHash.c_str()), 0)
            << log_.Dump();
        log_.Clear();
    }
    void FitSensor(const std::string& fuseId) { device_.WriteFuseIdFile(position_, fuseId); }
    int Compare(const std::string& text) { return CompareOemOtpContent(position_, text.c_str(), text.size()); }

    const std::string fuseId_ = otp_test::MakeFuseIdText(21);
    unsigned int position_ = 0;
    // An index into kNames gives it its value, and it is null until Store has run.
    const char* name_ = nullptr;
    // The body before compression, kept so that tests can damage it, lengthen it or pack it again.
    Bytes body_;
    PackedOtp stored_;
    otp_test::LogCapture log_;
};

TEST_F(ContentCompareTest, ACopyStoredFromDefaultLevelTextPassesBothQuestions) {
    struct Case {
        unsigned int position;
        size_t size;  // 70000 bytes take two records at position 0
    };
    for (const Case& c : {Case{0, 70000}, Case{4, 5000}}) {
        SCOPED_TRACE(c.position);
        Store(c.position, otp_test::CalibrationLikeBody(c.size, c.position + 3));
        EXPECT_EQ(CheckOemOtpInfoWithHash(name_, stored_.checkHash.c_str()), 0) << log_.Dump();
        EXPECT_EQ(Compare(stored_.otpText), 0) << log_.Dump();
        // The same bytes in upper-case hex must match too, so the text can't be compared character
        // by character.
        EXPECT_EQ(Compare(otp_test::HexText(stored_.compressed, true)), 0) << "upper-case text";
        // CheckCompressData takes the fuse-ID text as the sensor gives it: upper-cased.
        const std::string upper = otp_test::MakeFuseIdText(21, 40, true);
        EXPECT_EQ(CheckCompressData(static_cast<int>(c.position), upper.c_str(), stored_.checkHash.c_str()), 0);
    }
}

TEST_F(ContentCompareTest, AnotherCompressionLevelMatchesTheContentButNotTheCheckDigest) {
    const Bytes body = otp_test::CalibrationLikeBody(20000, 5);
    const PackedOtp fast = otp_test::PackOtp(body, fuseId_, 1);
    const PackedOtp standard = otp_test::PackOtp(body, fuseId_);
    // If both levels gave the same stream, their digests would agree as well and the checks below
    // could not tell them apart.
    ASSERT_NE(fast.compressed, standard.compressed) << "the two levels must give different streams";

    Store(1, body, 1);
    // Both texts expand to the same body, so comparing by content accepts either one.
    EXPECT_EQ(Compare(fast.otpText), 0) << log_.Dump();
    EXPECT_EQ(Compare(standard.otpText), 0) << log_.Dump();

    // This is the very digest the copy was stored with, and it still fails, because it covers the
    // level 1 stream.
    EXPECT_EQ(CheckOemOtpInfoWithHash(name_, fast.checkHash.c_str()), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "HashCompareSec: Hash Compare ERROR.\n")) << log_.Dump();
    // What is compared is the body compressed again at the default level, whatever the stored copy came from.
    EXPECT_EQ(CheckOemOtpInfoWithHash(name_, standard.checkHash.c_str()), 0) << log_.Dump();
}

TEST_F(ContentCompareTest, ACheckDigestForAnotherSensorFails) {
    Store(2, otp_test::CalibrationLikeBody(3000, 2));
    // The same body packed for another fuse ID, so only the fuse ID can make the digests differ.
    const PackedOtp foreign = otp_test::PackOtp(body_, otp_test::MakeFuseIdText(99));
    EXPECT_EQ(CheckOemOtpInfoWithHash(name_, foreign.checkHash.c_str()), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "HashCompareSec: Hash Compare ERROR.\n")) << log_.Dump();
    // The reverse case: the digest is the right one and the fuse ID passed by the caller is
    // foreign.
    EXPECT_EQ(CheckCompressData(2, otp_test::MakeFuseIdText(99, 40, true).c_str(), stored_.checkHash.c_str()), -1);
}

TEST_F(ContentCompareTest, TextThatIsNotTheStoredBodyFails) {
    Store(3, otp_test::CalibrationLikeBody(3000, 3));

    // Well-formed hex, so the text gets as far as decompression and fails there.
    const Bytes notZlib = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    EXPECT_EQ(Compare(otp_test::HexText(notZlib)), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "UncompressOtp, uncompress failed")) << log_.Dump();

    log_.Clear();
    const PackedOtp other = otp_test::PackOtp(otp_test::CalibrationLikeBody(3000, 4), fuseId_);
    EXPECT_EQ(Compare(other.otpText), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CompareOemOtpContent: Hash Compare ERROR.\n")) << log_.Dump();

    // The next check looks for the same message as the last one, so without this the old entry
    // would satisfy it.
    log_.Clear();
    Bytes longer = body_;
    // The stored body is now an exact prefix of the caller's. A comparison that stopped at the
    // stored length would accept it.
    longer.push_back(0);
    EXPECT_EQ(Compare(otp_test::PackOtp(longer, fuseId_).otpText), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CompareOemOtpContent: Hash Compare ERROR.\n")) << log_.Dump();

    EXPECT_EQ(CompareOemOtpContent(3, nullptr, 10), -1);
}

TEST_F(ContentCompareTest, BadNamesAndNullArguments) {
    Store(0, otp_test::CalibrationLikeBody(1000));
    EXPECT_EQ(CheckOemOtpInfoWithHash("CAMERA_X", stored_.checkHash.c_str()), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CheckOemOtpInfoWithHash, GetInfoTblByName failed")) << log_.Dump();

    log_.Clear();
    EXPECT_EQ(CheckOemOtpInfoWithHash(nullptr, stored_.checkHash.c_str()), -1);
    EXPECT_EQ(CheckOemOtpInfoWithHash(name_, nullptr), -1);
    EXPECT_EQ(CheckCompressData(0, nullptr, stored_.checkHash.c_str()), -1);
    EXPECT_EQ(CheckCompressData(0, fuseId_.c_str(), nullptr), -1);
    // Null arguments are refused silently, unlike the unknown name above, which leaves an error in
    // the log.
    EXPECT_EQ(log_.Count(), 0u) << log_.Dump();
}

// A page that faults when read: the caller's data passed here must not be looked at.
class UnreadablePage {
public:
    UnreadablePage() {
        size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // PROT_NONE forbids reading as well as writing, so a single byte read from the page ends
        // the process instead of going unnoticed.
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        page_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~UnreadablePage() {
        if (page_ != nullptr)
            munmap(page_, size_);
    }
    // A copy would hold the same address, and both destructors would unmap it.
    UnreadablePage(const UnreadablePage&) = delete;
    UnreadablePage& operator=(const UnreadablePage&) = delete;
    // Null if the mapping failed, so a test must check it first; otherwise it would only be
    // exercising the null-argument path.
    const char* Get() const { return page_; }

private:
    char* page_ = nullptr;
    size_t size_ = 0;
};

TEST_F(ContentCompareTest, AnInvalidCopyFailsBothWithoutLookingAtTheCallersData) {
    UnreadablePage page;
    ASSERT_NE(page.Get(), nullptr);
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas can't capture and get the fixture as an
        // argument instead.
        void (*spoil)(ContentCompareTest&);
    };
    const Case cases[] = {
        {"damaged body",
         [](ContentCompareTest& t) {
             Bytes damaged = t.body_;
             // Flips one bit and keeps the length, so the header still describes a body of the
             // right size.
             damaged[10] ^= 0x80;
             ASSERT_TRUE(otp_test::PlantBody(t.position_, damaged));
         }},
        {"other sensor", [](ContentCompareTest& t) { t.FitSensor(otp_test::MakeFuseIdText(7)); }},
        {"header of length 0",
         [](ContentCompareTest& t) { ASSERT_TRUE(otp_test::PlantHeaderRecord(t.position_, Bytes(64, 0))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Storing afresh in each round undoes the previous damage, so each case fails for its own
        // reason only.
        Store(5, otp_test::CalibrationLikeBody(2000, 9));
        c.spoil(*this);
        // Returning -1 at all shows that the stored copy was checked before the caller's digest
        // was touched.
        EXPECT_EQ(CheckOemOtpInfoWithHash(name_, page.Get()), -1);
        EXPECT_TRUE(log_.Has(LogLevel::kError, "CheckOemOtpInfoWithHash, CheckOemOtpInfo failed")) << log_.Dump();
        EXPECT_EQ(CompareOemOtpContent(position_, page.Get(), 64), -1);
        EXPECT_TRUE(log_.Has(LogLevel::kError, "CompareOemOtpContent, CheckOemOtpInfo failed")) << log_.Dump();
    }
}

TEST_F(ContentCompareTest, CheckCompressDataNeedsAReadableHeaderAndBody) {
    // Only the fuse ID exists at this position so far, so the first call already fails at the
    // header.
    device_.WriteFuseIdFile(6, fuseId_);
    EXPECT_EQ(CheckCompressData(6, fuseId_.c_str(), std::string(64, '0').c_str()), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CheckCompressData, ReadOemOtpHeader failed")) << log_.Dump();

    log_.Clear();
    const Bytes body = otp_test::CalibrationLikeBody(1000);
    ASSERT_TRUE(otp_test::PlantHeaderRecord(6, otp_test::HeaderRecordFor(6, body, fuseId_)));
    // The digest is the right one for this body, so the failure can only come from the body that
    // was never planted.
    EXPECT_EQ(CheckCompressData(6, fuseId_.c_str(), otp_test::PackOtp(body, fuseId_).checkHash.c_str()), -1);
    EXPECT_TRUE(log_.Has(LogLevel::kDebug, "CheckCompressData, header otpLength: 1000")) << log_.Dump();
    EXPECT_TRUE(log_.Has(LogLevel::kError, "CheckCompressData, ReadOemOtpInfoFunc failed")) << log_.Dump();
}

TEST_F(ContentCompareTest, EveryFailedAllocationFailsTheQuestionAndFreesWhatWasTaken) {
    Store(0, otp_test::CalibrationLikeBody(3000));
    struct Question {
        const char* label;
        int (*ask)(ContentCompareTest&);
    };
    const Question questions[] = {
        {"CheckOemOtpInfoWithHash",
         [](ContentCompareTest& t) { return CheckOemOtpInfoWithHash(t.name_, t.stored_.checkHash.c_str()); }},
        {"CompareOemOtpContent", [](ContentCompareTest& t) { return t.Compare(t.stored_.otpText); }},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.label);
        // Starts the count at zero, so that the successful run below measures just this question's
        // allocations.
        otp::ResetAllocationFaults();
        ASSERT_EQ(q.ask(*this), 0);
        unsigned long allocations = otp::AllocationCount();
        // With a count of 0 the loop would not run and the test would pass without having failed
        // anything.
        ASSERT_GT(allocations, 0u);
        // Allocations are numbered from 1, and the last one counts too: with three of them, the
        // question is asked with the first, second and third failing in turn.
        for (unsigned long n = 1; n <= allocations; ++n) {
            otp::FailAllocationAt(n);
            EXPECT_EQ(q.ask(*this), -1) << "allocation " << n;
        }
        otp::ResetAllocationFaults();
        // With faults switched off the answer is 0 again, so the failed attempts did no harm to
        // the stored copy.
        EXPECT_EQ(q.ask(*this), 0);
    }
}

// Another writer between the steps of a comparison: before the n-th provbank call of the comparison, a whole copy
// B2 is stored and then a writer stores its body B3 and dies before its header, so the store is left damaged (B3
// under B2's header). Each comparison is asked with what would match the copy it might read half of (B3's data,
// or B2's header digest) and must fail whatever call the writer comes before: its answer may only be 0 for a
// header and body that belong together.
struct MixedStore {
    const std::string fuseId = otp_test::MakeFuseIdText(33);
    const Bytes b1 = otp_test::CalibrationLikeBody(70000, 1);
    const Bytes b2 = otp_test::CalibrationLikeBody(70000, 2);
    const Bytes b3 = otp_test::CalibrationLikeBody(70000, 3);
    bool planted = false;

    static void Interleave(void* context) {
        auto* store = static_cast<MixedStore*>(context);
        store->planted = otp_test::PlantCopy(0, store->b2, store->fuseId) && otp_test::PlantBody(0, store->b3);
    }
};

TEST_F(ContentCompareTest, AWriterBetweenTheStepsNeverMakesAComparisonSucceed) {
    MixedStore store;
    const PackedOtp b1 = otp_test::PackOtp(store.b1, store.fuseId);
    const PackedOtp b3 = otp_test::PackOtp(store.b3, store.fuseId);
    struct Question {
        const char* label;
        std::function<int()> ask;
        std::function<int()> askStored;  // the same question with the data of the copy stored at first
        unsigned long calls;             // provbank calls without a writer in between
        std::string changed;             // logged when the second reads do not belong to the checked copy
    };
    const std::string b2Digest = otp_test::Sha256Hex(store.b2);
    const std::string b1Digest = otp_test::Sha256Hex(store.b1);
    const Question questions[] = {
        {"CompareOemOtpContent", [&] { return CompareOemOtpContent(0, b3.otpText.c_str(), b3.otpText.size()); },
         [&] { return CompareOemOtpContent(0, b1.otpText.c_str(), b1.otpText.size()); }, 6,
         "CompareOemOtpContent, the stored copy changed during the comparison"},
        {"CheckOemOtpInfoWithHash", [&] { return CheckOemOtpInfoWithHash("CAMERA_M", b3.checkHash.c_str()); },
         [&] { return CheckOemOtpInfoWithHash("CAMERA_M", b1.checkHash.c_str()); }, 6,
         "CheckOemOtpInfoWithHash, the stored copy changed during the comparison"},
        {"CheckOemOtpInfoByHash", [&] { return CheckOemOtpInfoByHash(0, b2Digest.c_str()); },
         [&] { return CheckOemOtpInfoByHash(0, b1Digest.c_str()); }, 4,
         "CheckHeaderHash, header changed since the check"},
    };
    device_.WriteFuseIdFile(0, store.fuseId);
    constexpr unsigned long kCheckCalls = 3;  // the full check: header, then the body's two records
    for (const Question& q : questions) {
        SCOPED_TRACE(q.label);
        ASSERT_TRUE(otp_test::PlantCopy(0, store.b1, store.fuseId));
        provbank_fail_call(0);
        ASSERT_EQ(q.askStored(), 0) << log_.Dump();
        ASSERT_EQ(provbank_call_count(), q.calls);
        for (unsigned long n = 1; n <= q.calls; ++n) {
            SCOPED_TRACE("the writer comes before call " + std::to_string(n));
            ASSERT_TRUE(otp_test::PlantCopy(0, store.b1, store.fuseId));
            log_.Clear();
            store.planted = false;
            provbank_before_call(n, MixedStore::Interleave, &store);
            EXPECT_EQ(q.ask(), -1) << log_.Dump();
            provbank_clear_faults();
            ASSERT_TRUE(store.planted);
            EXPECT_EQ(GetCameraOemOtpStatus("CAMERA_M"), 3) << "the store is left damaged";
            if (n > kCheckCalls) {
                EXPECT_TRUE(log_.Contains(q.changed)) << log_.Dump();
            }
        }
    }
}

}  // namespace
