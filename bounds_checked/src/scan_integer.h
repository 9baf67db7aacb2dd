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

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::ScanInteger(Reader& in, int unit) {
    if (field_.letter == 'p') {
        field_.sizeClass = 1;
        field_.wants64 = 1;
    }
    in.Unget(unit);
    int next = unit;
    if (next == '+' || next == '-') {
        in.Get();
        if (next == '-')
            field_.isNegative = 1;
        TakeWidth(&field_);
        next = in.Get();
        in.Unget(next);
    }
    ScanIntegerPrefix(in, next);
    if (field_.letter == 'i')
        field_.letter = 'd';
    ScanDigits(in);
    if (field_.gotDigit == 0)
        return Step::kEnd;
    if (NumberClass(&field_) != 0) {
        secFinishNumber[1](&field_);
    } else {
        secFinishNumber[0](&field_);
    }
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
template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ScanIntegerPrefix(Reader& in, int next) {
    if (next != '0' || (field_.origLetter != 'x' && field_.origLetter != 'i') || !WidthAllows(&field_))
        return;
    in.Get();
    TakeWidth(&field_);
    field_.gotDigit = 1;
    if (!WidthAllows(&field_))
        return;
    const int unit = in.Get();
    if (unit == 'x' || unit == 'X') {
        TakeWidth(&field_);
        field_.letter = 'x';
        field_.gotDigit = 0;
        return;
    }
    in.Unget(unit);
    if (field_.letter == 'i')
        field_.letter = 'o';
}

// Digits of the conversion's base; a wide unit above 0xFF never is one.
template <int Base>
inline bool IsDigitOfBase(int unit) {
    if constexpr (Base == 16) {
        return IsHexDigit(unit);
    } else if constexpr (Base == 8) {
        return IsOctalDigit(unit);
    } else {
        return IsDecimalDigit(unit);
    }
}

template <int Base>
constexpr const std::array<SecDecodeNumberFn, 2>& DecoderTable() {
    if constexpr (Base == 16) {
        return secDecodeNumberHex;
    } else if constexpr (Base == 8) {
        return secDecodeNumberOctal;
    } else {
        return secDecodeNumberDecimal;
    }
}

// The decoder comes from its table by a constant index, so the loop calls it directly.
template <typename Unit, typename Reader>
template <int Base, size_t NumberClassIndex>
void ScanEngine<Unit, Reader>::ScanDigitRun(Reader& in) {
    constexpr SecDecodeNumberFn decode = DecoderTable<Base>()[NumberClassIndex];
    while (WidthAllows(&field_)) {
        const int unit = in.Get();
        if (!IsDigitOfBase<Base>(unit)) {
            in.Unget(unit);
            return;
        }
        TakeWidth(&field_);
        decode(&field_, unit);
        field_.gotDigit = 1;
    }
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ScanDigits(Reader& in) {
    const bool wide = NumberClass(&field_) != 0;
    if (field_.letter == 'x' || field_.letter == 'p') {
        wide ? ScanDigitRun<16, 1>(in) : ScanDigitRun<16, 0>(in);
    } else if (field_.letter == 'o') {
        wide ? ScanDigitRun<8, 1>(in) : ScanDigitRun<8, 0>(in);
    } else {
        wide ? ScanDigitRun<10, 1>(in) : ScanDigitRun<10, 0>(in);
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_INTEGER_H
