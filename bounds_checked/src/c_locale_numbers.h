// When the C++ library's floating-point conversions (std::to_chars, std::from_chars) give the platform's results:
// they know only the C locale's decimal point and round to nearest, while the platform's printf and strtod follow
// the caller's locale and rounding mode.
#ifndef BOUNDS_CHECKED_C_LOCALE_NUMBERS_H
#define BOUNDS_CHECKED_C_LOCALE_NUMBERS_H

#include <langinfo.h>

#include <cfenv>

namespace otp {

// The decimal point of the caller's locale is ".".
inline bool PlatformPointIsPeriod() {
    const char* point = nl_langinfo(RADIXCHAR);
    return point != nullptr && point[0] == '.' && point[1] == '\0';
}

inline bool PlatformNumbersFollowCLocale() {
    return std::fegetround() == FE_TONEAREST && PlatformPointIsPeriod();
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_C_LOCALE_NUMBERS_H
