// Wide destinations from narrow input, narrow destinations from wide input, and the wide engine, in a UTF-8
// locale (C.UTF-8). Expected texts are written out as code points and UTF-8 bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ios>
#include <string>

#include "bounds_checked.h"

namespace {

class Utf8Locale : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

using ScanWideDestination = Utf8Locale;

TEST_F(ScanWideDestination, UTF8InputBecomesWideCharacters) {
    wchar_t word[8];
    EXPECT_EQ(sscanf_s("h\xC3\xA9 rest", "%ls", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"h\u00E9"));
    EXPECT_EQ(sscanf_s("\xE2\x82\xAC\xF0\x9F\x98\x80", "%S", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"\u20AC\U0001F600"));
    wchar_t one[2] = {L'#', L'#'};
    EXPECT_EQ(sscanf_s("\xC3\xA9x", "%lc", one, 1U), 1);
    EXPECT_EQ(one[0], L'\u00E9');
    EXPECT_EQ(one[1], L'#');
    EXPECT_EQ(sscanf_s("\xC3\xA9x", "%C", one, 1U), 1);
    EXPECT_EQ(one[0], L'\u00E9');
    EXPECT_EQ(sscanf_s("h\xC3\xA9llo,x", "%l[^,]", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"h\u00E9llo"));
}

TEST_F(ScanWideDestination, TheWidthCountsInputBytesBesidesTheContinuationBytes) {
    wchar_t word[8];
    int count = 0;
    // Two characters of the width: "h" and the three-byte euro sign; "x" is left.
    EXPECT_EQ(sscanf_s("h\xE2\x82\xACx", "%2ls%n", word, 8U, &count), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"h\u20AC"));
    EXPECT_EQ(count, 4);
}

TEST_F(ScanWideDestination, BrokenSequencesStoreAQuestionMark) {
    wchar_t word[8];
    // A lead byte whose sequence is cut by an ASCII byte: the ASCII byte is read on its own.
    EXPECT_EQ(sscanf_s("\xC3(ab", "%ls", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"?(ab"));
    EXPECT_EQ(sscanf_s("a\xFF"
                       "b",
                       "%ls", word, 8U),
              1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"a?b"));
    // A sequence that the input ends in the middle of.
    EXPECT_EQ(sscanf_s("a\xE2\x82", "%ls", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"a?"));
}

TEST_F(ScanWideDestination, ASmallWideBufferIsClearedWholeUnitFirst) {
    wchar_t word[3] = {L'x', L'y', L'z'};
    EXPECT_EQ(sscanf_s("abc", "%ls", word, 2U), 0);
    EXPECT_EQ(word[0], L'\0');
    EXPECT_EQ(sscanf_s("abc", "%ls", word, 0x20000000U), 0);  // above the wide limit: nothing written
}

TEST(ScanWideDestinationInCLocale, BytesBeyondAsciiStoreAQuestionMark) {
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    wchar_t unit = 0;
    if (mbtowc(&unit, "\xC3", 1) == 1)
        GTEST_SKIP() << "this C library's C locale takes every byte as a character (0xC3 is U+" << std::hex
                     << static_cast<unsigned long>(unit) << "): no byte is invalid there";
    wchar_t word[8];
    EXPECT_EQ(sscanf_s("a\xC3\xA9", "%ls", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"a??"));
}

using ScanWideEngine = Utf8Locale;

TEST_F(ScanWideEngine, ReadsNumbersAndWideStrings) {
    int value = 0;
    EXPECT_EQ(swscanf_s(L"12", L"%d", &value), 1);
    EXPECT_EQ(value, 12);
    double real = 0;
    EXPECT_EQ(swscanf_s(L" -1.5e3x", L"%lf", &real), 1);
    EXPECT_EQ(real, -1500.0);
    float single = 0;
    EXPECT_EQ(swscanf_s(L"2.5", L"%f", &single), 1);
    EXPECT_EQ(single, 2.5F);
    wchar_t word[8];
    EXPECT_EQ(swscanf_s(L"0x1f \u00E9t\u00E9 !", L"%i %ls %lc", &value, word, 8U, word + 6, 1U), 3);
    EXPECT_EQ(value, 31);
    EXPECT_EQ(std::wstring(word, 3), std::wstring(L"\u00E9t\u00E9"));
    EXPECT_EQ(word[6], L'!');
}

TEST_F(ScanWideEngine, UnitsBeyondLatin1AreNeverDigits) {
    int value = 7;
    EXPECT_EQ(swscanf_s(L"\uFF11", L"%d", &value), 0);  // fullwidth digit one
    EXPECT_EQ(value, 7);
    EXPECT_EQ(swscanf_s(L"1\u0661", L"%d", &value), 1);  // stops at the Arabic-Indic digit
    EXPECT_EQ(value, 1);
}

