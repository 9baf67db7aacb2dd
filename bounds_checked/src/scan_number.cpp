// Digit decoders and range rules of the integer conversions.
#include "scan_number.h"

namespace otp {
namespace {

// Turns the magnitude, sign and overflow mark left by the digit decoders into the value to store.
// The 32-bit path picks one of four helpers by signedness and sign, and the 64-bit path applies
// its limits directly without looking at sizeClass. Both replace the magnitude in place, so
// finishing twice would negate a negative number again.
constexpr uint64_t ALL_ONES = 0xFFFFFFFFFFFFFFFFULL;
constexpr uint64_t SIGN_BIT = 0x8000000000000000ULL;  // 2^63
constexpr uint64_t INT64_LARGEST = 0x7FFFFFFFFFFFFFFFULL;
constexpr uint64_t UINT32_ALL_ONES = 0xFFFFFFFFULL;
constexpr uint64_t TWO_POW_32 = 0x100000000ULL;

bool IsSignedConversion(const ScanField* field) {
    return field->origLetter == 'd' || field->origLetter == 'i';
}

uint64_t Negate32(uint64_t value) {
    // Unsigned wraparound, then the low half: 5 becomes 0xFFFFFFFB and 2^32 becomes 0.
    return (0 - value) & UINT32_ALL_ONES;
}

uint64_t FinishSignedPositive(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1)
        return (value >= SIGN_BIT || overflowed != 0) ? ALL_ONES : value;
    if (value >= SIGN_BIT)
        value = INT64_LARGEST;
    // The overflow mark outranks the clamp, because a wrapped magnitude may look small.
    return overflowed != 0 ? ALL_ONES : value;
}

uint64_t FinishSignedNegative(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1)
        return (value > SIGN_BIT || overflowed != 0) ? 0 : Negate32(value);
    // Exactly 2^63 is its own negation, so it needs no clamp.
    value = value > SIGN_BIT ? SIGN_BIT : 0 - value;
    return overflowed != 0 ? 0 : value;
}

uint64_t FinishUnsignedPositive(uint64_t value, int overflowed, int sizeClass) {
    if (overflowed == 0)
        return value;
    return sizeClass >= 1 ? UINT32_ALL_ONES : ALL_ONES;
}

uint64_t FinishUnsignedNegative(uint64_t value, int overflowed, int sizeClass) {
    if (sizeClass >= 1) {
        // Exactly 2^32 still negates, to 0; 2^32 + 1 gives UINT32_ALL_ONES.
        value = value > TWO_POW_32 ? UINT32_ALL_ONES : Negate32(value);
        return overflowed != 0 ? ALL_ONES : value;
    }
    return overflowed != 0 ? ALL_ONES : 0 - value;
}

}  // namespace

void SecFinishNumber(ScanField* field) {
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
void SecFinishNumber64(ScanField* field) {
    const uint64_t v = field->value64;
    const bool overflowed = field->overflowed != 0;
    if (IsSignedConversion(field)) {
        if (field->isNegative == 0) {
            field->value64 = (v >= SIGN_BIT || overflowed) ? INT64_LARGEST : v;
        } else {
            field->value64 = (v > SIGN_BIT || overflowed) ? SIGN_BIT : 0 - v;
        }
    } else {
        // Overflow is tested before the sign, so a wrapped magnitude is never negated; a negative
        // 1 gives ALL_ONES too.
        field->value64 = overflowed ? ALL_ONES : (field->isNegative != 0 ? 0 - v : v);
    }
}

}  // namespace otp
