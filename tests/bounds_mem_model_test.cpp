// Seeded random calls of every memory entry against a small reference model written from the documented check
// order: random capacities and counts (valid, just too large, far above the limit), null pointers, and source and
// destination ranges inside one buffer that overlap, touch, coincide or lie apart. The result code and the whole
// buffer must match the model's after every call.
#include "support/bounds_mem_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

constexpr size_t kRegion = 96;  // offsets lie in [0, kRegion); capacities and counts that are used stay <= kRegion
// An offset of at most 95 plus a count or capacity of at most 96 ends at unit 191, so an access
// that is carried out stays inside the 192 units. Raising the limits in CallMaker without raising
// this would let a call run off the vector.
constexpr size_t kArena = 2 * kRegion;
constexpr int kCallsPerEntry = 20000;
constexpr uint32_t kSeed = 0x5EC0DE01;

using otp_test::mem_model::Call;
using otp_test::mem_model::ModelCopy;
using otp_test::mem_model::ModelFill;
using otp_test::mem_model::ModelWide;
using otp_test::mem_model::Ptr;

// ---- random calls ----

class CallMaker {
public:
    // unitLimit is counted in the units of the entry under test, bytes or wide characters. It only
    // serves to build capacities and counts one above the limit.
    CallMaker(uint32_t seed, size_t unitLimit) : rng_(seed), unitLimit_(unitLimit) {}

    // The order of the draws matters: the count is chosen from the capacity, and the source from
    // the destination and the count. Adding, dropping or swapping a draw changes every later call
    // made from the same seed.
    Call Next() {
        Call call;
        call.dest = MakeDest();
        call.destSize = MakeDestSize();
        call.count = MakeCount(call.destSize);
        call.src = MakeSrc(call.dest, call.count);
        call.c = MakeFillValue();
        return call;
    }

private:
    size_t Uniform(size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng_); }
    bool Chance(int percent) { return Uniform(0, 99) < static_cast<size_t>(percent); }

    Ptr MakeDest() {
        Ptr p;
        p.null = Chance(8);
        // The offset is drawn for a null pointer too, because MakeSrc places the source relative
        // to it either way.
        p.off = Uniform(0, kRegion - 1);
        return p;
    }

    size_t MakeDestSize() {
        if (Chance(5)) {
            return 0;
        }
        if (Chance(6)) {
            const size_t above[] = {unitLimit_ + 1, size_t{0x80000000}, SIZE_MAX};
            return above[Uniform(0, 2)];
        }
        return Uniform(1, kRegion);
    }

    size_t MakeCount(size_t destSize) {
        if (Chance(8)) {
            return 0;
        }
        if (destSize > kRegion) {
            // A trusting entry carries out any count up to such a capacity: keep it inside the arena.
            return Chance(10) && destSize < SIZE_MAX ? SIZE_MAX : Uniform(0, kRegion);
        }
        if (Chance(6)) {
            return Chance(50) ? unitLimit_ + 1 : SIZE_MAX;
        }
        if (Chance(20)) {
            return destSize;
        }
        if (Chance(10)) {
            return destSize + 1;
        }
        // The range runs two past the capacity: for 8 it gives 0 to 10, of which 9 and 10 do not
        // fit.
        return Uniform(0, destSize + 2);
    }

    // Sources near the destination so that overlap, touching and equal pointers come up often.
    Ptr MakeSrc(Ptr dest, size_t count) {
        Ptr p;
        p.null = Chance(8);
        // The count may be SIZE_MAX here, so it is cut to 96 before it is added to an offset;
        // otherwise the sum would wrap.
        size_t span = count > kRegion ? kRegion : count;
        switch (Uniform(0, 5)) {
            case 0:
                p.off = dest.off;
                break;
            case 1:
                p.off = dest.off + span;  // touches above
                break;
            case 2:
                // With offset 30 and span 20 the source starts at 10 and ends where the
                // destination begins. With offset 10 it would wrap below zero, so it starts at 0
                // and overlaps instead.
                p.off = dest.off >= span ? dest.off - span : 0;  // touches below
                break;
            case 3:
                p.off = dest.off + Uniform(0, span);  // overlaps above
                break;
            case 4:
                p.off = dest.off - Uniform(0, dest.off < span ? dest.off : span);  // overlaps below
                break;
            default:
                p.off = Uniform(0, kRegion - 1);
                break;
        }
        // Keeps the source range inside the arena: destination 90 plus span 20 gives 110, which
        // becomes 95. A source meant to touch then overlaps.
        if (p.off >= kRegion) {
            p.off = kRegion - 1;
        }
        return p;
    }

    int MakeFillValue() {
        switch (Uniform(0, 3)) {
            case 0:
                return 0;
            case 1:
                return 0xFF;
            default:
                // The cast comes before the subtraction so that the result can be negative. The
                // range -600 to 600 includes values wider than a byte, such as 600 (0x258), which
                // is stored as 0x58.
                return static_cast<int>(Uniform(0, 1200)) - 600;
        }
    }

    std::mt19937 rng_;
    size_t unitLimit_;
};

