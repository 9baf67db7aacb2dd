// Seeded random calls of strcpy_s, strncpy_s, strcat_s, strncat_s and their wide twins against a small reference
// model written from the documented check order. Everything lives in one arena of random text with random
// terminators, so sources overlap the destination, touch it, coincide with it or lie apart; capacities and counts
// range from 0 over "just too small" to above the limit. The result and the whole arena must match the model's.
#include "support/bounds_str_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

constexpr size_t kArena = 160;
constexpr size_t kSentinel = kArena - 1;  // always a terminator, never inside a destination
constexpr size_t kDestOffsets = 80;
constexpr int kCallsPerFunction = 20000;
constexpr uint32_t kSeed = 0x57A1C0DE;

using otp_test::str_model::Call;
using otp_test::str_model::Model;
using otp_test::str_model::Op;
using otp_test::str_model::Ptr;

// ---- random calls and arenas ----

class Maker {
public:
    Maker(uint32_t seed, size_t limit) : rng_(seed), limit_(limit) {}

    template <typename T>
    std::vector<T> Arena() {
        std::vector<T> arena(kArena);
        // Runs of text of random length, so that strings end before, at and after any bound.
        size_t i = 0;
        while (i < kSentinel) {
            size_t run = Uniform(0, Chance(15) ? 60 : 12);
            for (size_t k = 0; k < run && i < kSentinel; ++k, ++i) {
                arena[i] = static_cast<T>('a' + Uniform(0, 25));
            }
            if (i < kSentinel) {
                arena[i++] = 0;
            }
        }
        arena[kSentinel] = 0;
        return arena;
    }

    Call Next() {
        Call call;
        call.dest.null = Chance(5);
        call.dest.off = Uniform(0, kDestOffsets - 1);
        call.destSize = DestSize(call.dest.off);
        call.src = Src(call.dest.off);
        call.count = Count(call.destSize);
        return call;
    }

private:
    size_t Uniform(size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng_); }
    bool Chance(int percent) { return Uniform(0, 99) < static_cast<size_t>(percent); }

    // Destinations never reach the sentinel, so every measurement ends inside the arena.
    size_t DestSize(size_t destOff) {
        if (Chance(4)) {
            return 0;
        }
        if (Chance(4)) {
            return Chance(50) ? limit_ + 1 : SIZE_MAX;
        }
        size_t room = kSentinel - destOff;
        return Chance(50) ? Uniform(1, room < 16 ? room : 16) : Uniform(1, room);
    }

    Ptr Src(size_t destOff) {
        Ptr p;
        p.null = Chance(5);
        switch (Uniform(0, 4)) {
            case 0:
                p.off = destOff;
                break;
            case 1:
                p.off = destOff + Uniform(1, 12);
                break;
            case 2:
                p.off = destOff - Uniform(0, destOff < 12 ? destOff : 12);
                break;
            default:
                p.off = Uniform(0, kSentinel);
                break;
        }
        if (p.off > kSentinel) {
            p.off = kSentinel;
        }
        return p;
    }

    size_t Count(size_t destSize) {
        switch (Uniform(0, 7)) {
            case 0:
                return 0;
            case 1:
                return Chance(50) ? limit_ + 1 : SIZE_MAX;
            case 2:
                return destSize;
            case 3:
                return destSize - 1;
            case 4:
                return destSize + 1;
            default:
                return Uniform(0, 40);
        }
    }

    std::mt19937 rng_;
    size_t limit_;
};

template <typename T>
T* At(std::vector<T>& arena, Ptr p) {
    return p.null ? nullptr : arena.data() + p.off;
}

template <typename T, typename Fn>
void RunAgainstModel(Op op, size_t limit, Fn call, uint32_t seed) {
    Maker maker(seed, limit);
    for (int i = 0; i < kCallsPerFunction; ++i) {
        auto actual = maker.Arena<T>();
        Call c = maker.Next();
        auto expected = actual;
        int want = Model<T>(expected, limit).Run(op, c);
        int got = call(At(actual, c.dest), c.destSize, At(actual, c.src), c.count);
        ASSERT_EQ(want, got) << "call " << i << ": " << c.Describe();
        ASSERT_EQ(expected, actual) << "call " << i << ": " << c.Describe();
    }
}

TEST(StringModel, StrcpyS) {
    RunAgainstModel<char>(
        Op::kCopy, SEC_BYTE_MAX, [](char* d, size_t n, const char* s, size_t) { return strcpy_s(d, n, s); }, kSeed);
}
TEST(StringModel, StrncpyS) {
    RunAgainstModel<char>(Op::kCopyCounted, SEC_BYTE_MAX, strncpy_s, kSeed + 1);
}
TEST(StringModel, StrcatS) {
    RunAgainstModel<char>(
        Op::kConcat, SEC_BYTE_MAX, [](char* d, size_t n, const char* s, size_t) { return strcat_s(d, n, s); },
        kSeed + 2);
}
TEST(StringModel, StrncatS) {
    RunAgainstModel<char>(Op::kConcatCounted, SEC_BYTE_MAX, strncat_s, kSeed + 3);
}
TEST(StringModel, WcscpyS) {
    RunAgainstModel<wchar_t>(
        Op::kCopy, SEC_WCHAR_MAX, [](wchar_t* d, size_t n, const wchar_t* s, size_t) { return wcscpy_s(d, n, s); },
        kSeed + 4);
}
TEST(StringModel, WcsncpyS) {
    RunAgainstModel<wchar_t>(Op::kCopyCounted, SEC_WCHAR_MAX, wcsncpy_s, kSeed + 5);
}
TEST(StringModel, WcscatS) {
    RunAgainstModel<wchar_t>(
        Op::kConcat, SEC_WCHAR_MAX, [](wchar_t* d, size_t n, const wchar_t* s, size_t) { return wcscat_s(d, n, s); },
        kSeed + 6);
}
TEST(StringModel, WcsncatS) {
    RunAgainstModel<wchar_t>(Op::kConcatCounted, SEC_WCHAR_MAX, wcsncat_s, kSeed + 7);
}

}  // namespace
