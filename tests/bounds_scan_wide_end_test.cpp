// A wide input unit whose value is WEOF as a wchar_t (0xFFFFFFFF) ends wide input where it stands, as the
// platform's swscanf has it: it is neither skipped like white space nor consumed, and a string source and a file
// source of the same units agree, the file being left in front of that unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/glibc_oracle.h"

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

otp_test::Answer AnswerOf(const Scanned& s) {
    return otp_test::Answer().Int(s.result).Int(s.first).Int(s.second);
}

// glibc's swscanf is the oracle (musl's fails on such a unit instead): live there, recorded elsewhere.
TEST(WideEndUnitTest, IntegersStopThereLikeThePlatformAndStreamsStayInFront) {
    otp_test::GlibcOracle oracle("WideEndUnitTest.IntegersStopThereLikeThePlatformAndStreamsStayInFront");
    for (const IntCase& c : INT_CASES) {
        std::wstring text(c.units.begin(), c.units.end());
        SCOPED_TRACE(::testing::Message() << "units " << c.units.size() << ", format " << c.format);
        auto platform = [&] {
            Scanned p{0, -7, -7};
            p.result = swscanf(text.c_str(), c.format, &p.first, &p.second);
            return AnswerOf(p);
        };

        Scanned ours{0, -7, -7};
        ours.result = swscanf_s(text.c_str(), c.format, &ours.first, &ours.second);
        EXPECT_TRUE(oracle.Agrees(AnswerOf(ours), platform)) << "string source: " << AnswerOf(ours).Text();

        long position = -1;
        Scanned file = ScanFile(c.units, c.format, &position);
        EXPECT_TRUE(oracle.Agrees(AnswerOf(file), platform)) << "file source: " << AnswerOf(file).Text();
        EXPECT_EQ(position, c.filePosition);
    }
}

TEST(WideEndUnitTest, StringFieldEndsInFrontOfTheUnit) {
    const std::vector<wchar_t> units = {L'a', L'b', END_UNIT, L'c'};
    std::wstring text(units.begin(), units.end());
    otp_test::GlibcOracle oracle("WideEndUnitTest.StringFieldEndsInFrontOfTheUnit");
    auto answer = [](int result, const wchar_t(&field)[8]) {
        return otp_test::Answer().Int(result).Bytes(field, sizeof(field));
    };
    auto platform = [&] {
        wchar_t field[8] = {};
        return answer(swscanf(text.c_str(), L"%ls", field), field);
    };

    wchar_t fromString[8] = {};
    int result = swscanf_s(text.c_str(), L"%ls", fromString, 8u);
    EXPECT_TRUE(oracle.Agrees(answer(result, fromString), platform)) << answer(result, fromString).Text();

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(units.data(), sizeof(wchar_t), units.size(), f);
    fflush(f);
    rewind(f);
    wchar_t fromFile[8] = {};
    result = fwscanf_s(f, L"%ls", fromFile, 8u);
    EXPECT_TRUE(oracle.Agrees(answer(result, fromFile), platform)) << answer(result, fromFile).Text();
    EXPECT_EQ(ftell(f), 2 * static_cast<long>(sizeof(wchar_t)));
    fclose(f);
}

}  // namespace
