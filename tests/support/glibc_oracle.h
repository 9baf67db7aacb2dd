// glibc's answers as the oracle of a differential test on every platform. Where the C library is glibc, each
// case's expected answer is the live platform's. Elsewhere (musl answers many of these cases differently, and
// the library follows glibc there by design) the answers are those glibc gave, recorded as digests in
// tests/oracle/<test>.txt: each line folds the answers of kOracleBlock consecutive cases into one 64-bit FNV-1a
// digest, so every case is still compared, in a few kilobytes. A block that differs names its cases and the
// first of our answers in it; the same test on glibc shows the differing case itself.
//
// The recordings are of full runs: elsewhere these tests run unscaled (OTP_TEST_ROUNDS_SCALE unset), since a
// scaled run is a prefix of the full one only for a single loop.
//
// Regenerate the recordings on glibc after changing what a differential test generates or compares:
//
//   OTP_RECORD_GLIBC_ORACLE=$PWD/tests/oracle ctest --preset default -R 'Differential|WideEnd|HighBytes|InCLocale'
//
// To find the case behind a differing block, OTP_GLIBC_ORACLE_ANSWERS=<dir> writes every answer the test folds
// (glibc's on glibc, ours elsewhere) to <dir>/<test>.answers, one a line; compare the two files.
//
// An answer is text built with Answer, the same way for ours and for the platform's, of bytes and integers only
// (no formatting that could differ between C libraries).
#ifndef TESTS_SUPPORT_GLIBC_ORACLE_H
#define TESTS_SUPPORT_GLIBC_ORACLE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace otp_test {

#if defined(__GLIBC__)
constexpr bool kPlatformIsGlibc = true;
#else
constexpr bool kPlatformIsGlibc = false;
#endif

constexpr size_t kOracleBlock = 1000;

// Text of the values an answer is made of: integers in decimal, byte ranges in hex.
class Answer {
public:
    Answer& Int(long long value) {
        text_ += std::to_string(value);
        text_ += ' ';
        return *this;
    }
    Answer& Bytes(const void* data, size_t size) {
        static const char kHex[] = "0123456789abcdef";
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            text_ += kHex[bytes[i] >> 4];
            text_ += kHex[bytes[i] & 15];
        }
        text_ += ' ';
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class GlibcOracle {
public:
    // `name` is the recording's file name: the test's suite and name.
    explicit GlibcOracle(std::string name) : name_(std::move(name)) {
        const char* answers = std::getenv("OTP_GLIBC_ORACLE_ANSWERS");
        if (answers != nullptr && *answers != '\0')
            answers_.open(std::string(answers) + "/" + name_ + ".answers");
        const char* record = std::getenv("OTP_RECORD_GLIBC_ORACLE");
        if (kPlatformIsGlibc) {
            if (record != nullptr && *record != '\0')
                recordPath_ = std::string(record) + "/" + name_ + ".txt";
            return;
        }
        std::ifstream in(std::string(OTP_SOURCE_DIR) + "/tests/oracle/" + name_ + ".txt");
        if (!(in >> recordedCases_)) {
            ADD_FAILURE() << "no recording of glibc's answers for " << name_ << " in tests/oracle";
            return;
        }
        for (std::string digest; in >> digest;)
            recorded_.push_back(std::strtoull(digest.c_str(), nullptr, 16));
    }

    ~GlibcOracle() {
        if (cases_ % kOracleBlock != 0)
            EndBlock();
        if (!kPlatformIsGlibc && !recorded_.empty() && cases_ > recordedCases_)
            ADD_FAILURE() << name_ << ": " << cases_ << " cases, glibc's answers are recorded for " << recordedCases_;
        if (!recordPath_.empty()) {
            std::ofstream out(recordPath_);
            out << cases_ << "\n";
            for (uint64_t digest : digests_) {
                char text[24];
                std::snprintf(text, sizeof(text), "%016llx\n", static_cast<unsigned long long>(digest));
                out << text;
            }
        }
    }

    GlibcOracle(const GlibcOracle&) = delete;
    GlibcOracle& operator=(const GlibcOracle&) = delete;

    // One case: `ours` is our answer, `platform` computes the platform's (called only on glibc). Returns whether
    // they agree, for the caller's own report; elsewhere true, and a differing block is reported as a whole.
    bool Agrees(const Answer& ours, const std::function<Answer()>& platform) {
        if (kPlatformIsGlibc) {
            const Answer expected = platform();
            Fold(expected.Text());
            return expected.Text() == ours.Text();
        }
        if (cases_ % kOracleBlock == 0)
            firstOfBlock_ = ours.Text();
        Fold(ours.Text());
        return true;
    }

private:
    void Fold(const std::string& text) {
        if (answers_.is_open())
            answers_ << text << "\n";
        for (unsigned char c : text + "\n") {
            digest_ ^= c;
            digest_ *= 0x100000001b3ULL;
        }
        if (++cases_ % kOracleBlock == 0)
            EndBlock();
    }

    void EndBlock() {
        const size_t block = digests_.size();
        digests_.push_back(digest_);
        digest_ = kOffset;
        if (kPlatformIsGlibc)
            return;
        // A shortened run (OTP_TEST_ROUNDS_SCALE) ends inside a block of the recording: that part is not compared.
        const bool whole = cases_ % kOracleBlock == 0 || cases_ == recordedCases_;
        if (!whole || block >= recorded_.size())
            return;
        EXPECT_EQ(digests_[block], recorded_[block])
            << name_ << ": cases " << block * kOracleBlock << " to " << cases_ - 1
            << " differ from glibc's recorded answers; our first answer there: " << firstOfBlock_;
    }

    static constexpr uint64_t kOffset = 0xcbf29ce484222325ULL;
    std::string name_;
    std::string recordPath_;
    size_t cases_ = 0;
    size_t recordedCases_ = 0;
    uint64_t digest_ = kOffset;
    std::vector<uint64_t> digests_;
    std::vector<uint64_t> recorded_;
    std::string firstOfBlock_;
    std::ofstream answers_;
};

}  // namespace otp_test

#endif  // TESTS_SUPPORT_GLIBC_ORACLE_H
