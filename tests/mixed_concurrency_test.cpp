// Sixteen threads mixing verified writes, reads, status queries, comparisons, identity reads and use-case events on
// all seven positions. Writers only ever store whole, valid copies, so every reader must see one of the bodies
// written for that position (never a mix of two), every query must give an answer a store in progress can
// explain, and every event must arrive whole. Run under the tsan preset as well.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "support/planted_copy.h"

namespace {

using otp_test::Bytes;

constexpr unsigned int kPositions = OTP_POSITION_COUNT;
constexpr unsigned int kGenerations = 3;  // generation 0 is planted, every generation may be written
constexpr int kThreads = 16;
constexpr int kOpsPerThread = 40;
constexpr size_t kSerialOffset = 7;  // for the sensor the node files name
constexpr size_t kSerialLength = 30;

// What may be stored at one position.
struct PositionCopies {
    std::string name;
    size_t length = 0;
    std::vector<Bytes> bodies;
    std::set<Bytes> digests;
    std::set<std::string> digestTexts;
    std::set<std::string> serials;
    std::vector<otp_test::PackedOtp> packed;
};

std::vector<PositionCopies> MakeCopies() {
    std::vector<PositionCopies> all(kPositions);
    for (unsigned int p = 0; p < kPositions; ++p) {
        PositionCopies& c = all[p];
        c.name = otp_layout::kPositionNames[p];
        for (unsigned int g = 0; g < kGenerations; ++g) {
            Bytes body = otp_test::CopyBody(p, g);
            c.length = body.size();
            c.digests.insert(otp_test::Sha256(body.data(), body.size()));
            c.digestTexts.insert(otp_test::Sha256Hex(body));
            c.serials.insert(
                otp_test::HexText(Bytes(body.begin() + kSerialOffset, body.begin() + kSerialOffset + kSerialLength)));
            c.packed.push_back(otp_test::PackOtp(body, otp_test::CopyFuseId(p)));
            c.bodies.push_back(std::move(body));
        }
    }
    return all;
}

enum Op {
    kWriteDiag,
    kWriteHidl,
    kReadBody,
    kReadHeader,
    kStatus,
    kStatusByPosition,
    kValidity,
    kFullCheck,
    kCheckByHash,
    kCompareContent,
    kCheckWithHash,
    kVendorCode,
    kExtendName,
    kModuleSn,
    kUpdateVendorName,
    kCameraList,
    kEvent,
    kOpCount
};

// The draw of operations: writers and whole-body readers come up more often than the rest, so that reads overlap
// writes of another body often enough to catch a torn one.
constexpr Op kMix[] = {kWriteDiag, kWriteHidl,        kWriteDiag,      kWriteHidl,     kReadBody,         kReadBody,
                       kReadBody,  kReadBody,         kReadHeader,     kStatus,        kStatusByPosition, kValidity,
                       kFullCheck, kCheckByHash,      kCompareContent, kCheckWithHash, kVendorCode,       kExtendName,
                       kModuleSn,  kUpdateVendorName, kCameraList,     kEvent};
constexpr size_t kMixSize = sizeof(kMix) / sizeof(kMix[0]);

// Half the operations address position 0, the one whose body spans two records; the rest spread over 1 to 6.
unsigned int DrawPosition(std::mt19937& rng) {
    return rng() % 2 == 0 ? 0 : 1 + rng() % (kPositions - 1);
}

struct ThreadLog {
    std::vector<std::string> errors;
    int events = 0;
    void Fail(const std::string& what, unsigned int position, long long got) {
        errors.push_back(what + " at position " + std::to_string(position) + ": " + std::to_string(got));
    }
};

// One operation; anything a concurrent store cannot explain goes into `log`.
void RunOp(Op op, unsigned int p, unsigned int g, const PositionCopies& c, ThreadLog& log) {
    const otp_test::PackedOtp& packed = c.packed[g];
    const char* name = c.name.c_str();
    switch (op) {
        case kWriteDiag:
        case kWriteHidl: {
            int r =
                op == kWriteDiag
                    ? WriteOemOtpInfoFromDiag(static_cast<int>(p), packed.otpText.c_str(), packed.checkHash.c_str())
                    : WriteOemOtpInfoFromHidl(static_cast<int>(p), packed.otpText.c_str(), packed.checkHash.c_str());
            if (r != 0)
                log.Fail("verified write", p, r);
            break;
        }
        case kReadBody: {
            Bytes buffer(c.length);
            int r = ReadOemOtpInfo(p, buffer.data(), static_cast<int>(c.length));
            bool known = false;
            for (const Bytes& b : c.bodies)
                known = known || b == buffer;
            if (r != 0)
                log.Fail("body read", p, r);
            if (r == 0 && !known)
                log.Fail("torn or unknown body", p, 0);
            break;
        }
        case kReadHeader: {
            OtpHeader header;
            std::memset(&header, 0, sizeof(header));
            int r = ReadOemOtpHeader(p, &header);
            if (r != 0)
                log.Fail("header read", p, r);
            if (r == 0 && header.otpLength != c.length)
                log.Fail("header length", p, header.otpLength);
            if (r == 0 && !c.digests.count(Bytes(header.hash, header.hash + sizeof(header.hash))))
                log.Fail("unknown header digest", p, 0);
            break;
        }
        case kStatus: {
            // A store in progress can leave a new body under the old header for a moment: damaged, never
            // unreadable or bound to another sensor.
            int s = GetCameraOemOtpStatus(name);
            if (s != OTP_STATUS_VALID && s != OTP_STATUS_DAMAGED)
                log.Fail("status", p, s);
            break;
        }
        case kStatusByPosition: {
            int support = -7;
            int status = -7;
            int r = GetOemOtpStatusByPosition(p, &support, &status);
            if (r != 0 || support != 1)
                log.Fail("status by position", p, r * 100 + support);
            if (status != OTP_STATUS_VALID && status != OTP_STATUS_DAMAGED)
                log.Fail("status by position, status", p, status);
            break;
        }
        case kValidity: {
            int valid = -7;
            int r = GetOemOtpStatus(name, &valid);
            if (r != 0 || (valid != 0 && valid != 1))
                log.Fail("validity", p, r * 100 + valid);
            break;
        }
        case kFullCheck: {
            int r = CheckOemOtpInfo(p);
            if (r != 0 && r != -1)
                log.Fail("full check", p, r);
            break;
        }
        case kCheckByHash: {
            auto it = c.digestTexts.begin();
            std::advance(it, g);
            int r = CheckOemOtpInfoByHash(p, it->c_str());
            if (r != 0 && r != -1)
                log.Fail("check by hash", p, r);
            break;
        }
        case kCompareContent: {
            int r = CompareOemOtpContent(p, packed.otpText.c_str(), packed.otpText.size());
            if (r != 0 && r != -1)
                log.Fail("content comparison", p, r);
            break;
        }
        case kCheckWithHash: {
            int r = CheckOemOtpInfoWithHash(name, packed.checkHash.c_str());
            if (r != 0 && r != -1)
                log.Fail("check with hash", p, r);
            break;
        }
        case kVendorCode: {
            int code = GetVendorCode(static_cast<int>(p), 5);
            if (code != otp_test::kStoredVendorCode)
                log.Fail("vendor code", p, code);
            break;
        }
        case kExtendName: {
            char out[30] = {};
            int r = GetExtendName(static_cast<int>(p), 5, "imx766_wide", out);
            if (r != 0 || std::string(out) != "imx766_M030")
                log.Fail("extended name", p, r);
            break;
        }
        case kModuleSn: {
            char sn[61] = {};
            int r = GetModuleSnFromProvbank(name, sn, 60);
            if (r != 0)
                log.Fail("module serial", p, r);
            if (r == 0 && !c.serials.count(sn))
                log.Fail("torn or unknown module serial", p, 0);
            break;
        }
        case kUpdateVendorName: {
            char text[32] = "abc_M010_xyz";
            int r = UpdateVendorNameFromProvbank(name, text, sizeof(text));
            if (r != 0 || std::string(text) != "abc_M030_xyz")
                log.Fail("vendor name", p, r);
            break;
        }
        case kCameraList: {
            int positions[8] = {};
            char names[8][20] = {};
            char* namePointers[8];
            for (int i = 0; i < 8; ++i)
                namePointers[i] = names[i];
            int count = 0;
            int r = GetCameraInfoList(positions, namePointers, &count);
            if (r != 0 || count != static_cast<int>(kPositions))
                log.Fail("camera list", p, r * 100 + count);
            break;
        }
        case kEvent:
            RecordOtpUsecase(static_cast<int>(p), "M030", 1 + static_cast<int>(g));
            log.events++;
            break;
        case kOpCount:
            break;
    }
}

class MixedConcurrency : public otp_test::DeviceTest {};

TEST_F(MixedConcurrency, ReadersSeeWholeCopiesWhileWritersReplaceThem) {
    const std::vector<PositionCopies> copies = MakeCopies();
    for (unsigned int p = 0; p < kPositions; ++p) {
        otp_test::PlantValidCopy(device_, p);
        ASSERT_FALSE(HasFatalFailure());
    }

    std::vector<ThreadLog> logs(kThreads);
    {
        otp_test::LogCapture capture;  // the log sink runs concurrently too
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &copies, &logs] {
                std::mt19937 rng(0x5eed + static_cast<unsigned int>(t));
                for (int i = 0; i < kOpsPerThread; ++i) {
                    // Every thread starts on another operation, so all kinds overlap from the start.
                    Op op = i == 0 ? static_cast<Op>(t % kOpCount) : kMix[rng() % kMixSize];
                    unsigned int p = DrawPosition(rng);
                    unsigned int g = rng() % kGenerations;
                    RunOp(op, p, g, copies[p], logs[static_cast<size_t>(t)]);
                }
            });
        }
        for (auto& th : threads)
            th.join();
    }

    int events = 0;
    for (const ThreadLog& log : logs) {
        events += log.events;
        for (const std::string& e : log.errors)
            ADD_FAILURE() << e;
    }
    // Each report is one whole line, whoever sent it at the same time.
    const std::vector<long long> sent = otp_test::SentEvents();
    EXPECT_EQ(events, sent[0]);
    const Bytes eventBytes = otp_test::ReadFileBytes(device_.Under("/data/log/beaconix/events.jsonl"));
    const std::string eventText(eventBytes.begin(), eventBytes.end());
    size_t wholeLines = 0;
    for (size_t at = 0; (at = eventText.find("{\"id\":918009004,", at)) != std::string::npos; ++at)
        ++wholeLines;
    EXPECT_EQ(static_cast<size_t>(events), wholeLines);

    // Whatever order the writers finished in, each position keeps one of its bodies and a header of one of them.
    for (unsigned int p = 0; p < kPositions; ++p) {
        const PositionCopies& c = copies[p];
        const Bytes body = otp_test::ReadBody(p, c.length);
        bool known = false;
        for (const Bytes& b : c.bodies)
            known = known || b == body;
        EXPECT_TRUE(known) << c.name;
        const Bytes header = otp_test::ReadHeaderRecord(p);
        ASSERT_EQ(64u, header.size()) << c.name;
        EXPECT_TRUE(c.digests.count(Bytes(header.begin() + 2, header.begin() + 34))) << c.name;
        EXPECT_EQ(otp_test::kStoredStatus, header[54]) << c.name << ": the status byte is carried by every write";
    }
}

}  // namespace