TEST_F(ScanWideEngine, WhiteSpaceFollowsTheLocaleExceptAtTheEndOfAString) {
    int value = 0;
    // U+3000 is white space to the locale: it is skipped before a field and matches format white space.
    EXPECT_EQ(swscanf_s(L"\u3000 12", L"%d", &value), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(swscanf_s(L"a\u3000\u3000b", L"a\u3000b", &value), 0);
    // A string still ends only at space and 9 to 13.
    wchar_t word[8];
    EXPECT_EQ(swscanf_s(L"ab\u3000cd ef", L"%ls", word, 8U), 1);
    EXPECT_EQ(std::wstring(word), std::wstring(L"ab\u3000cd"));
}

TEST_F(ScanWideEngine, ScanSetsCoverTheBasicPlaneOnly) {
    wchar_t first[8];
    wchar_t second[8];
    EXPECT_EQ(swscanf_s(L"\u03B1\u03B2\u03B3\u03B4", L"%l[\u03B1-\u03B3]", first, 8U), 1);
    EXPECT_EQ(std::wstring(first), std::wstring(L"\u03B1\u03B2\u03B3"));
    // Two sets in one call share the set block.
    EXPECT_EQ(swscanf_s(L"ab,cd", L"%l[a-b],%l[c-d]", first, 8U, second, 8U), 2);
    EXPECT_EQ(std::wstring(first), std::wstring(L"ab"));
    EXPECT_EQ(std::wstring(second), std::wstring(L"cd"));
    // A unit beyond U+FFFF matches no set, negated or not.
    EXPECT_EQ(swscanf_s(L"a\U0001F600b", L"%l[^,]", first, 8U), 1);
    EXPECT_EQ(std::wstring(first), std::wstring(L"a"));
    EXPECT_EQ(swscanf_s(L"\U0001F600", L"%l[\U0001F600]", first, 8U), 0);
    // Unterminated: the first unit is cleared.
    first[0] = L'q';
    EXPECT_EQ(swscanf_s(L"abc", L"%l[abc", first, 8U), 0);
    EXPECT_EQ(first[0], L'\0');
}

TEST_F(ScanWideEngine, NarrowDestinationsReceiveTheMultibyteForm) {
    char bytes[16];
    EXPECT_EQ(swscanf_s(L"h\u00E9llo x", L"%s", bytes, 16U), 1);
    EXPECT_STREQ(bytes, "h\xC3\xA9llo");
    EXPECT_EQ(swscanf_s(L"\u20AC", L"%hc", bytes, 3U), 1);
    EXPECT_EQ(std::string(bytes, 3), "\xE2\x82\xAC");
    EXPECT_EQ(swscanf_s(L"\u00E9t\u00E9,", L"%[^,]", bytes, 16U), 1);
    EXPECT_STREQ(bytes, "\xC3\xA9t\xC3\xA9");
    // The two bytes of U+00E9 do not fit in the one unit left after "h": the buffer is cleared.
    bytes[0] = 'x';
    EXPECT_EQ(swscanf_s(L"h\u00E9", L"%s", bytes, 3U), 0);
    EXPECT_EQ(bytes[0], '\0');
    // A unit the locale cannot encode stores nothing.
    EXPECT_EQ(swscanf_s(L"a\xD800"
                        L"b",
                        L"%s", bytes, 16U),
              1);
    EXPECT_STREQ(bytes, "ab");
}

TEST_F(ScanWideEngine, EmptyInputClearsTheFirstWideUnit) {
    wchar_t word[4] = {L'x', L'y', L'z', L'\0'};
    EXPECT_EQ(swscanf_s(L"", L"%ls", word, 4U), -1);
    EXPECT_EQ(word[0], L'\0');
    EXPECT_EQ(word[1], L'y');
    char narrow[4] = "xyz";
    EXPECT_EQ(swscanf_s(L"", L"%s", narrow, 4U), -1);
    EXPECT_EQ(narrow[0], '\0');
    EXPECT_EQ(swscanf_s(nullptr, L"%d", narrow), -1);
    EXPECT_EQ(swscanf_s(L"1", nullptr), -1);
}

TEST_F(ScanWideEngine, LiteralsAndErrors) {
    int value = 0;
    EXPECT_EQ(swscanf_s(L"5 x", L"%d %%", &value), -1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(swscanf_s(L"\u00E9=3", L"\u00E9=%d", &value), 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(swscanf_s(L"5", L"%214748370d", &value), -1);
}

}  // namespace
