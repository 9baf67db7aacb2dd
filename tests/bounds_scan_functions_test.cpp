// The exported scanning functions: argument checks, the -1 that stands for both end of input and engine
// errors, the va_list forms, and the clearing of the first buffer when a string scan cannot start.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "bounds_checked.h"
#include "support/va_call.h"

namespace {

// Runs the scanning functions on short literal inputs and checks both the returned count and what
// is left in the destinations. VaCall lets a test pass plain arguments to the functions that take
// a va_list, while the two ScanAfterOwnArgument helpers first take one argument off the list and
// hand on the rest. Each string destination is followed by its size, counted in elements. The
// clearing tests fill their buffers with nonzero values first, so that a cleared element can be
// told from an untouched one.
constexpr auto CallVsscanf = otp_test::VaCall<vsscanf_s>;
constexpr auto CallVswscanf = otp_test::VaCall<vswscanf_s>;
constexpr auto CallClear = otp_test::VaCall<SecClearDestBuf>;
constexpr auto CallClearW = otp_test::VaCall<SecClearDestBufW>;

TEST(ScanFunctions, StringScansReturnTheFieldsAssignedOrMinusOne) {
    int i = 0;
    char buf[10];
    strcpy(buf, "old");
    EXPECT_EQ(sscanf_s("", "%s", buf, 10U), -1);
    EXPECT_EQ(buf[0], '\0');
    strcpy(buf, "old");
    // The first conversion is now %d, so the %s buffer behind it does not qualify for clearing and
    // keeps "old".
    EXPECT_EQ(sscanf_s("", "%d %s", &i, buf, 10U), -1);
    EXPECT_STREQ(buf, "old");
    EXPECT_EQ(sscanf_s("   ", "%d", &i), -1);
    EXPECT_EQ(sscanf_s("abc", "%d", &i), 0);
    // %2s needs a size of 3: two characters and the terminator.
    EXPECT_EQ(sscanf_s("12 ab", "%d %2s", &i, buf, 3U), 2);
    EXPECT_EQ(i, 12);
    EXPECT_STREQ(buf, "ab");
    // "abc" needs four elements and only 3 are declared, so the field fails: the count stays at 1
    // for the %d, and the buffer is emptied instead of keeping a cut "ab".
    EXPECT_EQ(sscanf_s("12 abc", "%d %s", &i, buf, 3U), 1);
    EXPECT_EQ(buf[0], '\0');
    i = 0;
    // The %d has stored 5 before "%%" meets the 'x', yet the result is -1 and not 1: a -1 does not
    // mean that nothing was written.
    EXPECT_EQ(sscanf_s("5 x", "%d %%", &i), -1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(sscanf_s("42x", "%d", nullptr), -1);
}

TEST(ScanFunctions, NullArgumentsReturnMinusOne) {
    int i = 0;
    EXPECT_EQ(sscanf_s(nullptr, "%d", &i), -1);
    EXPECT_EQ(sscanf_s("1", nullptr), -1);
    EXPECT_EQ(swscanf_s(nullptr, L"%d", &i), -1);
    EXPECT_EQ(swscanf_s(L"1", nullptr), -1);
    EXPECT_EQ(fscanf_s(nullptr, "%d", &i), -1);
    // stdin only serves as a non-null stream, leaving the null format as the one bad argument.
    EXPECT_EQ(fscanf_s(stdin, nullptr), -1);
    EXPECT_EQ(fwscanf_s(nullptr, L"%d", &i), -1);
    EXPECT_EQ(fwscanf_s(stdin, nullptr), -1);
    EXPECT_EQ(scanf_s(nullptr), -1);
    EXPECT_EQ(wscanf_s(nullptr), -1);
    EXPECT_EQ(i, 0);
}

TEST(ScanFunctions, VaListFormsBehaveAsTheVariadicOnes) {
    int i = 0;
    char word[8];
    EXPECT_EQ(CallVsscanf("7 up", "%d %s", &i, word, 8U), 2);
    EXPECT_EQ(i, 7);
    EXPECT_STREQ(word, "up");
    // The word still holds "up" from the scan above, so an empty first byte shows that this call
    // cleared it.
    EXPECT_EQ(CallVsscanf("", "%s", word, 8U), -1);
    EXPECT_EQ(word[0], '\0');
    wchar_t wide[4];
    EXPECT_EQ(CallVswscanf(L"9 ok", L"%d %ls", &i, wide, 4U), 2);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"ok"));
    EXPECT_EQ(CallVswscanf(L"", L"%ls", wide, 4U), -1);
    EXPECT_EQ(wide[0], L'\0');
}

// A caller's own variadic function that takes its first argument itself and hands the rest of its list on: the
// engines must start where the caller's list stands, and reach the arguments passed beyond the registers.
int ScanAfterOwnArgument(const char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Moves the list past the int*, so that the first conversion gets the pointer after it.
    int* own = va_arg(args, int*);
    *own = 1;
    // The callee reads from args, which leaves its value indeterminate here; only va_end may
    // follow.
    const int result = vsscanf_s(text, format, args);
    va_end(args);
    return result;
}

