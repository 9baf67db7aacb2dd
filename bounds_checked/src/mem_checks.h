// Argument tests shared by the memory entries: the one-test ordinary case and the error classification that
// runs only when that test fails.
#ifndef BOUNDS_CHECKED_MEM_CHECKS_H
#define BOUNDS_CHECKED_MEM_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "bounds_checked.h"

// The entries whose ordinary path is a test around a few loads and stores or one call start on a 64-byte line,
// as the C library's memcpy and memset do: where such a short path falls across line boundaries otherwise
// changes its cost from one link to the next (bench/NOTES.md).
#define BOUNDS_CHECKED_HOT_ENTRY __attribute__((aligned(64)))

namespace otp {

constexpr size_t kByteMax = SEC_BYTE_MAX;
constexpr size_t kWcharMax = SEC_WCHAR_MAX;

// 1 <= count <= limit in one unsigned comparison: a count of 0 wraps to the largest value.
inline bool CountFromOneTo(size_t count, size_t limit) {
    return count - 1 < limit;
}

// True when [dest, dest + count) and [src, src + count) share no byte. Differences, not sums, so an address near
// the top of the address space cannot wrap. A count of 0 or equal pointers are never "apart": the ordinary case
// needs something to copy between two distinct ranges.
inline bool RangesApart(const void* dest, const void* src, size_t count) {
    auto d = reinterpret_cast<uintptr_t>(dest);
    auto s = reinterpret_cast<uintptr_t>(src);
    size_t gap = d > s ? d - s : s - d;
    return count != 0 && gap >= count;
}

// The ordinary copy: something to copy, a capacity in range, both pointers set, the data fits, no overlap.
inline bool IsOrdinaryCopy(const void* dest, size_t destSize, const void* src, size_t count) {
    return destSize <= kByteMax && dest != nullptr && src != nullptr && count <= destSize &&
           RangesApart(dest, src, count);
}

// The ordinary fill; admits destSize 0 with count 0.
inline bool IsOrdinaryFill(const void* dest, size_t destSize, size_t count) {
    return dest != nullptr && destSize <= kByteMax && count <= destSize;
}

// The same tests in fewer instructions, for the entries picked on AMD's processors, where a short copy's time went
// with the bytes of code on its path (two 64-byte lines fast, three slow) more than with its loads and stores
// (bench/NOTES.md). The smaller pointer is zero when either is null; the distance between the two ranges is the
// pointers' sum less twice the smaller; `count - 1` below both that distance and the capacity is a count from 1
// that fits and reaches neither range from the other. Selects rather than a test per condition let the compiler
// fold them into a few compare-and-branch pairs.
inline bool IsOrdinaryCopyAtOnce(const void* dest, size_t destSize, const void* src, size_t count) {
    auto d = reinterpret_cast<uintptr_t>(dest);
    auto s = reinterpret_cast<uintptr_t>(src);
    uintptr_t lower = d < s ? d : s;
    size_t room = d + s - 2 * lower;
    room = destSize < room ? destSize : room;
    room = lower != 0 ? room : 0;
    room = destSize <= kByteMax ? room : 0;
    return count - 1 < room;
}

// The ordinary move in the same way: both pointers set and distinct, a capacity in range, a count from 1 that fits.
inline bool IsOrdinaryMoveAtOnce(const void* dest, size_t destSize, const void* src, size_t count) {
    size_t room = destSize <= kByteMax ? destSize : 0;
    room = dest != nullptr && src != nullptr && dest != src ? room : 0;
    return count - 1 < room;
}

inline bool IsOrdinaryFillAtOnce(const void* dest, size_t destSize, size_t count) {
    return (dest != nullptr) & (destSize <= kByteMax) & (count <= destSize);
}

// The checks memcpy_s and memmove_s share, in their order: capacity, destination, source, fit. Returns EOK when
// the request may go on; otherwise the result code, with the destination cleared where the order says so.
int CheckCopyArgs(void* dest, size_t destSize, const void* src, size_t count);

// Result of a copy whose ordinary test failed: the shared checks, then nothing to do, then overlap. Out of line
// and cold, so that an entry's ordinary path is the test and the call, without a stack frame around the test.
__attribute__((cold, noinline)) int ClassifyCopy(void* dest, size_t destSize, const void* src, size_t count);

// Result of a fill whose ordinary test failed; out of line and cold for the same reason.
__attribute__((cold, noinline)) int ClassifyFill(void* dest, size_t destSize, int c, size_t count);

}  // namespace otp

#endif  // BOUNDS_CHECKED_MEM_CHECKS_H
