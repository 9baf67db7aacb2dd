// The range rules of the integer conversions, row by row, and the digit decoders' overflow marks. Expected
// values are written out from the rules themselves: narrower conversions keep the low bits of the full value,
// 64-bit conversions saturate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bounds_checked.h"
#include "scan_number.h"

namespace {

constexpr uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
constexpr uint64_t TWO_63 = 0x8000000000000000ULL;
constexpr uint64_t TWO_32 = 0x100000000ULL;

struct RangeCase {
    char letter;  // 'd' and 'i' are signed, everything else unsigned
    bool negative;
    int sizeClass;
    uint64_t value;
    bool overflowed;
    uint64_t expected;
};

otp::ScanField FieldFor(const RangeCase& c, bool wants64) {
    otp::ScanField field{};
    field.origLetter = c.letter;
    field.isNegative = c.negative ? 1 : 0;
    field.sizeClass = c.sizeClass;
    field.overflowed = c.overflowed ? 1 : 0;
    field.wants64 = wants64 ? 1 : 0;
    (wants64 ? field.value64 : field.value) = c.value;
    return field;
}

std::string Describe(const RangeCase& c) {
    return std::string(1, c.letter) + (c.negative ? " negative" : " positive") + " sizeClass " +
           std::to_string(c.sizeClass) + " value " + std::to_string(c.value) + (c.overflowed ? " overflowed" : "");
}

// SecFinishNumber: every row of its table, each condition of a row on both sides.
const RangeCase FINISH_CASES[] = {
    // signed, not negative, sizeClass 1: 2^63 and above, or overflowed, give all ones.
    {'d', false, 1, 42, false, 42},
    {'i', false, 1, TWO_63 - 1, false, TWO_63 - 1},
    {'d', false, 1, TWO_63, false, ALL_ONES},
    {'d', false, 1, 5, true, ALL_ONES},
    // signed, not negative, sizeClass 0 or below: 2^63 and above saturate, then overflowed gives all ones.
    {'d', false, 0, 300, false, 300},
    {'d', false, -1, TWO_63, false, 0x7FFFFFFFFFFFFFFFULL},
    {'d', false, 0, TWO_63, true, ALL_ONES},
    {'i', false, -1, 7, true, ALL_ONES},
    // signed, negative, sizeClass 1: above 2^63, or overflowed, give 0; else negate the low 32 bits.
    {'d', true, 1, 5, false, 0xFFFFFFFBULL},
    {'d', true, 1, TWO_32 + 5, false, 0xFFFFFFFBULL},
    {'d', true, 1, 0x80000001ULL, false, 0x7FFFFFFFULL},
    {'d', true, 1, TWO_63, false, 0},
    {'d', true, 1, TWO_63 + 1, false, 0},
    {'i', true, 1, 5, true, 0},
    // signed, negative, sizeClass 0 or below: above 2^63 gives 2^63, else the 64-bit negation; overflowed 0.
    {'d', true, 0, 5, false, static_cast<uint64_t>(-5LL)},
    {'d', true, -1, TWO_63, false, TWO_63},
    {'d', true, 0, TWO_63 + 1, false, TWO_63},
    {'d', true, -1, 5, true, 0},
    // unsigned, not negative, sizeClass 1: overflowed gives 0xFFFFFFFF.
    {'u', false, 1, TWO_32 + 1, false, TWO_32 + 1},
    {'x', false, 1, 5, true, 0xFFFFFFFFULL},
    // unsigned, not negative, sizeClass 0 or below: overflowed gives all ones.
    {'o', false, 0, 70000, false, 70000},
    {'u', false, -1, 5, true, ALL_ONES},
    // unsigned, negative, sizeClass 1: above 2^32 gives 0xFFFFFFFF, else negate the low 32 bits; then
    // overflowed gives all ones.
    {'u', true, 1, 1, false, 0xFFFFFFFFULL},
    {'u', true, 1, TWO_32, false, 0},
    {'u', true, 1, TWO_32 + 1, false, 0xFFFFFFFFULL},
    {'x', true, 1, 1, true, ALL_ONES},
    // unsigned, negative, sizeClass 0 or below: overflowed gives all ones, else the 64-bit negation.
    {'u', true, 0, 1, false, ALL_ONES},
    {'o', true, -1, 2, false, ALL_ONES - 1},
    {'u', true, 0, 2, true, ALL_ONES},
};

TEST(ScanRangeRules, SecFinishNumberFollowsEveryRow) {
    for (const RangeCase& c : FINISH_CASES) {
        SCOPED_TRACE(Describe(c));
        otp::ScanField field = FieldFor(c, false);
        otp::secFinishNumber[0](&field);
        EXPECT_EQ(field.value, c.expected);
    }
}

// SecFinishNumber64: every row of its table.
const RangeCase FINISH64_CASES[] = {
    // signed, not negative: 2^63 and above, or overflowed, saturate at the largest int64.
    {'d', false, 3, 42, false, 42},
    {'d', false, 3, TWO_63 - 1, false, TWO_63 - 1},
    {'i', false, 3, TWO_63, false, 0x7FFFFFFFFFFFFFFFULL},
    {'d', false, 1, 5, true, 0x7FFFFFFFFFFFFFFFULL},
    // signed, negative: above 2^63, or overflowed, saturate at the smallest int64; else the negation.
    {'d', true, 3, 5, false, static_cast<uint64_t>(-5LL)},
    {'d', true, 3, TWO_63, false, TWO_63},
    {'i', true, 3, TWO_63 + 1, false, TWO_63},
    {'d', true, 3, 5, true, TWO_63},
    // unsigned, not negative: overflowed gives all ones.
    {'u', false, 3, ALL_ONES, false, ALL_ONES},
    {'x', false, 1, 5, true, ALL_ONES},
    // unsigned, negative: overflowed gives all ones, else the negation.
    {'u', true, 3, 1, false, ALL_ONES},
    {'p', true, 1, 5, true, ALL_ONES},
};

TEST(ScanRangeRules, SecFinishNumber64FollowsEveryRow) {
    for (const RangeCase& c : FINISH64_CASES) {
        SCOPED_TRACE(Describe(c));
        otp::ScanField field = FieldFor(c, true);
        otp::secFinishNumber[1](&field);
        EXPECT_EQ(field.value64, c.expected);
    }
}

// Feeds digits through a decoder table entry and reports the accumulator and the overflow mark.
struct Decoded {
    uint64_t value;
    bool overflowed;
};

Decoded Decode(const std::array<otp::SecDecodeNumberFn, 2>& table, size_t entry, const char* digits) {
    otp::ScanField field{};
    for (const char* p = digits; *p != 0; ++p)
        table[entry](&field, *p);
    return {entry == 0 ? field.value : field.value64, field.overflowed != 0};
}

TEST(ScanRangeRules, DecodersMarkOverflowExactlyPast64Bits) {
    struct DecoderCase {
        const std::array<otp::SecDecodeNumberFn, 2>* table;
        const char* digits;
        uint64_t value;
        bool overflowed;
    };
    const DecoderCase cases[] = {
        {&otp::secDecodeNumberDecimal, "18446744073709551615", ALL_ONES, false},
        {&otp::secDecodeNumberDecimal, "18446744073709551616", 0, true},
        {&otp::secDecodeNumberDecimal, "184467440737095516150", 0, true},
        {&otp::secDecodeNumberHex, "ffffffffFFFFFFFF", ALL_ONES, false},
        {&otp::secDecodeNumberHex, "10000000000000000", 0, true},
        {&otp::secDecodeNumberOctal, "1777777777777777777777", ALL_ONES, false},
        {&otp::secDecodeNumberOctal, "2000000000000000000000", 0, true},
    };
    for (const DecoderCase& c : cases) {
        for (size_t entry = 0; entry < 2; ++entry) {
            SCOPED_TRACE(std::string(c.digits) + " entry " + std::to_string(entry));
            const Decoded decoded = Decode(*c.table, entry, c.digits);
            EXPECT_EQ(decoded.overflowed, c.overflowed);
            if (!c.overflowed) {
                EXPECT_EQ(decoded.value, c.value);
            }
        }
    }
}

// The same rules seen through sscanf_s, the way callers meet them.
TEST(ScanRangeRules, ThroughTheScanningFunctions) {
    int i = 0;
    unsigned u = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    EXPECT_EQ(sscanf_s("4294967297", "%d", &i), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(sscanf_s("2147483648", "%d", &i), 1);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(sscanf_s("-2147483649", "%d", &i), 1);
    EXPECT_EQ(i, INT32_MAX);
    EXPECT_EQ(sscanf_s("99999999999999999999", "%d", &i), 1);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(sscanf_s("-99999999999999999999", "%d", &i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(sscanf_s("-1", "%u", &u), 1);
    EXPECT_EQ(u, 4294967295U);
    EXPECT_EQ(sscanf_s("99999999999999999999", "%lld", &ll), 1);
    EXPECT_EQ(ll, INT64_MAX);
    EXPECT_EQ(sscanf_s("-99999999999999999999", "%lld", &ll), 1);
    EXPECT_EQ(ll, INT64_MIN);
    EXPECT_EQ(sscanf_s("99999999999999999999", "%llu", &ull), 1);
    EXPECT_EQ(ull, UINT64_MAX);
    EXPECT_EQ(sscanf_s("fffffffffffffffff", "%llx", &ull), 1);
    EXPECT_EQ(ull, UINT64_MAX);
}

}  // namespace
