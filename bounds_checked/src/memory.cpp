// memcpy_s, memmove_s, memset_s, their wide twins and the version query. A valid call is decided by one combined
// test and copies, moves or fills at once (inline when short, the C library otherwise); the ordered error
// classification runs only when that test fails.
#include <cstring>

#include "bounds_checked.h"
#include "mem_checks.h"
#include "small_copy.h"

namespace otp {

int CheckCopyArgs(void* dest, size_t destSize, const void* src, size_t count) {
    if (destSize == 0 || destSize > kByteMax) {
        return ERANGE;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (src == nullptr) {
        memset(dest, 0, destSize);
        return EINVAL_CLEARED;
    }
    if (count > destSize) {
        memset(dest, 0, destSize);
        return ERANGE_CLEARED;
    }
    return EOK;
}

int ClassifyCopy(void* dest, size_t destSize, const void* src, size_t count) {
    int result = CheckCopyArgs(dest, destSize, src, count);
    if (result != EOK || count == 0 || dest == src) {
        return result;
    }
    if (!RangesApart(dest, src, count)) {
        memset(dest, 0, destSize);
        return EOVERLAP_CLEARED;
    }
    // A request that failed the ordinary test never gets here; should one, it is still served, not refused.
    memcpy(dest, src, count);
    return EOK;
}

int ClassifyFill(void* dest, size_t destSize, int c, size_t count) {
    if (destSize == 0 || destSize > kByteMax) {
        return ERANGE;
    }
    if (dest == nullptr) {
        return EINVAL;
    }
    if (count > destSize) {
        memset(dest, c, destSize);
        return ERANGE_CLEARED;
    }
    memset(dest, c, count);
    return EOK;
}

namespace {

// The ordinary move: something to move between two distinct ranges that may overlap, a capacity in range, the
// data fits.
inline bool IsOrdinaryMove(const void* dest, size_t destSize, const void* src, size_t count) {
    return destSize <= kByteMax && dest != nullptr && src != nullptr && CountFromOneTo(count, destSize) && dest != src;
}

__attribute__((cold, noinline)) int ClassifyMove(void* dest, size_t destSize, const void* src, size_t count) {
    int result = CheckCopyArgs(dest, destSize, src, count);
    if (result != EOK || count == 0 || dest == src) {
        return result;
    }
    // As in ClassifyCopy: only a request the ordinary test let through would get here.
    memmove(dest, src, count);
    return EOK;
}

// Inlined into the narrow and the wide entries alike, so that each keeps its ordinary path in its own body.
__attribute__((always_inline)) inline int MoveChecked(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(IsOrdinaryMove(dest, destSize, src, count), 1)) {
        return MoveBytes(dest, src, count);
    }
    return ClassifyMove(dest, destSize, src, count);
}

__attribute__((always_inline)) inline int CopyChecked(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(IsOrdinaryCopy(dest, destSize, src, count), 1)) {
        return CopyBytes(dest, src, count);
    }
    return ClassifyCopy(dest, destSize, src, count);
}

// The wide entries check their own capacity limit and the fit, then hand the byte sizes to the narrow rules.
// Both products stay below SEC_BYTE_MAX because both counts are at most SEC_WCHAR_MAX here.
template <int (*ByteOp)(void*, size_t, const void*, size_t)>
int WideChecked(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    if (destSize == 0 || destSize > kWcharMax) {
        return ERANGE;
    }
    if (count > destSize) {
        if (dest == nullptr) {
            return ERANGE;
        }
        memset(dest, 0, destSize * sizeof(wchar_t));
        return ERANGE_CLEARED;
    }
    return ByteOp(dest, destSize * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

constexpr char kVersionText[] = "1.1.16";
constexpr unsigned short kVersionNumber = 0x0510;

}  // namespace
}  // namespace otp

#if defined(OTP_ENTRIES_BY_PROCESSOR)
// memcpy_s, memmove_s and memset_s come in three builds, chosen once by the loader: the portable one, and on AMD's
// processors ones that copy and fill with 32-byte (AVX2) or 64-byte (AVX-512) blocks inline (an EPYC measured memcpy_s
// 256 at 1.6 x memcpy and memset_s 128 at 1.8 x memset with 16-byte blocks; the Intel machine the portable path was
// tuned on lost with 32-byte blocks below 129 bytes: bench/NOTES.md).
namespace otp {
namespace {

BOUNDS_CHECKED_HOT_ENTRY int CopyPortable(void* dest, size_t destSize, const void* src, size_t count) {
    return CopyChecked(dest, destSize, src, count);
}

// The ordinary copies, moves and fills above kInlineBytesMax of the entries below, with their signature.
__attribute__((noinline)) int CopyLarge(void* dest, size_t /*destSize*/, const void* src, size_t count) {
    memcpy(dest, src, count);
    return EOK;
}

__attribute__((noinline)) int MoveLarge(void* dest, size_t /*destSize*/, const void* src, size_t count) {
    memmove(dest, src, count);
    return EOK;
}

__attribute__((noinline)) int FillLarge(void* dest, size_t /*destSize*/, int c, size_t count) {
    memset(dest, c, count);
    return EOK;
}

using CopyEntry = int (*)(void*, size_t, const void*, size_t);

// The copies and moves above 128 bytes, with the entries' signature: inline up to kInlineBytesMax, Large beyond.
template <typename Top, CopyEntry Large>
__attribute__((always_inline)) inline int TransferAbove(void* dest, size_t destSize, const void* src, size_t count) {
    return small_copy::TransferBytesAboveWide<Top>(dest, src, count, [=] { return Large(dest, destSize, src, count); });
}

template <CopyEntry Large>
__attribute__((target("avx2"), noinline)) BOUNDS_CHECKED_HOT_ENTRY int TransferAboveWide(void* dest, size_t destSize,
                                                                                         const void* src,
                                                                                         size_t count) {
    return TransferAbove<small_copy::WideBlock, Large>(dest, destSize, src, count);
}

template <CopyEntry Large>
__attribute__((target("avx512f,avx512bw"), noinline)) BOUNDS_CHECKED_HOT_ENTRY int TransferAboveLine(void* dest,
                                                                                                     size_t destSize,
                                                                                                     const void* src,
                                                                                                     size_t count) {
    return TransferAbove<small_copy::LineBlock, Large>(dest, destSize, src, count);
}

// The entries for AMD's processors: the checks in few instructions, then Top blocks above 64 bytes.
template <typename Top, CopyEntry Above>
__attribute__((always_inline)) inline int CopyOn(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(IsOrdinaryCopyAtOnce(dest, destSize, src, count), 1)) {
        return small_copy::TransferBytesWide<Top>(dest, src, count, [=] { return Above(dest, destSize, src, count); });
    }
    return ClassifyCopy(dest, destSize, src, count);
}

template <typename Top, CopyEntry Above>
__attribute__((always_inline)) inline int MoveOn(void* dest, size_t destSize, const void* src, size_t count) {
    if (__builtin_expect(IsOrdinaryMoveAtOnce(dest, destSize, src, count), 1)) {
        return small_copy::TransferBytesWide<Top>(dest, src, count, [=] { return Above(dest, destSize, src, count); });
    }
    return ClassifyMove(dest, destSize, src, count);
}

template <typename Top>
__attribute__((always_inline)) inline int FillOn(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(IsOrdinaryFillAtOnce(dest, destSize, count), 1)) {
        return small_copy::FillBytesWide<Top>(dest, c, count, [=] { return FillLarge(dest, destSize, c, count); });
    }
    return ClassifyFill(dest, destSize, c, count);
}

__attribute__((target("avx2"))) BOUNDS_CHECKED_HOT_ENTRY int CopyWide(void* dest, size_t destSize, const void* src,
                                                                      size_t count) {
    return CopyOn<small_copy::WideBlock, TransferAboveWide<CopyLarge>>(dest, destSize, src, count);
}

__attribute__((target("avx512f,avx512bw"))) BOUNDS_CHECKED_HOT_ENTRY int CopyLine(void* dest, size_t destSize,
                                                                                  const void* src, size_t count) {
    return CopyOn<small_copy::LineBlock, TransferAboveLine<CopyLarge>>(dest, destSize, src, count);
}

BOUNDS_CHECKED_HOT_ENTRY int MovePortable(void* dest, size_t destSize, const void* src, size_t count) {
    return MoveChecked(dest, destSize, src, count);
}

__attribute__((target("avx2"))) BOUNDS_CHECKED_HOT_ENTRY int MoveWide(void* dest, size_t destSize, const void* src,
                                                                      size_t count) {
    return MoveOn<small_copy::WideBlock, TransferAboveWide<MoveLarge>>(dest, destSize, src, count);
}

__attribute__((target("avx512f,avx512bw"))) BOUNDS_CHECKED_HOT_ENTRY int MoveLine(void* dest, size_t destSize,
                                                                                  const void* src, size_t count) {
    return MoveOn<small_copy::LineBlock, TransferAboveLine<MoveLarge>>(dest, destSize, src, count);
}

BOUNDS_CHECKED_HOT_ENTRY int FillPortable(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(IsOrdinaryFill(dest, destSize, count), 1)) {
        return FillBytes(dest, c, count);
    }
    return ClassifyFill(dest, destSize, c, count);
}

