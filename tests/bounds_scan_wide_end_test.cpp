// A wide input unit whose value is WEOF as a wchar_t (0xFFFFFFFF) ends wide input where it stands, as the
// platform's swscanf has it: it is neither skipped like white space nor consumed, and a string source and a file
// source of the same units agree, the file being left in front of that unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

constexpr wchar_t END_UNIT = static_cast<wchar_t>(-1);

struct IntCase {
    std::vector<wchar_t> units;
    const wchar_t* format;  // two int conversions at most
    long filePosition;      // bytes the file source leaves behind it
};

const IntCase INT_CASES[] = {
    {{L' ', L' ', END_UNIT, L'5'}, L" %d%n", 8},
    {{L' ', L' ', END_UNIT, L'5'}, L"%d%n", 8},
    {{L'1', L' ', END_UNIT, L' ', L'2'}, L"%d %d", 8},
    {{L'4', END_UNIT, L'5'}, L"%d%n", 4},
    {{END_UNIT, L'5', L'6'}, L"%d%n", 0},
};

struct Scanned {
    int result;
    int first;
    int second;
};

// Writes the raw units to a temporary file, scans it with fwscanf_s and reports where the stream was left.
Scanned ScanFile(const std::vector<wchar_t>& units, const wchar_t* format, long* position) {
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    Scanned s{0, -7, -7};
    if (f == nullptr)
        return s;
    fwrite(units.data(), sizeof(wchar_t), units.size(), f);
    fflush(f);
    rewind(f);
    s.result = fwscanf_s(f, format, &s.first, &s.second);
    *position = ftell(f);
    fclose(f);
    return s;
}

TEST(WideEndUnitTest, IntegersStopThereLikeThePlatformAndStreamsStayInFront) {
    for (const IntCase& c : INT_CASES) {
        std::wstring text(c.units.begin(), c.units.end());
        SCOPED_TRACE(::testing::Message() << "units " << c.units.size() << ", format " << c.format);
        Scanned platform{0, -7, -7};
        platform.result = swscanf(text.c_str(), c.format, &platform.first, &platform.second);

        Scanned ours{0, -7, -7};
        ours.result = swscanf_s(text.c_str(), c.format, &ours.first, &ours.second);
        EXPECT_EQ(ours.result, platform.result);
        EXPECT_EQ(ours.first, platform.first);
        EXPECT_EQ(ours.second, platform.second);

        long position = -1;
        Scanned file = ScanFile(c.units, c.format, &position);
        EXPECT_EQ(file.result, platform.result);
        EXPECT_EQ(file.first, platform.first);
        EXPECT_EQ(file.second, platform.second);
        EXPECT_EQ(position, c.filePosition);
    }
}

TEST(WideEndUnitTest, StringFieldEndsInFrontOfTheUnit) {
    const std::vector<wchar_t> units = {L'a', L'b', END_UNIT, L'c'};
    std::wstring text(units.begin(), units.end());
    wchar_t platform[8] = {};
    ASSERT_EQ(swscanf(text.c_str(), L"%ls", platform), 1);

    wchar_t fromString[8] = {};
    EXPECT_EQ(swscanf_s(text.c_str(), L"%ls", fromString, 8u), 1);
    EXPECT_STREQ(fromString, platform);

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(units.data(), sizeof(wchar_t), units.size(), f);
    fflush(f);
    rewind(f);
    wchar_t fromFile[8] = {};
    EXPECT_EQ(fwscanf_s(f, L"%ls", fromFile, 8u), 1);
    EXPECT_STREQ(fromFile, platform);
    EXPECT_EQ(ftell(f), 2 * static_cast<long>(sizeof(wchar_t)));
    fclose(f);
}

}  // namespace
