// When the C++ library's floating-point conversions (std::to_chars, std::from_chars) give the platform's results:
// they know only the C locale's decimal point and round to nearest, while the platform's printf and strtod follow
// the caller's locale and rounding mode.
#ifndef BOUNDS_CHECKED_C_LOCALE_NUMBERS_H
#define BOUNDS_CHECKED_C_LOCALE_NUMBERS_H

#include <langinfo.h>

#include <cfenv>

namespace otp {

// The caller's rounding mode, as fegetround reports it. On x86-64 with glibc fegetround is the x87 control word's
// rounding field, read by one instruction behind a call into libm that costs about 3 ns, a sixth of a short
// floating-point conversion: read here directly.
inline int CallerRoundingMode() {
#if defined(__x86_64__) && defined(__GLIBC__)
    static_assert(FE_TONEAREST == 0 && FE_DOWNWARD == 0x400 && FE_UPWARD == 0x800 && FE_TOWARDZERO == 0xC00,
                  "the rounding modes are the control word's rounding field");
    unsigned short controlWord;
    __asm__ volatile("fnstcw %0" : "=m"(controlWord));
    return controlWord & 0xC00;
#else
    return std::fegetround();
#endif
}

// The decimal point of the caller's locale is ".".
inline bool PlatformPointIsPeriod() {
    const char* point = nl_langinfo(RADIXCHAR);
    return point != nullptr && point[0] == '.' && point[1] == '\0';
}

inline bool PlatformNumbersFollowCLocale() {
    return CallerRoundingMode() == FE_TONEAREST && PlatformPointIsPeriod();
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_C_LOCALE_NUMBERS_H
