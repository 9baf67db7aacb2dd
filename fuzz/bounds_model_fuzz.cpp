// The memory and string functions against the reference models the tests use: one call per input, its result
// and the whole arena it works in (destination and source inside one buffer, so they overlap, touch, coincide or
// lie apart) must be what the model says. Capacities run from 0 over the arena's room to above the limits.
//
// Input: byte 0 the function (mod 17), byte 1 null pointers (bit 0 the destination, bit 1 the source), bytes
// 2-5 the destination offset, its capacity, the source offset and the count (values from 0xF0 up pick the
// sizes beyond the arena), byte 6 the fill value of memset_s, then the arena's contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bounds_checked.h"
#include "fuzz_support.h"
#include "support/bounds_mem_model.h"
#include "support/bounds_str_model.h"

namespace {

namespace mem = otp_test::mem_model;
namespace str = otp_test::str_model;

// ---- memory functions ----

constexpr size_t kMemRegion = 96;  // offsets below it; capacities and counts that are carried out stay within it
constexpr size_t kMemArena = 2 * kMemRegion;

enum class MemKind { kCopy, kMove, kTrustingCopy, kFill, kTrustingFill, kWideCopy, kWideMove };

struct MemEntry {
    const char* name;
    MemKind kind;
    int (*copy)(void*, size_t, const void*, size_t);
    int (*fill)(void*, size_t, int, size_t);
    int (*wide)(wchar_t*, size_t, const wchar_t*, size_t);
};

const MemEntry kMemEntries[] = {
    {"memcpy_s", MemKind::kCopy, memcpy_s, nullptr, nullptr},
    {"memcpy_sOptAsm", MemKind::kCopy, memcpy_sOptAsm, nullptr, nullptr},
    {"memcpy_sOptTc", MemKind::kTrustingCopy, memcpy_sOptTc, nullptr, nullptr},
    {"memmove_s", MemKind::kMove, memmove_s, nullptr, nullptr},
    {"memset_s", MemKind::kFill, nullptr, memset_s, nullptr},
    {"memset_sOptAsm", MemKind::kFill, nullptr, memset_sOptAsm, nullptr},
    {"memset_sOptTc", MemKind::kTrustingFill, nullptr, memset_sOptTc, nullptr},
    {"wmemcpy_s", MemKind::kWideCopy, nullptr, nullptr, wmemcpy_s},
    {"wmemmove_s", MemKind::kWideMove, nullptr, nullptr, wmemmove_s},
};
constexpr size_t kMemEntryCount = sizeof kMemEntries / sizeof kMemEntries[0];

// A capacity: within the arena's room, or one of the sizes above the unit's limit (never between the two, where
// a clearing call would run past the arena).
size_t MemCapacity(uint8_t b, size_t limit) {
    const size_t above[] = {limit + 1, size_t{0x80000000}, SIZE_MAX, 0};
    return b >= 0xF0 ? above[b % 4] : b % (kMemRegion + 1);
}

// A count for `capacity`: any value when it is not carried out; a trusting entry carries out any count up to a
// capacity above the arena, so such a count stays within the arena.
size_t MemCount(uint8_t b, size_t capacity, size_t limit) {
    if (capacity > kMemRegion) {
        return b >= 0xF0 && capacity < SIZE_MAX ? SIZE_MAX : b % (kMemRegion + 1);
    }
    const size_t special[] = {limit + 1, SIZE_MAX, capacity, capacity + 1};
    return b >= 0xF0 ? special[b % 4] : b % (capacity + 3);
}

template <typename T>
std::vector<T> Arena(fuzz::Reader& in, size_t units) {
    std::vector<T> arena(units);
    for (T& unit : arena) {
        unit = static_cast<T>(in.Byte());
    }
    return arena;
}

template <typename T>
T* At(std::vector<T>& arena, bool null, size_t offset) {
    return null ? nullptr : arena.data() + offset;
}

void RunMemory(const MemEntry& e, uint8_t nulls, fuzz::Reader& in) {
    bool wide = e.kind == MemKind::kWideCopy || e.kind == MemKind::kWideMove;
    size_t limit = wide ? SEC_WCHAR_MAX : SEC_BYTE_MAX;
    mem::Call call;
    call.dest.null = nulls & 1;
    call.src.null = nulls & 2;
    call.dest.off = in.Byte() % kMemRegion;
    call.destSize = MemCapacity(in.Byte(), limit);
    call.src.off = in.Byte() % kMemRegion;
    call.count = MemCount(in.Byte(), call.destSize, limit);
    call.c = static_cast<int>(static_cast<int8_t>(in.Byte())) * 5;

    int want;
    int got;
    bool same;
    if (wide) {
        std::vector<wchar_t> actual = Arena<wchar_t>(in, kMemArena);
        std::vector<wchar_t> expected = actual;
        want = mem::ModelWide(expected, call, e.kind == MemKind::kWideMove);
        got = e.wide(At(actual, call.dest.null, call.dest.off), call.destSize, At(actual, call.src.null, call.src.off),
                     call.count);
        same = expected == actual;
    } else {
        std::vector<unsigned char> actual = Arena<unsigned char>(in, kMemArena);
        std::vector<unsigned char> expected = actual;
        if (e.kind == MemKind::kFill || e.kind == MemKind::kTrustingFill) {
            want = mem::ModelFill(expected, call, e.kind == MemKind::kTrustingFill);
            got = e.fill(At(actual, call.dest.null, call.dest.off), call.destSize, call.c, call.count);
        } else {
            want = mem::ModelCopy(expected, call, SEC_BYTE_MAX, e.kind == MemKind::kMove,
                                  e.kind == MemKind::kTrustingCopy);
            got = e.copy(At(actual, call.dest.null, call.dest.off), call.destSize,
                         At(actual, call.src.null, call.src.off), call.count);
        }
        same = expected == actual;
    }
    if (got != want || !same) {
        std::fprintf(stderr, "%s(%s): result %d, model %d%s\n", e.name, call.Describe().c_str(), got, want,
                     same ? "" : ", arena differs");
        fuzz::Fail("a memory function differs from the model");
    }
}

// ---- string functions ----

constexpr size_t kStrArena = 160;
constexpr size_t kStrSentinel = kStrArena - 1;  // always a terminator, never inside a destination
constexpr size_t kStrDestOffsets = 80;

struct StrEntry {
    const char* name;
    str::Op op;
    bool wide;
    int (*narrow)(char*, size_t, const char*, size_t);
    int (*wideFn)(wchar_t*, size_t, const wchar_t*, size_t);
};

int Strcpy(char* d, size_t n, const char* s, size_t) {
    return strcpy_s(d, n, s);
}
int Strcat(char* d, size_t n, const char* s, size_t) {
    return strcat_s(d, n, s);
}
int Wcscpy(wchar_t* d, size_t n, const wchar_t* s, size_t) {
    return wcscpy_s(d, n, s);
}
int Wcscat(wchar_t* d, size_t n, const wchar_t* s, size_t) {
    return wcscat_s(d, n, s);
}

const StrEntry kStrEntries[] = {
    {"strcpy_s", str::Op::kCopy, false, Strcpy, nullptr},
    {"strncpy_s", str::Op::kCopyCounted, false, strncpy_s, nullptr},
    {"strcat_s", str::Op::kConcat, false, Strcat, nullptr},
    {"strncat_s", str::Op::kConcatCounted, false, strncat_s, nullptr},
    {"wcscpy_s", str::Op::kCopy, true, nullptr, Wcscpy},
    {"wcsncpy_s", str::Op::kCopyCounted, true, nullptr, wcsncpy_s},
    {"wcscat_s", str::Op::kConcat, true, nullptr, Wcscat},
    {"wcsncat_s", str::Op::kConcatCounted, true, nullptr, wcsncat_s},
};

// Text with terminators where the input has zero bytes or a multiple of 11, so strings end before, at and after
// any bound; the last unit is always a terminator.
template <typename T>
std::vector<T> TextArena(fuzz::Reader& in) {
    std::vector<T> arena(kStrArena);
    for (size_t i = 0; i < kStrSentinel; ++i) {
        uint8_t b = in.Byte();
        arena[i] = b % 11 == 0 ? 0 : static_cast<T>('a' + b % 26);
    }
    arena[kStrSentinel] = 0;
    return arena;
}

template <typename T, typename Fn>
void RunStringWith(const StrEntry& e, Fn fn, const str::Call& call, size_t limit, fuzz::Reader& in) {
    std::vector<T> actual = TextArena<T>(in);
    std::vector<T> expected = actual;
    int want = str::Model<T>(expected, limit).Run(e.op, call);
    int got = fn(At(actual, call.dest.null, call.dest.off), call.destSize, At(actual, call.src.null, call.src.off),
                 call.count);
    if (got != want || expected != actual) {
        std::fprintf(stderr, "%s(%s): result %d, model %d%s\n", e.name, call.Describe().c_str(), got, want,
                     expected == actual ? "" : ", arena differs");
        fuzz::Fail("a string function differs from the model");
    }
}

void RunString(const StrEntry& e, uint8_t nulls, fuzz::Reader& in) {
    size_t limit = e.wide ? SEC_WCHAR_MAX : SEC_BYTE_MAX;
    str::Call call;
    call.dest.null = nulls & 1;
    call.src.null = nulls & 2;
    call.dest.off = in.Byte() % kStrDestOffsets;
    // Destinations never reach the sentinel, so every measurement ends inside the arena.
    uint8_t sizeByte = in.Byte();
    const size_t above[] = {limit + 1, SIZE_MAX, 0, 1};
    size_t room = kStrSentinel - call.dest.off;
    call.destSize = sizeByte >= 0xF0 ? above[sizeByte % 4] : 1 + sizeByte % room;
    call.src.off = in.Byte() % kStrArena;
    uint8_t countByte = in.Byte();
    const size_t counts[] = {limit + 1, SIZE_MAX, call.destSize, call.destSize - 1, call.destSize + 1, 0};
    call.count = countByte >= 0xF0 ? counts[countByte % 6] : countByte % 48;
    in.Byte();  // the fill value slot of the memory functions
    if (e.wide) {
        RunStringWith<wchar_t>(e, e.wideFn, call, limit, in);
    } else {
        RunStringWith<char>(e, e.narrow, call, limit, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    size_t which = in.Byte() % (kMemEntryCount + sizeof kStrEntries / sizeof kStrEntries[0]);
    uint8_t nulls = in.Byte();
    if (which < kMemEntryCount) {
        RunMemory(kMemEntries[which], nulls, in);
    } else {
        RunString(kStrEntries[which - kMemEntryCount], nulls, in);
    }
    return 0;
}
