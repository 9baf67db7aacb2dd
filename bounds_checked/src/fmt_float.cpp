#include "fmt_float.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "c_locale_numbers.h"

namespace otp::fmt {

int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...) {
    va_list args;
    va_start(args, spec);
    int n = vsnprintf(buffer, capacity, spec, args);
    va_end(args);
    return n;
}

#if defined(OTP_HAVE_TO_CHARS_DOUBLE)

namespace {

// "#" keeps points and zeros the C++ library drops.
bool DigitsMatchPlatform(uint32_t flags) {
    return (flags & F_HASH) == 0 && PlatformNumbersFollowCLocale();
}

std::chars_format FormatOf(char conversion) {
    switch (conversion) {
        case 'f':
        case 'F':
            return std::chars_format::fixed;
        case 'e':
        case 'E':
            return std::chars_format::scientific;
        default:
            return std::chars_format::general;
    }
}

}  // namespace

FloatDigits DecimalDigits(char conversion, uint32_t flags, int precision, double value, char* storage, size_t size) {
    FloatDigits digits{-1, false, true, storage};
    // Infinities and NaNs are the platform's to spell (libc++ writes a signalling NaN as "nan(snan)").
    if (!std::isfinite(value))
        return digits;
    if (precision < 0)
        precision = DEFAULT_PRECISION;
    if (static_cast<size_t>(precision) >= size || !DigitsMatchPlatform(flags))
        return digits;
    std::chars_format format = FormatOf(conversion);
    // The sign is the engine's to place, before any "0" padding.
    std::to_chars_result result = std::to_chars(storage, storage + size, std::fabs(value), format, precision);
    if (result.ec != std::errc())
        return digits;
    digits.length = static_cast<int>(result.ptr - storage);
    if (conversion >= 'A' && conversion <= 'Z') {
        for (char* p = storage; p != result.ptr; ++p) {
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    digits.negative = std::signbit(value);
    digits.finite = std::isfinite(value);
    return digits;
}

#else

// Without the C++ library's floating-point conversion every value goes to the platform.
FloatDigits DecimalDigits(char, uint32_t, int, double, char*, size_t) {
    return FloatDigits{-1, false, true};
}

#endif

}  // namespace otp::fmt