int WideScanAfterOwnArgument(const wchar_t* text, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int* own = va_arg(args, int*);
    *own = 1;
    const int result = vswscanf_s(text, format, args);
    va_end(args);
    return result;
}

TEST(ScanFunctions, VaListFormsTakeArgumentsFromWhereTheCallersListStands) {
    int own = 0;
    int v[8] = {};
    char word[6];
    // With text and format this passes thirteen arguments, more than the six integer registers of
    // x86-64 or the eight of AArch64. The 6U must be taken along with word, or the last %d would
    // read it as its pointer. The 9 counts eight numbers and one word.
    EXPECT_EQ(ScanAfterOwnArgument("10 11 12 13 14 15 16 word 17", "%d %d %d %d %d %d %d %s %d", &own, &v[0], &v[1],
                                   &v[2], &v[3], &v[4], &v[5], &v[6], word, 6U, &v[7]),
              9);
    EXPECT_EQ(own, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], 10 + i) << "field " << i;
    EXPECT_STREQ(word, "word");

    own = 0;
    wchar_t wide[4];
    int w[7] = {};
    EXPECT_EQ(WideScanAfterOwnArgument(L"1 2 3 4 5 6 ab 7", L"%d %d %d %d %d %d %ls %d", &own, &w[0], &w[1], &w[2],
                                       &w[3], &w[4], &w[5], wide, 4U, &w[6]),
              8);
    EXPECT_EQ(own, 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(w[i], 1 + i) << "field " << i;
    EXPECT_EQ(std::wstring(wide), std::wstring(L"ab"));
}

struct ClearCase {
    const char* buffer;  // the scan's input: empty, or not (then it stands for an oversized input)
    const char* format;
    bool cleared;
    // Bytes expected to be zero from the start of the buffer: one element, so 1 for char and 4 for
    // a four-byte wchar_t.
    size_t clearedBytes;
};

// Literal text before the first conversion is passed over, but a suppressed, numeric or malformed
// one ends the search without clearing. With input that is not empty, %s and %ls still clear while
// %c and %[a] do not.
const ClearCase CLEAR_CASES[] = {
    {"", "%s", true, 1},
    {"", "%5s", true, 1},
    {"", "%c", true, 1},
    {"", "%[a-z]", true, 1},
    {"", "%[^]]", true, 1},
    {"", "x %s", true, 1},
    {"", "%ls", true, 4},
    {"", "%S", true, 4},
    {"", "%hS", true, 1},
    {"", "%lc", true, 4},
    {"", "%[a-z", false, 0},
    {"", "%{a}", false, 0},
    {"", "%*s", false, 0},
    {"", "%d %s", false, 0},
    {"", "no conversion", false, 0},
    {"", "%99999999999s", false, 0},
    {"x", "%s", true, 1},
    {"x", "%c", false, 0},
    {"x", "%[a]", false, 0},
    {"x", "%ls", true, 4},
};

TEST(ScanFunctions, SecClearDestBufClearsOnlyTheFirstQualifyingBuffer) {
    for (const ClearCase& c : CLEAR_CASES) {
        SCOPED_TRACE(std::string("'") + c.buffer + "' " + c.format);
        unsigned char first[8];
        unsigned char second[8];
        memset(first, 0xAA, sizeof(first));
        memset(second, 0xAA, sizeof(second));
        CallClear(c.buffer, c.format, first, 8U, second, 8U);
        for (size_t i = 0; i < sizeof(first); ++i) {
            // For %ls, bytes 0 to 3 must be zero and bytes 4 to 7 still 0xAA.
            EXPECT_EQ(first[i], (c.cleared && i < c.clearedBytes) ? 0 : 0xAA) << "byte " << i;
        }
        EXPECT_EQ(second[0], 0xAA);
    }
}

TEST(ScanFunctions, SecClearDestBufNeedsAPointerAndASize) {
    char buffer[4] = "abc";
    CallClear("", "%s", buffer, 0U);
    EXPECT_STREQ(buffer, "abc");
    // Nothing can be checked after a null buffer or a null format; returning at all is the test.
    CallClear("", "%s", nullptr, 4U);
    CallClear("", nullptr);
    // The same buffer with a real size is cleared, so it was the zero size that kept "abc" above.
    CallClear("", "%s", buffer, 4U);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ScanFunctions, SecClearDestBufWReadsAWideFormat) {
    wchar_t wide[2] = {L'a', L'b'};
    CallClearW(L"", L"%ls", wide, 2U);
    EXPECT_EQ(wide[0], L'\0');
    EXPECT_EQ(wide[1], L'b');
    char narrow[2] = {'a', 'b'};
    CallClearW(L"", L"%s", narrow, 2U);
    EXPECT_EQ(narrow[0], '\0');
    EXPECT_EQ(narrow[1], 'b');
    // Puts back what the last call cleared, as the next two calls must leave it alone.
    narrow[0] = 'a';
    CallClearW(L"x", L"%c", narrow, 2U);
    EXPECT_EQ(narrow[0], 'a');
    CallClearW(L"", L"%*s", narrow, 2U);
    EXPECT_EQ(narrow[0], 'a');
}

}  // namespace
