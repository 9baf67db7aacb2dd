// The exact digit path of the floating-point conversions. A double is m * 2^e with m below 2^53; the digits of
// "%.Nf" are |value| * 10^N rounded to an integer, those of "%.Ne" |value| * 10^(N - X) for the decimal exponent
// X. Both are computed exactly in 128-bit integer arithmetic whenever the scale is a power of ten up to 10^19 and
// the rounded result fits 64 bits; the bits below the result decide the rounding in the caller's mode, the way
// the platform's printf decides it. Everything else (long precisions, magnitudes far from 1) is declined and
// taken by the next path.
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "c_locale_numbers.h"
#include "fmt_convert.h"
#include "fmt_float.h"

namespace otp::fmt {

#if defined(__SIZEOF_INT128__)

namespace {

using U128 = unsigned __int128;

// The largest scale and the most digits of a result: 10^19 is the largest power of ten below 2^64.
constexpr int MAX_SCALE = 19;

constexpr std::array<uint64_t, MAX_SCALE + 1> MakePowersOfTen() {
    std::array<uint64_t, MAX_SCALE + 1> powers{};
    uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}

constexpr std::array<uint64_t, MAX_SCALE + 1> POWERS_OF_TEN = MakePowersOfTen();

// Where the discarded part of a scaled value lies against half a unit of its last digit.
enum class Rest { kZero, kBelowHalf, kHalf, kAboveHalf };

// The discarded bits as a fraction aligned to the top of 128 bits (high, low): half a unit is the top bit alone.
Rest RestOf(uint64_t high, uint64_t low) {
    constexpr uint64_t HALF = uint64_t{1} << 63;
    if (high < HALF)
        return (high | low) == 0 ? Rest::kZero : Rest::kBelowHalf;
    return high == HALF && low == 0 ? Rest::kHalf : Rest::kAboveHalf;
}

// Whether the platform rounds the magnitude up to the next unit, by the caller's rounding mode.
bool RoundsAway(Rest rest, bool odd, bool negative, int mode) {
    switch (mode) {
        case FE_TONEAREST:
            return rest == Rest::kAboveHalf || (rest == Rest::kHalf && odd);
        case FE_UPWARD:
            return rest != Rest::kZero && !negative;
        case FE_DOWNWARD:
            return rest != Rest::kZero && negative;
        default:  // FE_TOWARDZERO
            return false;
    }
}

// A finite non-zero magnitude m * 2^e and the caller's rounding of it.
struct Binary {
    uint64_t m;
    int e;
    bool negative;
    int mode;
};

// |value| * 10^t rounded to an integer into q, away: whether it was rounded up in magnitude; false when that is
// outside the exact arithmetic (|t| > 19, or a result or an integer part of 2^64 or more).
__attribute__((always_inline)) inline bool ScaledRound(const Binary& b, int t, uint64_t& q, bool& away) {
    Rest rest;
    uint64_t whole;
    if (t >= 0) {
        if (t > MAX_SCALE)
            return false;
        U128 scaled = static_cast<U128>(b.m) * POWERS_OF_TEN[static_cast<size_t>(t)];  // below 2^117
        if (b.e >= 0) {
            if (b.e >= 64 || (scaled >> (64 - b.e)) != 0)
                return false;
            q = static_cast<uint64_t>(scaled << b.e);
            away = false;
            return true;
        }
        unsigned s = static_cast<unsigned>(-b.e);
        if (s < 64 && (scaled >> 64) == 0) {  // the common case: 64-bit arithmetic only
            auto low = static_cast<uint64_t>(scaled);
            whole = low >> s;
            rest = RestOf(low << (64 - s), 0);
        } else if (s < 128) {
            U128 high = scaled >> s;
            if ((high >> 64) != 0)
                return false;
            whole = static_cast<uint64_t>(high);
            U128 below = scaled << (128 - s);
            rest = RestOf(static_cast<uint64_t>(below >> 64), static_cast<uint64_t>(below));
        } else {
            // scaled stays below 2^117, far below half of 2^s.
            whole = 0;
            rest = Rest::kBelowHalf;
        }
    } else {
        if (-t > MAX_SCALE)
            return false;
        // The integer part I and whether a fraction follows it; I / 10^c with I % 10^c and the fraction decides.
        uint64_t integer;
        bool fraction;
        if (b.e >= 0) {
            if (b.e >= 11)  // m * 2^e may reach 2^64
                return false;
            integer = b.m << b.e;
            fraction = false;
        } else {
            unsigned s = static_cast<unsigned>(-b.e);
            if (s >= 64)
                return false;
            integer = b.m >> s;
            fraction = (b.m & ((uint64_t{1} << s) - 1)) != 0;
        }
        uint64_t divisor = POWERS_OF_TEN[static_cast<size_t>(-t)];
        whole = integer / divisor;
        uint64_t remainder = integer % divisor;
        uint64_t half = divisor / 2;  // divisor is even
        rest = remainder == 0 && !fraction      ? Rest::kZero
               : remainder < half               ? Rest::kBelowHalf
               : remainder == half && !fraction ? Rest::kHalf
                                                : Rest::kAboveHalf;
    }
    away = RoundsAway(rest, (whole & 1) != 0, b.negative, b.mode);
    if (away) {
        if (whole == UINT64_MAX)
            return false;
        ++whole;
    }
    q = whole;
    return true;
}

// floor(log10(2^e2)) for |e2| up to 1100: 315653 / 2^20 gives it exactly over that range. The offset of 400
// whole units keeps the shifted number non-negative.
int FloorLog10Pow2(int e2) {
    constexpr int OFFSET = 400;
    return ((e2 * 315653 + (OFFSET << 20)) >> 20) - OFFSET;
}

// The n + 1 significant digits of |value| rounded (q, 10^n <= q < 10^(n+1)) and the decimal exponent of the
// first; n <= 18. carried: the rounding carried into a new leading digit (9.9996 to four digits is 1.000e+01).
bool SignificantDigits(const Binary& b, int n, uint64_t& q, int& exponent, bool& carried) {
    int bits = 63 - __builtin_clzll(b.m);
    int x = FloorLog10Pow2(bits + b.e);  // X or X - 1, as 2^(bits + e) <= |value| < 2^(bits + e + 1)
    bool away = false;
    uint64_t limit = POWERS_OF_TEN[static_cast<size_t>(n) + 1];
    if (!ScaledRound(b, n - x, q, away))
        return false;
    carried = q == limit && away;
    if (q >= limit) {
        ++x;
        if (!ScaledRound(b, n - x, q, away))
            return false;
        if (q == limit) {
            carried = true;
            q /= 10;
            ++x;
        }
    }
    exponent = x;
    return true;
}

// Writes, ending at end, q with a point before its last `fraction` digits (leading zeros as needed, at least one
// digit before the point; no point when fraction is 0 unless point asks for it); returns the first character.
__attribute__((always_inline)) inline char* FixedBefore(char* end, uint64_t q, int fraction, bool point) {
    char* p = end;
    if (fraction != 0 || point) {
        for (int left = fraction; left > 0; left -= 2) {
            if (left == 1) {
                *--p = static_cast<char>('0' + q % 10);
                q /= 10;
                break;
            }
            auto pair = static_cast<unsigned>(q % 100) * 2;
            q /= 100;
            p -= 2;
            p[0] = DECIMAL_PAIRS[pair];
            p[1] = DECIMAL_PAIRS[pair + 1];
        }
        *--p = '.';
    }
    char* first = DecimalBefore(p, q);
    if (first == p)
        *--first = '0';
    return first;
}

// The fraction digits left once the zeros that end them are dropped from q ("%g" without "#").
int StripZeros(uint64_t& q, int fraction) {
    while (fraction > 0 && q % 10 == 0) {
        q /= 10;
        --fraction;
    }
    return fraction;
}

// Writes "e+05", "E-123" (at least two exponent digits) ending at end; returns the first character.
char* ExponentBefore(char* end, char letter, int exponent) {
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    char* p = end - 2;
    p[0] = DECIMAL_PAIRS[(magnitude % 100) * 2];
    p[1] = DECIMAL_PAIRS[(magnitude % 100) * 2 + 1];
    if (magnitude >= 100)
        *--p = static_cast<char>('0' + magnitude / 100);
    *--p = exponent < 0 ? '-' : '+';
    *--p = letter;
    return p;
}

bool IsUpper(char conversion) {
    return conversion >= 'A' && conversion <= 'Z';
}

}  // namespace

const char* ExactDigits(char conversion, uint32_t flags, int precision, double value, char* storage) {
    if (!PlatformPointIsPeriod())
        return nullptr;
    if (precision < 0)
        precision = DEFAULT_PRECISION;
    bool hash = (flags & F_HASH) != 0;
    char* end = storage + SCRATCH_SIZE;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    char* first = end;
    if (biased == 0x7FF) {
        const char* text =
            fraction != 0 ? (IsUpper(conversion) ? "NAN" : "nan") : (IsUpper(conversion) ? "INF" : "inf");
        first = end - 3;
        std::memcpy(first, text, 3);
    } else {
        Binary b{biased != 0 ? fraction | (uint64_t{1} << 52) : fraction, biased != 0 ? biased - 1075 : -1074,
                 std::signbit(value), CallerRoundingMode()};
        char letter = IsUpper(conversion) ? 'E' : 'e';
        uint64_t q = 0;
        int exponent = 0;
        bool carried = false;
        switch (conversion) {
            case 'f':
            case 'F':
                if (precision > MAX_SCALE || (b.m != 0 && !ScaledRound(b, precision, q, carried)))
                    return nullptr;
                first = FixedBefore(end, q, precision, hash);
                break;
            case 'e':
            case 'E':
                if (precision > MAX_SCALE - 1 || (b.m != 0 && !SignificantDigits(b, precision, q, exponent, carried)))
                    return nullptr;
                first = FixedBefore(ExponentBefore(end, letter, exponent), q, precision, hash);
                break;
            default: {  // "g", "G": "%e"'s digits, shown as "%f" for exponents from -4 to below the precision
                int significant = precision == 0 ? 1 : precision;
                if (significant > MAX_SCALE ||
                    (b.m != 0 && !SignificantDigits(b, significant - 1, q, exponent, carried)))
                    return nullptr;
                bool scientific = exponent < -4 || exponent >= significant;
                int shown = scientific ? significant - 1 : significant - 1 - exponent;
                if (hash && carried && exponent == significant) {
                    // The carry alone makes it "%e", and C libraries differ on the fraction digits "#" keeps then:
                    // glibc keeps those of the "%f" it chose before rounding, none ("1.e+02" for 99.5 to two
                    // digits), musl the precision's ("1.0e+02"). The platform says.
                    return nullptr;
                }
                if (!hash) {
                    shown = StripZeros(q, shown);
                }
                char* before = scientific ? ExponentBefore(end, letter, exponent) : end;
                first = FixedBefore(before, q, shown, hash);
                break;
            }
        }
    }
    return first;
}

#else

// Without 128-bit integers every value takes the next path.
const char* ExactDigits(char, uint32_t, int, double, char*) {
    return nullptr;
}

#endif

}  // namespace otp::fmt
