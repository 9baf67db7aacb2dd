// Digit generation for the integer conversions: digits are produced from the least significant end backwards
// into the end of the caller's scratch buffer, so no reversal and no heap are needed.
#ifndef BOUNDS_CHECKED_FMT_DIGITS_H
#define BOUNDS_CHECKED_FMT_DIGITS_H

#include <array>
#include <cstdint>

namespace otp::fmt {

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

// "00" to "99": two decimal digits per division halves the divisions of the common case.
inline constexpr std::array<char, 200> DECIMAL_PAIRS = MakeDigitPairs();

// Decimal digits of value immediately before end, two per division; returns the first. Written for any
// unsigned width, so that values of 32 bits take 32-bit arithmetic.
template <typename U>
inline char* DecimalBefore(char* end, U value) {
    char* p = end;
    while (value >= 100) {
        auto pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        p -= 2;
        p[0] = DECIMAL_PAIRS[pair];
        p[1] = DECIMAL_PAIRS[pair + 1];
    }
    if (value >= 10) {
        auto pair = static_cast<unsigned>(value) * 2;
        p -= 2;
        p[0] = DECIMAL_PAIRS[pair];
        p[1] = DECIMAL_PAIRS[pair + 1];
    } else if (value != 0) {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

// Writes the digits of a non-zero value in radix 8, 10 or 16 immediately before end and returns the first one.
// A 64-bit value needs at most 22 characters (radix 8).
inline char* DigitsBefore(char* end, uint64_t value, int radix, const char* alphabet) {
    if (radix == 10)
        return value <= UINT32_MAX ? DecimalBefore(end, static_cast<uint32_t>(value)) : DecimalBefore(end, value);
    unsigned shift = radix == 16 ? 4 : 3;
    char* p = end;
    for (; value != 0; value >>= shift)
        *--p = alphabet[value & (radix - 1)];
    return p;
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_DIGITS_H
