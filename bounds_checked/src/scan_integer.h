// The integer procedure of the scanning engine: "d", "i", "o", "u", "x" and "p".
#ifndef BOUNDS_CHECKED_SCAN_INTEGER_H
#define BOUNDS_CHECKED_SCAN_INTEGER_H

#include "format_input_engine.h"

namespace otp {

inline bool IsDecimalDigit(int unit) {
    return unit >= '0' && unit <= '9';
}
inline bool IsOctalDigit(int unit) {
    return unit >= '0' && unit <= '7';
}
inline bool IsHexDigit(int unit) {
    return IsDecimalDigit(unit) || (unit >= 'a' && unit <= 'f') || (unit >= 'A' && unit <= 'F');
}

template <typename Unit>
Step ScanEngine<Unit>::ScanInteger(int unit) {
    if (field_.letter == 'p') {
        field_.sizeClass = 1;
        field_.wants64 = 1;
    }
    Unget(unit);
    int next = unit;
    if (next == '+' || next == '-') {
        Get();
        if (next == '-')
            field_.isNegative = 1;
        TakeWidth(&field_);
        next = Get();
        Unget(next);
    }
    ScanIntegerPrefix(next);
    if (field_.letter == 'i')
        field_.letter = 'd';
    ScanDigits();
    if (field_.gotDigit == 0)
        return Step::kEnd;
    secFinishNumber[NumberClass(&field_)](&field_);
    if (field_.suppressed != 0)
        return Step::kDone;
    void* dest = va_arg(args_, void*);
    if (dest == nullptr)
        return Step::kError;
    if (field_.wants64 != 0) {
        memcpy(dest, &field_.value64, sizeof(field_.value64));
    } else {
        StoreBySizeClass(dest, field_.value, field_.sizeClass);
    }
    ++assigned_;
    return Step::kDone;
}

// A leading "0" of "%x" or "%i": "0x" is a prefix; otherwise the "0" is a digit and "%i" reads octal.
template <typename Unit>
void ScanEngine<Unit>::ScanIntegerPrefix(int next) {
    if (next != '0' || (field_.origLetter != 'x' && field_.origLetter != 'i') || !WidthAllows(&field_))
        return;
    Get();
    TakeWidth(&field_);
    field_.gotDigit = 1;
    if (!WidthAllows(&field_))
        return;
    const int unit = Get();
    if (unit == 'x' || unit == 'X') {
        TakeWidth(&field_);
        field_.letter = 'x';
        field_.gotDigit = 0;
        return;
    }
    Unget(unit);
    if (field_.letter == 'i')
        field_.letter = 'o';
}

template <typename Unit>
void ScanEngine<Unit>::ScanDigits() {
    const size_t numberClass = NumberClass(&field_);
    SecDecodeNumberFn decode = secDecodeNumberDecimal[numberClass];
    bool (*isDigit)(int) = IsDecimalDigit;
    if (field_.letter == 'x' || field_.letter == 'p') {
        decode = secDecodeNumberHex[numberClass];
        isDigit = IsHexDigit;
    } else if (field_.letter == 'o') {
        decode = secDecodeNumberOctal[numberClass];
        isDigit = IsOctalDigit;
    }
    while (WidthAllows(&field_)) {
        const int unit = Get();
        if (!isDigit(unit)) {
            Unget(unit);
            return;
        }
        TakeWidth(&field_);
        decode(&field_, unit);
        field_.gotDigit = 1;
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_INTEGER_H
