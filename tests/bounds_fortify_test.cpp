// The fortified calls (BOUNDS_CHECKED_FORTIFY, optimised): a destination whose size the compiler learns only at
// run time, passed with a larger size, gets the library's answer for its real size, and no byte after the
// object changes. Sizes that fit, and destinations of unknown size, pass through as the caller gave them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "bounds_checked.h"

#ifndef BOUNDS_CHECKED_FORTIFY
#error "this test is built with BOUNDS_CHECKED_FORTIFY"
#endif
#ifndef __OPTIMIZE__
#error "this test is built optimised: the fortified forms are off without optimisation"
#endif

namespace {

constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuardByte = 0xA5;
constexpr unsigned char kFillByte = 0x5A;

// Sizes read at run time, so that no call below is known to be wrong at compile time.
volatile size_t g_eight = 8;
volatile size_t g_four = 4;

// An object of `size` bytes (filled with kFillByte) followed by a guard of kGuardBytes. alloc_size tells the
// compiler the object's size, as it knows it for malloc(size); noinline keeps it from seeing more.
__attribute__((noinline, alloc_size(1))) void* AllocGuarded(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kGuardBytes));
    if (block == nullptr) {
        std::abort();
    }
    std::memset(block, kFillByte, size);
    std::memset(block + size, kGuardByte, kGuardBytes);
    return block;
}

// A pointer the compiler knows nothing about.
__attribute__((noinline)) char* Opaque(char* p) {
    __asm__ __volatile__("" : "+r"(p));
    return p;
}

bool GuardIntact(const void* object, size_t objectBytes) {
    const auto* guard = static_cast<const unsigned char*>(object) + objectBytes;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (guard[i] != kGuardByte) {
            return false;
        }
    }
    return true;
}

const char kLongText[] = "0123456789abcdefghijklmnopqrstuvwxyz";

TEST(FortifiedMemory, LargerSizeGivesTheErrorOfTheRealSize) {
    size_t n = g_eight;
    unsigned char src[32];
    std::memset(src, 'S', sizeof(src));

    auto* copy = static_cast<unsigned char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, memcpy_s(copy, 16, src, 12));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(0, copy[i]) << i;
    }
    EXPECT_TRUE(GuardIntact(copy, n));

    auto* move = static_cast<unsigned char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, memmove_s(move, 16, src, 12));
    EXPECT_TRUE(GuardIntact(move, n));

    auto* fill = static_cast<unsigned char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, memset_s(fill, 32, 'A', 32));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ('A', fill[i]) << i;
    }
    EXPECT_TRUE(GuardIntact(fill, n));

    auto* fast = static_cast<unsigned char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, memcpy_sOptTc(fast, 0x80000000u, src, 12));
    EXPECT_TRUE(GuardIntact(fast, n));

    std::free(copy);
    std::free(move);
    std::free(fill);
    std::free(fast);
}

TEST(FortifiedMemory, WideSizesCountWideCharacters) {
    size_t units = g_four;
    const wchar_t src[] = L"abcdefgh";
    auto* dest = static_cast<wchar_t*>(AllocGuarded(units * sizeof(wchar_t)));
    EXPECT_EQ(ERANGE_CLEARED, wmemcpy_s(dest, 8, src, 6));
    EXPECT_TRUE(GuardIntact(dest, units * sizeof(wchar_t)));
    EXPECT_EQ(0, wmemcpy_s(dest, 8, src, 4));
    EXPECT_EQ(0, std::wmemcmp(dest, src, 4));
    EXPECT_TRUE(GuardIntact(dest, units * sizeof(wchar_t)));
    std::free(dest);
}

TEST(FortifiedStrings, LargerSizeGivesTheErrorOfTheRealSize) {
    size_t n = g_eight;
    auto* copy = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, strcpy_s(copy, 16, "0123456789"));
    EXPECT_EQ('\0', copy[0]);
    EXPECT_TRUE(GuardIntact(copy, n));

    auto* counted = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, strncpy_s(counted, 16, kLongText, 12));
    EXPECT_EQ('\0', counted[0]);
    EXPECT_TRUE(GuardIntact(counted, n));

    auto* concat = static_cast<char*>(AllocGuarded(n));
    std::memcpy(concat, "abc", 4);
    EXPECT_EQ(ERANGE_CLEARED, strcat_s(concat, 32, "defghij"));
    EXPECT_EQ('\0', concat[0]);
    EXPECT_TRUE(GuardIntact(concat, n));

    size_t units = g_four;
    auto* wide = static_cast<wchar_t*>(AllocGuarded(units * sizeof(wchar_t)));
    EXPECT_EQ(ERANGE_CLEARED, wcscpy_s(wide, 16, L"abcdefg"));
    EXPECT_EQ(L'\0', wide[0]);
    EXPECT_TRUE(GuardIntact(wide, units * sizeof(wchar_t)));

    std::free(copy);
    std::free(counted);
    std::free(concat);
    std::free(wide);
}

