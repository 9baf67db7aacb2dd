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

int DecimalDigits(char conversion, uint32_t flags, int precision, double value, char* storage, size_t size) {
    // Infinities and NaNs are the platform's to spell (libc++ writes a signalling NaN as "nan(snan)").
    if (!std::isfinite(value))
        return -1;
    if (precision < 0)
        precision = DEFAULT_PRECISION;
    if (static_cast<size_t>(precision) >= size || !DigitsMatchPlatform(flags))
        return -1;
    std::chars_format format = FormatOf(conversion);
    // The sign is the engine's to place, before any "0" padding.
    std::to_chars_result result = std::to_chars(storage, storage + size, std::fabs(value), format, precision);
    if (result.ec != std::errc())
        return -1;
    if (conversion >= 'A' && conversion <= 'Z') {
        for (char* p = storage; p != result.ptr; ++p) {
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    return static_cast<int>(result.ptr - storage);
}

#else

// Without the C++ library's floating-point conversion every value goes to the platform.
int DecimalDigits(char, uint32_t, int, double, char*, size_t) {
    return -1;
}

#endif

}  // namespace otp::fmt
