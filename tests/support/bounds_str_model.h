// Reference model of strcpy_s, strncpy_s, strcat_s, strncat_s and their wide twins, written from the documented
// check order: the result code, and what the call leaves in an arena of text that holds both destination and
// source. Shared by the model test and the fuzz harness.
#ifndef OTP_TESTS_SUPPORT_BOUNDS_STR_MODEL_H
#define OTP_TESTS_SUPPORT_BOUNDS_STR_MODEL_H

#include <cstddef>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_model_call.h"

namespace otp_test {
namespace str_model {

// Run picks the branch from this. Only the two counted kinds read Call::count; for the others it
// is ignored, whatever its value.
enum class Op { kCopy, kCopyCounted, kConcat, kConcatCounted };

using otp_test::Call;
using otp_test::Ptr;

// ---- the model ----

template <typename T>
class Model {
public:
    Model(std::vector<T>& arena, size_t limit) : a_(arena), limit_(limit) {}

    // Checks run in a fixed order, and the first that fails decides the code. A bad capacity or a
    // null destination returns with the arena untouched; later failures go through Clear, which
    // needs d_ set first.
    int Run(Op op, const Call& call) {
        if (call.destSize == 0 || call.destSize > limit_) {
            return ERANGE;
        }
        if (call.dest.null) {
            return EINVAL;
        }
        d_ = call.dest.off;
        if (call.src.null) {
            return Clear(EINVAL_CLEARED);
        }
        s_ = call.src.off;
        bool counted = op == Op::kCopyCounted || op == Op::kConcatCounted;
        if (counted && call.count > limit_) {
            return Clear(ERANGE_CLEARED);
        }
        switch (op) {
            case Op::kCopy:
                return Copy(call.destSize);
            case Op::kCopyCounted:
                return CopyCounted(call.destSize, call.count);
            default:
                return Concat(call.destSize, call.count, counted);
        }
    }

private:
    size_t Length(size_t at, size_t bound) const {
        size_t n = 0;
        while (n < bound && a_[at + n] != 0) {
            ++n;
        }
        return n;
    }

    // Empties the destination by its first unit alone; the units after it keep their old content,
    // and a comparison of whole arenas sees that.
    int Clear(int code) {
        a_[d_] = 0;
        return code;
    }

    // "with src below dest, src + n >= dest; with dest below src, dest + n >= src"
    bool Overlap(size_t n) const { return (s_ < d_ && s_ + n >= d_) || (d_ < s_ && d_ + n >= s_); }

    void CopyUnits(size_t to, size_t from, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            a_[to + i] = a_[from + i];
        }
    }

    int Copy(size_t destSize) {
        size_t n = Length(s_, destSize);
        // Length stops at destSize, so a source with no terminator in reach gives n == destSize.
        // With destSize 4, "abc" gives 3 + 1 and fits, while "abcd" gives 4 + 1 and is cleared.
        if (n + 1 > destSize) {
            return Clear(ERANGE_CLEARED);
        }
        if (d_ == s_) {
            return 0;
        }
        if (Overlap(n)) {
            return Clear(EOVERLAP_CLEARED);
        }
        CopyUnits(d_, s_, n + 1);
        return 0;
    }

    int CopyCounted(size_t destSize, size_t count) {
        if (count == 0) {
            return Clear(0);
        }
        size_t len;
        // A count below destSize leaves room for the terminator, so the source is cut without
        // error. Otherwise the terminator must turn up within destSize units: with destSize 4 and
        // count 9, "abc" passes and "abcd" fails.
        if (count < destSize) {
            len = Length(s_, count);
        } else {
            len = Length(s_, destSize);
            if (len == destSize) {
                return Clear(ERANGE_CLEARED);
            }
        }
        if (d_ == s_) {
            // Copying onto itself still cuts the text: "abcdef" with count 2 becomes "ab".
            a_[d_ + len] = 0;
            return 0;
        }
        if (Overlap(len)) {
            return Clear(EOVERLAP_CLEARED);
        }
        CopyUnits(d_, s_, len);
        a_[d_ + len] = 0;
        return 0;
    }

    int Concat(size_t destSize, size_t count, bool counted) {
        size_t destLen = Length(d_, destSize);
        size_t srcLen = counted ? Length(s_, count) : Length(s_, destSize - destLen);
        bool overlap = (d_ < s_ && d_ + destLen + srcLen >= s_) || (s_ < d_ && s_ + srcLen >= d_);
        if (overlap) {
            // An unterminated destination has destLen == destSize. With destSize 4 and src at dest
            // + 4, the ranges touch, yet the code is EINVAL_CLEARED; a src inside the destination
            // gives EOVERLAP_CLEARED.
            return Clear(d_ + destLen <= s_ && destLen == destSize ? EINVAL_CLEARED : EOVERLAP_CLEARED);
        }
        // Equal pointers escape the strict comparisons above and are refused here. One unit must
        // stay for the terminator: with destSize 8 and destLen 3, srcLen 4 fits and 5 does not.
        if (d_ == s_ || destLen + srcLen >= destSize) {
            return Clear(destLen == destSize ? EINVAL_CLEARED : ERANGE_CLEARED);
        }
        if (counted) {
            CopyUnits(d_ + destLen, s_, srcLen);
            // A counted source may have no terminator at srcLen, so one is written rather than
            // copied.
            a_[d_ + destLen + srcLen] = 0;
        } else {
            CopyUnits(d_ + destLen, s_, srcLen + 1);
        }
        return 0;
    }

    std::vector<T>& a_;
    size_t limit_;
    size_t d_ = 0;
    size_t s_ = 0;
};

}  // namespace str_model
}  // namespace otp_test

#endif  // OTP_TESTS_SUPPORT_BOUNDS_STR_MODEL_H