TEST(FortifiedStrings, LineInputStopsAtTheRealSize) {
    char path[] = "/tmp/bounds_fortify_lineXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string line = std::string(kLongText) + "\n";
    ASSERT_EQ(static_cast<ssize_t>(line.size()), write(fd, line.data(), line.size()));
    close(fd);
    ASSERT_NE(nullptr, std::freopen(path, "r", stdin));
    unlink(path);

    size_t n = g_eight;
    auto* dest = static_cast<char*>(AllocGuarded(n));
    // Compared by value: a reference to `dest` (as ASSERT_EQ takes) sends it through memory, where an
    // instrumented build no longer follows it to its object.
    ASSERT_TRUE(gets_s(dest, 80) == dest);
    EXPECT_STREQ("0123456", dest);
    EXPECT_TRUE(GuardIntact(dest, n));
    std::free(dest);
}

TEST(FortifiedFormatting, LargerSizeFailsOrTruncatesAtTheRealSize) {
    size_t n = g_eight;
    auto* whole = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(-1, sprintf_s(whole, 64, "%s", kLongText));
    EXPECT_EQ('\0', whole[0]);
    EXPECT_TRUE(GuardIntact(whole, n));

    auto* counted = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(-1, snprintf_s(counted, 64, 63, "%s", kLongText));
    EXPECT_EQ('\0', counted[0]);
    EXPECT_TRUE(GuardIntact(counted, n));

    auto* cut = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(7, snprintf_truncated_s(cut, 64, "%s", kLongText));
    EXPECT_STREQ("0123456", cut);
    EXPECT_TRUE(GuardIntact(cut, n));

    size_t units = g_four;
    auto* wide = static_cast<wchar_t*>(AllocGuarded(units * sizeof(wchar_t)));
    EXPECT_EQ(-1, swprintf_s(wide, 16, L"%ls", L"abcdefgh"));
    EXPECT_EQ(L'\0', wide[0]);
    EXPECT_TRUE(GuardIntact(wide, units * sizeof(wchar_t)));

    std::free(whole);
    std::free(counted);
    std::free(cut);
    std::free(wide);
}

TEST(FortifiedCalls, SizesThatFitAndUnknownObjectsPassUnchanged) {
    size_t n = g_eight;
    auto* exact = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(0, strcpy_s(exact, 8, "abcdefg"));
    EXPECT_STREQ("abcdefg", exact);

    // A smaller size is the caller's to give: it is not raised to the object's.
    auto* smaller = static_cast<char*>(AllocGuarded(n));
    EXPECT_EQ(ERANGE_CLEARED, strcpy_s(smaller, 4, "abcdef"));
    EXPECT_EQ('\0', smaller[0]);
    EXPECT_EQ(static_cast<char>(kFillByte), smaller[1]);

    // Nothing is known about this pointer's object: the caller's 16 stands.
    char storage[16];
    char* unknown = Opaque(storage);
    EXPECT_EQ(0, strcpy_s(unknown, 16, "0123456789abcde"));
    EXPECT_STREQ("0123456789abcde", storage);

    // The destination expression is evaluated once. gcc's sequence-point warning counts the unevaluated copy the
    // size computation holds, as the header says.
    auto* base = static_cast<char*>(AllocGuarded(n));
    char* cursor = base;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsequence-point"
    EXPECT_EQ(0, memcpy_s(cursor++, 8, "wxyz", 4));
#pragma GCC diagnostic pop
    EXPECT_EQ(base + 1, cursor);
    EXPECT_EQ(0, std::memcmp(base, "wxyz", 4));

    std::free(exact);
    std::free(smaller);
    std::free(base);
}

}  // namespace