template <typename T>
std::vector<T> FreshArena(std::mt19937& rng) {
    std::vector<T> arena(kArena);
    for (auto& unit : arena) {
        // Contents lie in 1 to 250, so a unit cleared to 0 or filled with 0xFF differs from what
        // was there before.
        unit = static_cast<T>(rng() % 250 + 1);
    }
    return arena;
}

template <typename T>
T* At(std::vector<T>& arena, Ptr p) {
    return p.null ? nullptr : arena.data() + p.off;
}

using CopyFn = int (*)(void*, size_t, const void*, size_t);
using FillFn = int (*)(void*, size_t, int, size_t);
using WideFn = int (*)(wchar_t*, size_t, const wchar_t*, size_t);

// The model works on one copy of the arena and the entry on the other, both equal beforehand. The
// contents come from a generator of their own, so the sequence of calls does not depend on the
// arena's size. ASSERT leaves this helper at the first mismatch.
void RunCopyEntry(CopyFn fn, bool allowOverlap, bool trustAnySize) {
    CallMaker maker(kSeed, SEC_BYTE_MAX);
    std::mt19937 contents(kSeed + 1);
    for (int i = 0; i < kCallsPerEntry; ++i) {
        Call call = maker.Next();
        auto actual = FreshArena<unsigned char>(contents);
        auto expected = actual;
        int want = ModelCopy(expected, call, SEC_BYTE_MAX, allowOverlap, trustAnySize);
        int got = fn(At(actual, call.dest), call.destSize, At(actual, call.src), call.count);
        ASSERT_EQ(want, got) << "call " << i << ": " << call.Describe();
        ASSERT_EQ(expected, actual) << "call " << i << ": " << call.Describe();
    }
}

// The source of each call is still drawn but goes unused; c takes its place as the argument.
void RunFillEntry(FillFn fn, bool trustAnySize) {
    CallMaker maker(kSeed + 2, SEC_BYTE_MAX);
    std::mt19937 contents(kSeed + 3);
    for (int i = 0; i < kCallsPerEntry; ++i) {
        Call call = maker.Next();
        auto actual = FreshArena<unsigned char>(contents);
        auto expected = actual;
        int want = ModelFill(expected, call, trustAnySize);
        int got = fn(At(actual, call.dest), call.destSize, call.c, call.count);
        ASSERT_EQ(want, got) << "call " << i << ": " << call.Describe();
        ASSERT_EQ(expected, actual) << "call " << i << ": " << call.Describe();
    }
}

// Offsets, capacities and counts are wide characters here, as are the arena's elements, so the
// same bounds hold without scaling by sizeof(wchar_t).
void RunWideEntry(WideFn fn, bool allowOverlap) {
    CallMaker maker(kSeed + 4, SEC_WCHAR_MAX);
    std::mt19937 contents(kSeed + 5);
    for (int i = 0; i < kCallsPerEntry; ++i) {
        Call call = maker.Next();
        auto actual = FreshArena<wchar_t>(contents);
        auto expected = actual;
        int want = ModelWide(expected, call, allowOverlap);
        int got = fn(At(actual, call.dest), call.destSize, At(actual, call.src), call.count);
        ASSERT_EQ(want, got) << "call " << i << ": " << call.Describe();
        ASSERT_EQ(expected, actual) << "call " << i << ": " << call.Describe();
    }
}

TEST(MemoryModel, MemcpyS) {
    RunCopyEntry(memcpy_s, false, false);
}
TEST(MemoryModel, MemcpySOptAsm) {
    RunCopyEntry(memcpy_sOptAsm, false, false);
}
TEST(MemoryModel, MemcpySOptTc) {
    RunCopyEntry(memcpy_sOptTc, false, true);
}
TEST(MemoryModel, MemmoveS) {
    RunCopyEntry(memmove_s, true, false);
}
TEST(MemoryModel, MemsetS) {
    RunFillEntry(memset_s, false);
}
TEST(MemoryModel, MemsetSOptAsm) {
    RunFillEntry(memset_sOptAsm, false);
}
TEST(MemoryModel, MemsetSOptTc) {
    RunFillEntry(memset_sOptTc, true);
}
TEST(MemoryModel, WmemcpyS) {
    RunWideEntry(wmemcpy_s, false);
}
TEST(MemoryModel, WmemmoveS) {
    RunWideEntry(wmemmove_s, true);
}

}  // namespace
