// Hostile inputs, formats and sizes. Inputs, formats and destinations live in heap blocks of exactly their
// size, so under AddressSanitizer a read past the input or the format, or a write past the given size, fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "bounds_checked.h"
#include "format_input.h"

namespace {

// A heap copy of `text` with its terminator and nothing after it.
std::unique_ptr<char[]> Exact(const std::string& text) {
    // The extra element holds the terminator, which c_str() supplies, so the copy needs no
    // separate write for it.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

std::unique_ptr<wchar_t[]> ExactWide(const std::wstring& text) {
    std::unique_ptr<wchar_t[]> copy(new wchar_t[text.size() + 1]);
    // wmemcpy counts wchar_t units, not bytes, so the count is the same as in the allocation
    // above.
    wmemcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

TEST(ScanHostile, VeryLongFieldsNeverPassTheGivenSize) {
    const std::string longWord(1 << 20, 'a');
    auto input = Exact(longWord + " 5");
    std::unique_ptr<char[]> small(new char[10]);
    // A field too long for its buffer gives 0 rather than -1: input was there, but no field was
    // assigned.
    EXPECT_EQ(sscanf_s(input.get(), "%s", small.get(), 10U), 0);
    EXPECT_EQ(small[0], '\0');
    std::unique_ptr<char[]> exact(new char[longWord.size() + 1]);
    int five = 0;
    // The word has 1048576 letters, so 1048577 is the smallest size that fits. The cast matters
    // because a variadic argument is not converted to the type the callee reads; the other calls
    // pass unsigned sizes too.
    EXPECT_EQ(sscanf_s(input.get(), "%s %d", exact.get(), static_cast<unsigned>(longWord.size() + 1), &five), 2);
    EXPECT_EQ(strlen(exact.get()), longWord.size());
    EXPECT_EQ(five, 5);
    std::unique_ptr<char[]> oneShort(new char[longWord.size()]);
    // One less than needed: there is room for 1048575 letters and a terminator, so the whole field
    // fails instead of being cut short.
    EXPECT_EQ(sscanf_s(input.get(), "%s", oneShort.get(), static_cast<unsigned>(longWord.size())), 0);
    EXPECT_EQ(oneShort[0], '\0');
    // Long numbers only saturate.
    long long value = 0;
    auto digits = Exact(std::string(100000, '9'));
    EXPECT_EQ(sscanf_s(digits.get(), "%lld", &value), 1);
    EXPECT_EQ(value, INT64_MAX);
}

TEST(ScanHostile, WidthsAtTheBoundStillRespectTheSize) {
    auto input = Exact("abcdefgh");
    std::unique_ptr<char[]> four(new char[4]);
    // The width is accepted but the input ends after 8 characters, which is still more than the 4
    // bytes given.
    EXPECT_EQ(sscanf_s(input.get(), "%214748369c", four.get(), 4U), 0);
    EXPECT_EQ(four[0], '\0');
    EXPECT_EQ(sscanf_s(input.get(), "%214748369s", four.get(), 4U), 0);
    EXPECT_EQ(sscanf_s(input.get(), "%214748369[a-z]", four.get(), 4U), 0);
    std::unique_ptr<char[]> nine(new char[9]);
    // The same width now succeeds, since the length of the actual field is what must fit: 8
    // letters and a terminator in 9 bytes. A width larger than the buffer is no error by itself.
    EXPECT_EQ(sscanf_s(input.get(), "%214748369s", nine.get(), 9U), 1);
    EXPECT_STREQ(nine.get(), "abcdefgh");
    // These widths are refused outright, which shows as -1 instead of the 0 of a field that does
    // not fit.
    EXPECT_EQ(sscanf_s(input.get(), "%2147483690s", nine.get(), 9U), -1);
    EXPECT_EQ(sscanf_s(input.get(), "%99999999999999999999s", nine.get(), 9U), -1);
}

TEST(ScanHostile, SizesOfZeroAndOne) {
    auto input = Exact("ab");
    std::unique_ptr<char[]> one(new char[1]);
    one[0] = 'x';
    EXPECT_EQ(sscanf_s(input.get(), "%s", one.get(), 1U), 0);  // no room for "a" beside the terminator
    EXPECT_EQ(one[0], '\0');
    one[0] = 'x';
    // %c stores no terminator, so one byte is enough here, while %s above and %[a] below need two
    // for the same letter.
    EXPECT_EQ(sscanf_s(input.get(), "%c", one.get(), 1U), 1);
    EXPECT_EQ(one[0], 'a');
    EXPECT_EQ(sscanf_s(input.get(), "%[a]", one.get(), 1U), 0);
    EXPECT_EQ(one[0], '\0');
    // A size of 0 never writes; the heap block of one byte shows any write past it.
    std::unique_ptr<char[]> untouched(new char[1]);
    untouched[0] = 'u';
    EXPECT_EQ(sscanf_s(input.get(), "%s", untouched.get(), 0U), 0);
    EXPECT_EQ(sscanf_s(input.get(), "%c", untouched.get(), 0U), 0);
    EXPECT_EQ(untouched[0], 'u');
    // Empty input clears the first conversion's buffer, as long as its size is not 0.
    auto empty = Exact("");
    EXPECT_EQ(sscanf_s(empty.get(), "%s", untouched.get(), 0U), -1);
    EXPECT_EQ(untouched[0], 'u');
    EXPECT_EQ(sscanf_s(empty.get(), "%s", one.get(), 1U), -1);
    EXPECT_EQ(one[0], '\0');
    // Wide destinations of one unit.
    std::unique_ptr<wchar_t[]> wide(new wchar_t[1]);
    EXPECT_EQ(sscanf_s(input.get(), "%ls", wide.get(), 1U), 0);
    EXPECT_EQ(wide[0], L'\0');
    // The size counts wchar_t units, and %lc adds no terminator either, so one unit holds the
    // letter.
    EXPECT_EQ(sscanf_s(input.get(), "%lc", wide.get(), 1U), 1);
    EXPECT_EQ(wide[0], L'a');
}

TEST(ScanHostile, FormatsThatEndInTheMiddleOfASpecification) {
    const char* formats[] = {"%",  "%l",  "%ll", "%h",   "%I",   "%I3", "%I6", "%5",  "%*",
                             "%[", "%[^", "%[]", "%[^]", "%[a-", "%[-", "%[a", "%l[", "%{"};
    for (const char* text : formats) {
        SCOPED_TRACE(text);
        auto format = Exact(text);
        auto input = Exact("abc");
        std::unique_ptr<char[]> buffer(new char[4]);
        buffer[0] = 'x';
        int value = 0;
        // Arguments for whichever conversion the text turns out to be; the engine takes at most two.
        const int result = sscanf_s(input.get(), format.get(), buffer.get(), 4U, &value);
        // Some of these fail as a format error and others as a failed match, so both -1 and 0
        // pass; what must not happen is an assignment being counted.
        EXPECT_LE(result, 0);
    }
    auto wideFormat = ExactWide(L"%l[^");
    auto wideInput = ExactWide(L"abc");
    std::unique_ptr<wchar_t[]> wide(new wchar_t[4]);
    // Here the result is pinned: a wide set that is never closed gives 0 and empties the buffer.
    EXPECT_EQ(swscanf_s(wideInput.get(), wideFormat.get(), wide.get(), 4U), 0);
    EXPECT_EQ(wide[0], L'\0');
}

TEST(ScanHostile, FloatingPointTextOfThousandsOfDigits) {
    // 10^5000 times 10^-5000: the text grows the floating-point buffer on the heap several times.
    const std::string text = "1" + std::string(5000, '0') + ".5e-5000";
    auto input = Exact(text + " 7");
    double value = 0;
    int seven = 0;
    // The 7 after the long number shows that the scan consumed exactly the number and stopped at
    // the space.
    EXPECT_EQ(sscanf_s(input.get(), "%lf %d", &value, &seven), 2);
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_EQ(seven, 7);
    auto many = Exact("0." + std::string(200000, '3'));
    float single = 0;
    EXPECT_EQ(sscanf_s(many.get(), "%f", &single), 1);
    EXPECT_FLOAT_EQ(single, 1.0F / 3.0F);
    auto huge = Exact(std::string(3000, '9') + "e99999");
    // Overflow still counts as an assigned field, with infinity as the value.
    EXPECT_EQ(sscanf_s(huge.get(), "%lf", &value), 1);
    EXPECT_EQ(value, HUGE_VAL);
    auto suppressed = Exact(std::string(5000, '1') + " 2.5");
    // The suppressed number is consumed but neither stored nor counted, so the result is 1 for the
    // 2.5 alone.
    EXPECT_EQ(sscanf_s(suppressed.get(), "%*f %lf", &value), 1);
    EXPECT_EQ(value, 2.5);
    // 5000 twos are about 2.222 times 10^4999, which the exponent brings back to 2.222.
    auto wide = ExactWide(std::wstring(5000, L'2') + L"e-4999");
    EXPECT_EQ(swscanf_s(wide.get(), L"%lf", &value), 1);
    EXPECT_NEAR(value, 2.22222, 1e-5);
}

// The engine reads no further than `left` even when the input has no terminator.
int ScanUnterminated(const char* bytes, size_t length, const char* format, ...) {
    // The source is built by hand because sscanf_s takes no length. Value initialisation zeroes
    // the members not set below.
    otp::ScanSource source{};
    source.mode = otp::SRC_STRING;
    source.cur = reinterpret_cast<const unsigned char*>(bytes);
    source.left = length;
    va_list args;
    va_start(args, format);
    // The result is kept in a variable so that va_end runs before the return.
    const int result = SecInputS(&source, format, args);
    va_end(args);
    return result;
}

TEST(ScanHostile, UnterminatedInputIsReadOnlyUpToItsLength) {
    std::unique_ptr<char[]> bytes(new char[5]);
    memcpy(bytes.get(), "12 ab", 5);
    int value = 0;
    char word[8];
    EXPECT_EQ(ScanUnterminated(bytes.get(), 5, "%d %s", &value, word, 8U), 2);
    EXPECT_STREQ(word, "ab");
    // Only "ab" is left for %5c, yet the field counts: a character field cut short by the end of
    // input is accepted. Such a field has no terminator, so the word is not compared.
    EXPECT_EQ(ScanUnterminated(bytes.get(), 5, "%d %5c", &value, word, 8U), 2);
    EXPECT_EQ(ScanUnterminated(bytes.get(), 5, "%[^x]", word, 8U), 1);
    EXPECT_STREQ(word, "12 ab");
    double real = 0;
    // A length of 2 ends the number at "12", before the space that follows in the block.
    EXPECT_EQ(ScanUnterminated(bytes.get(), 2, "%lf", &real), 1);
    EXPECT_EQ(real, 12.0);
}

TEST(ScanHostile, ManyConversionsInOneFormat) {
    std::string format;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        format += "%*d%*[,]";
        text += std::to_string(i) + ",";
    }
    auto input = Exact(text);
    auto spec = Exact(format + "%n");
    int count = 0;
    // Suppressed conversions and %n do not count, so 0 is also what an early mismatch would give.
    // The %n count is the real proof: it is stored only once the end of the format is reached, and
    // must equal the full text length.
    EXPECT_EQ(sscanf_s(input.get(), spec.get(), &count), 0);
    EXPECT_EQ(count, static_cast<int>(text.size()));
}

TEST(ScanHostile, WideScanSetsWithTheWholePlaneAndHugeRanges) {
    auto input = ExactWide(std::wstring(3000, L'\u4E00') + L"!");
    std::unique_ptr<wchar_t[]> wide(new wchar_t[3002]);
    // The range also covers "!", so all 3001 characters match and fill the 3002 units with the
    // terminator.
    EXPECT_EQ(swscanf_s(input.get(), L"%l[\u0001-\uFFFF]", wide.get(), 3002U), 1);
    EXPECT_EQ(wcslen(wide.get()), 3001U);
    // The wider range matches the same 3001 characters, but 3000 units cannot hold them, so the
    // field fails and the buffer is emptied.
    EXPECT_EQ(swscanf_s(input.get(), L"%l[\u0001-\U0010FFFF]", wide.get(), 3000U), 0);
    EXPECT_EQ(wide[0], L'\0');
}

}  // namespace