__attribute__((target("avx2"))) BOUNDS_CHECKED_HOT_ENTRY int FillWide(void* dest, size_t destSize, int c,
                                                                      size_t count) {
    return FillOn<small_copy::WideBlock>(dest, destSize, c, count);
}

__attribute__((target("avx512f,avx512bw"))) BOUNDS_CHECKED_HOT_ENTRY int FillLine(void* dest, size_t destSize, int c,
                                                                                  size_t count) {
    return FillOn<small_copy::LineBlock>(dest, destSize, c, count);
}

}  // namespace
}  // namespace otp

using otp::CopyEntry;
using FillEntry = int (*)(void*, size_t, int, size_t);

extern "C" CopyEntry OtpResolveMemcpyS() {
    return otp::small_copy::EntryForProcessor<CopyEntry>(otp::CopyPortable, otp::CopyWide, otp::CopyLine);
}

extern "C" CopyEntry OtpResolveMemmoveS() {
    return otp::small_copy::EntryForProcessor<CopyEntry>(otp::MovePortable, otp::MoveWide, otp::MoveLine);
}

extern "C" FillEntry OtpResolveMemsetS() {
    return otp::small_copy::EntryForProcessor<FillEntry>(otp::FillPortable, otp::FillWide, otp::FillLine);
}

