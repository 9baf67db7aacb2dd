// Integer conversion: one digit at a time into an unsigned 64-bit accumulator, then the range rules. Each
// operation exists for the 32-bit class (on ScanField::value) and the 64-bit class (on ScanField::value64); the
// tables pick one by ScanField::wants64 (entry 0 the 32-bit class, entry 1 the 64-bit class).
#ifndef BOUNDS_CHECKED_SCAN_NUMBER_H
#define BOUNDS_CHECKED_SCAN_NUMBER_H

#include <array>
#include <cstdint>

#include "scan_field.h"

namespace otp {

using SecDecodeNumberFn = void (*)(ScanField* field, int digit);
using SecFinishNumberFn = void (*)(ScanField* field);

// Beyond these an accumulator cannot take one more digit without wrapping.
constexpr uint64_t HEX_ACCUMULATOR_LIMIT = 0x0FFFFFFFFFFFFFFFULL;
constexpr uint64_t OCTAL_ACCUMULATOR_LIMIT = 0x1FFFFFFFFFFFFFFFULL;
constexpr uint64_t DECIMAL_ACCUMULATOR_LIMIT = 0x1999999999999999ULL;
constexpr uint64_t DECIMAL_LIMIT_TIMES_TEN = 0xFFFFFFFFFFFFFFFAULL;

inline int HexDigitValue(int digit) {
    if (digit <= '9')
        return digit - '0';
    return (digit | 0x20) - 'a' + 10;
}

// Wrapping modulo 2^64 is intended: once overflowed is set the range rules ignore the accumulated value. The
// decoders are inline so that the digit loop, which picks them from the tables by a constant index, keeps the
// accumulator in a register.
inline void DecodeHexDigit(uint64_t* acc, int* overflowed, int digit) {
    if (__builtin_expect(*acc > HEX_ACCUMULATOR_LIMIT, 0))
        *overflowed = 1;
    *acc = *acc * 16 + static_cast<uint64_t>(HexDigitValue(digit));
}

inline void DecodeOctalDigit(uint64_t* acc, int* overflowed, int digit) {
    if (__builtin_expect(*acc > OCTAL_ACCUMULATOR_LIMIT, 0))
        *overflowed = 1;
    *acc = *acc * 8 + static_cast<uint64_t>(digit - '0');
}

// Up to the limit, ten times the accumulator is DECIMAL_LIMIT_TIMES_TEN only at the limit itself, so one test
// covers both overflow cases on the common path.
inline void DecodeDecimalDigit(uint64_t* acc, int* overflowed, int digit) {
    if (__builtin_expect(*acc >= DECIMAL_ACCUMULATOR_LIMIT, 0) && (*acc > DECIMAL_ACCUMULATOR_LIMIT || digit - '0' > 5))
        *overflowed = 1;
    *acc = *acc * 10 + static_cast<uint64_t>(digit - '0');
}

inline void SecDecodeNumberHex(ScanField* field, int digit) {
    DecodeHexDigit(&field->value, &field->overflowed, digit);
}
inline void SecDecodeNumberOctal(ScanField* field, int digit) {
    DecodeOctalDigit(&field->value, &field->overflowed, digit);
}
inline void SecDecodeNumberDecimal(ScanField* field, int digit) {
    DecodeDecimalDigit(&field->value, &field->overflowed, digit);
}
inline void SecDecodeNumber64Hex(ScanField* field, int digit) {
    DecodeHexDigit(&field->value64, &field->overflowed, digit);
}
inline void SecDecodeNumber64Octal(ScanField* field, int digit) {
    DecodeOctalDigit(&field->value64, &field->overflowed, digit);
}
inline void SecDecodeNumber64Decimal(ScanField* field, int digit) {
    DecodeDecimalDigit(&field->value64, &field->overflowed, digit);
}

// The range rules: the accumulated magnitude, the sign and the overflow mark become the value to store.
constexpr uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
constexpr uint64_t SIGN_BIT = 0x8000000000000000ULL;  // 2^63
constexpr uint64_t INT64_LARGEST = 0x7FFFFFFFFFFFFFFFULL;
constexpr uint64_t UINT32_ALL_ONES = 0xFFFFFFFFULL;
constexpr uint64_t TWO_POW_32 = 0x100000000ULL;

inline bool IsSignedConversion(const ScanField* field) {
    return field->origLetter == 'd' || field->origLetter == 'i';
}

inline uint64_t Negate32(uint64_t value) {
    return (0 - value) & UINT32_ALL_ONES;
}

inline uint64_t FinishSignedPositive(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1)
        return (value >= SIGN_BIT || overflowed != 0) ? ALL_ONES : value;
    if (value >= SIGN_BIT)
        value = INT64_LARGEST;
    return overflowed != 0 ? ALL_ONES : value;
}

inline uint64_t FinishSignedNegative(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1)
        return (value > SIGN_BIT || overflowed != 0) ? 0 : Negate32(value);
    value = value > SIGN_BIT ? SIGN_BIT : 0 - value;
    return overflowed != 0 ? 0 : value;
}

inline uint64_t FinishUnsignedPositive(uint64_t value, int overflowed, int sizeClass) {
    if (overflowed == 0)
        return value;
    return sizeClass >= 1 ? UINT32_ALL_ONES : ALL_ONES;
}

inline uint64_t FinishUnsignedNegative(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1) {
        value = value > TWO_POW_32 ? UINT32_ALL_ONES : Negate32(value);
        return overflowed != 0 ? ALL_ONES : value;
    }
    return overflowed != 0 ? ALL_ONES : 0 - value;
}

inline void SecFinishNumber(ScanField* field) {
    const uint64_t v = field->value;
    const int o = field->overflowed;
    const int s = field->sizeClass;
    if (IsSignedConversion(field)) {
        field->value = field->isNegative != 0 ? FinishSignedNegative(v, o, s) : FinishSignedPositive(v, o, s);
    } else {
        field->value = field->isNegative != 0 ? FinishUnsignedNegative(v, o, s) : FinishUnsignedPositive(v, o, s);
    }
}

// 64-bit conversions saturate.
inline void SecFinishNumber64(ScanField* field) {
    const uint64_t v = field->value64;
    const bool overflowed = field->overflowed != 0;
    if (IsSignedConversion(field)) {
        if (field->isNegative == 0) {
            field->value64 = (v >= SIGN_BIT || overflowed) ? INT64_LARGEST : v;
        } else {
            field->value64 = (v > SIGN_BIT || overflowed) ? SIGN_BIT : 0 - v;
        }
    } else {
        field->value64 = overflowed ? ALL_ONES : (field->isNegative != 0 ? 0 - v : v);
    }
}

constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberHex = {SecDecodeNumberHex, SecDecodeNumber64Hex};
constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberOctal = {SecDecodeNumberOctal, SecDecodeNumber64Octal};
constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberDecimal = {SecDecodeNumberDecimal, SecDecodeNumber64Decimal};
constexpr std::array<SecFinishNumberFn, 2> secFinishNumber = {SecFinishNumber, SecFinishNumber64};

// Index into the tables above.
inline size_t NumberClass(const ScanField* field) {
    return field->wants64 != 0 ? 1 : 0;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_NUMBER_H
