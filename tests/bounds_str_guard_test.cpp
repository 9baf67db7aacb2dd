// The string functions read and write only inside what their arguments allow: every object below is exactly as
// large as the call may touch and borders memory the process may not touch (a protected page, or a heap redzone
// under AddressSanitizer), for every length from 0 to 80 and the lengths around the largest inline copy (256
// bytes). A stray access by a length measurement or an inline copy faults or is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_mem_guard.h"

namespace {

constexpr size_t kLongest = 300;
constexpr size_t kRoomy = kLongest + 16;  // a capacity well beyond every source used here

std::vector<size_t> TestedLengths() {
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 80; ++len) {
        lengths.push_back(len);
    }
    for (size_t len = 254; len <= 257; ++len) {
        lengths.push_back(len);
    }
    lengths.push_back(kLongest);
    return lengths;
}

// Writes `len` letters at `p`, and a terminator after them when `terminate`.
template <typename CharT>
void PutText(CharT* p, size_t len, bool terminate) {
    for (size_t i = 0; i < len; ++i) {
        p[i] = static_cast<CharT>('a' + i % 26);
    }
    if (terminate) {
        p[len] = 0;
    }
}

template <typename CharT>
CharT* Units(unsigned char* p) {
    return reinterpret_cast<CharT*>(p);
}

template <typename CharT, typename Check>
void ForEachGuardedUnits(size_t destUnits, size_t srcUnits, Check check) {
    otp_test::ForEachGuardedPair(
        destUnits * sizeof(CharT), srcUnits * sizeof(CharT),
        [&check](unsigned char* dest, unsigned char* src) { check(Units<CharT>(dest), Units<CharT>(src)); },
        sizeof(CharT));
}

// The narrow and wide functions under one name, so each scenario runs for both unit types.
int Copy(char* d, size_t n, const char* s) {
    return strcpy_s(d, n, s);
}
int Copy(wchar_t* d, size_t n, const wchar_t* s) {
    return wcscpy_s(d, n, s);
}
int CopyCounted(char* d, size_t n, const char* s, size_t c) {
    return strncpy_s(d, n, s, c);
}
int CopyCounted(wchar_t* d, size_t n, const wchar_t* s, size_t c) {
    return wcsncpy_s(d, n, s, c);
}
int Concat(char* d, size_t n, const char* s) {
    return strcat_s(d, n, s);
}
int Concat(wchar_t* d, size_t n, const wchar_t* s) {
    return wcscat_s(d, n, s);
}
int ConcatCounted(char* d, size_t n, const char* s, size_t c) {
    return strncat_s(d, n, s, c);
}
int ConcatCounted(wchar_t* d, size_t n, const wchar_t* s, size_t c) {
    return wcsncat_s(d, n, s, c);
}

template <typename CharT>
void CheckCopies(size_t len) {
    // Source and destination exactly len + 1 units.
    ForEachGuardedUnits<CharT>(len + 1, len + 1, [len](CharT* dest, CharT* src) {
        PutText(src, len, true);
        EXPECT_EQ(EOK, Copy(dest, len + 1, src));
        EXPECT_EQ(0, memcmp(dest, src, (len + 1) * sizeof(CharT)));
        EXPECT_EQ(EOK, CopyCounted(dest, len + 1, src, len + 1));
        EXPECT_EQ(0, memcmp(dest, src, (len + 1) * sizeof(CharT)));
    });
    // A roomy capacity: measuring the source must stop at its terminator, the object's last unit.
    ForEachGuardedUnits<CharT>(kRoomy, len + 1, [len](CharT* dest, CharT* src) {
        PutText(src, len, true);
        EXPECT_EQ(EOK, Copy(dest, kRoomy, src));
        EXPECT_EQ(EOK, CopyCounted(dest, kRoomy, src, kRoomy));
        EXPECT_EQ(0, memcmp(dest, src, (len + 1) * sizeof(CharT)));
    });
    if (len == 0) {
        return;
    }
    // An unterminated source exactly as long as the capacity (or the count): nothing past it is read.
    ForEachGuardedUnits<CharT>(len, len, [len](CharT* dest, CharT* src) {
        PutText(src, len, false);
        EXPECT_EQ(ERANGE_CLEARED, Copy(dest, len, src));
        EXPECT_EQ(ERANGE_CLEARED, CopyCounted(dest, len, src, len));
        EXPECT_EQ(0, dest[0]);
    });
    ForEachGuardedUnits<CharT>(len + 1, len, [len](CharT* dest, CharT* src) {
        PutText(src, len, false);
        EXPECT_EQ(EOK, CopyCounted(dest, len + 1, src, len));
        EXPECT_EQ(0, memcmp(dest, src, len * sizeof(CharT)));
        EXPECT_EQ(0, dest[len]);
    });
}