extern "C" int memcpy_s(void* dest, size_t destSize, const void* src, size_t count)
    __attribute__((ifunc("OtpResolveMemcpyS")));
extern "C" int memmove_s(void* dest, size_t destSize, const void* src, size_t count)
    __attribute__((ifunc("OtpResolveMemmoveS")));
extern "C" int memset_s(void* dest, size_t destSize, int c, size_t count) __attribute__((ifunc("OtpResolveMemsetS")));
// -Bsymbolic-functions binds ordinary functions only, not indirect ones: protected, the library's own calls of
// these three still go to its own choice (through a relocation resolved once, as for any indirect function) while
// other callers keep the ordinary ELF rules.
__asm__(".protected memcpy_s\n.protected memmove_s\n.protected memset_s");
#else
extern "C" BOUNDS_CHECKED_HOT_ENTRY int memcpy_s(void* dest, size_t destSize, const void* src, size_t count) {
    return otp::CopyChecked(dest, destSize, src, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memmove_s(void* dest, size_t destSize, const void* src, size_t count) {
    return otp::MoveChecked(dest, destSize, src, count);
}

extern "C" BOUNDS_CHECKED_HOT_ENTRY int memset_s(void* dest, size_t destSize, int c, size_t count) {
    if (__builtin_expect(otp::IsOrdinaryFill(dest, destSize, count), 1)) {
        return otp::FillBytes(dest, c, count);
    }
    return otp::ClassifyFill(dest, destSize, c, count);
}
#endif

extern "C" int wmemcpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    return otp::WideChecked<otp::CopyChecked>(dest, destSize, src, count);
}

extern "C" int wmemmove_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count) {
    return otp::WideChecked<otp::MoveChecked>(dest, destSize, src, count);
}

extern "C" const char* GetOvSecureCVersion(unsigned short* outVersion) {
    if (outVersion != nullptr) {
        *outVersion = otp::kVersionNumber;
    }
    return otp::kVersionText;
}