template <typename CharT>
void CheckConcats(size_t len) {
    // The destination's text and the source's together fill the capacity exactly.
    size_t head = len / 2;
    ForEachGuardedUnits<CharT>(len + 1, len - head + 1, [len, head](CharT* dest, CharT* src) {
        PutText(dest, head, true);
        PutText(src, len - head, true);
        EXPECT_EQ(EOK, Concat(dest, len + 1, src));
        EXPECT_EQ(0, dest[len]);
        PutText(dest, head, true);
        EXPECT_EQ(EOK, ConcatCounted(dest, len + 1, src, len + 1));
        EXPECT_EQ(0, dest[len]);
    });
    // An unterminated source cut by the count.
    ForEachGuardedUnits<CharT>(len + 1, len, [len](CharT* dest, CharT* src) {
        PutText(dest, 0, true);
        PutText(src, len, false);
        EXPECT_EQ(EOK, ConcatCounted(dest, len + 1, src, len));
        EXPECT_EQ(0, memcmp(dest, src, len * sizeof(CharT)));
        EXPECT_EQ(0, dest[len]);
    });
    if (len == 0) {
        return;
    }
    // An unterminated destination: its measurement stops at the capacity, and no source unit is needed.
    ForEachGuardedUnits<CharT>(len, 1, [len](CharT* dest, CharT* src) {
        PutText(dest, len, false);
        PutText(src, 0, true);
        EXPECT_EQ(EINVAL_CLEARED, Concat(dest, len, src));
        PutText(dest, len, false);
        EXPECT_EQ(EINVAL_CLEARED, ConcatCounted(dest, len, src, 1));
    });
}

TEST(StringBounds, NarrowCopiesStayInBounds) {
    for (size_t len : TestedLengths()) {
        SCOPED_TRACE(testing::Message() << "length " << len);
        CheckCopies<char>(len);
    }
}

TEST(StringBounds, WideCopiesStayInBounds) {
    for (size_t len : TestedLengths()) {
        SCOPED_TRACE(testing::Message() << "length " << len);
        CheckCopies<wchar_t>(len);
    }
}

TEST(StringBounds, NarrowConcatenationsStayInBounds) {
    for (size_t len : TestedLengths()) {
        SCOPED_TRACE(testing::Message() << "length " << len);
        CheckConcats<char>(len);
    }
}

TEST(StringBounds, WideConcatenationsStayInBounds) {
    for (size_t len : TestedLengths()) {
        SCOPED_TRACE(testing::Message() << "length " << len);
        CheckConcats<wchar_t>(len);
    }
}

TEST(StringBounds, ClassifiersAndTokensStayInBounds) {
    for (size_t len : TestedLengths()) {
        SCOPED_TRACE(testing::Message() << "length " << len);
        otp_test::ForEachGuardedPair(len + 1, len + 1, [len](unsigned char* destBytes, unsigned char* srcBytes) {
            auto* dest = reinterpret_cast<char*>(destBytes);
            auto* src = reinterpret_cast<char*>(srcBytes);
            PutText(src, len, false);  // len units, no terminator: the bound is all there is
            dest[0] = 'x';
            if (len > 0) {
                EXPECT_EQ(ERANGE_CLEARED, strcpy_error(dest, len, src));
                EXPECT_EQ(ERANGE_CLEARED, strncpy_error(dest, len, src, len + 5));
                EXPECT_EQ(EOK, strncpy_error(dest, len + 1, src, len));
            }
            // A string of commas and letters that ends at the object's last unit.
            for (size_t i = 0; i < len; ++i) {
                src[i] = i % 3 == 2 ? ',' : 'a';
            }
            src[len] = '\0';
            char* context = nullptr;
            size_t tokens = 0;
            for (char* t = strtok_s(src, ",", &context); t != nullptr; t = strtok_s(nullptr, ",", &context)) {
                ++tokens;
            }
            EXPECT_EQ((len + 2) / 3, tokens);
            EXPECT_EQ(src + len, context);
        });
    }
}

}  // namespace
