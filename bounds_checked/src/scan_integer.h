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
    if (__builtin_expect(field_.letter == 'p', 0)) {
        field_.sizeClass = SIZE_CLASS_DEFAULT;
        field_.wants64 = 1;
    }
    // `unit` is the next input unit, read and not used yet. Each step uses it or leaves it to the next, which is
    // what pushing it back and reading it again would do, without the reads.
    if (__builtin_expect(unit == '+' || unit == '-', 0)) {
        if (unit == '-')
            field_.isNegative = 1;
        TakeWidth(&field_);
        unit = in.Get();
    }
    const bool inHand = ScanIntegerPrefix(in, &unit);
    if (field_.letter == 'i')
        field_.letter = 'd';
    ScanDigits(in, unit, inHand);
    if (field_.gotDigit == 0)
        return Step::kEnd;
    if (NumberClass(&field_) != 0) {
        secFinishNumber[1](&field_);
    } else {
        secFinishNumber[0](&field_);
    }
    if (field_.suppressed != 0)
        return Step::kDone;
    if (!TakeDestination())
        return Step::kError;
    if (field_.wants64 != 0) {
        memcpy(field_.dest, &field_.value64, sizeof(field_.value64));
    } else {
        StoreBySizeClass(field_.dest, field_.value, field_.sizeClass);
    }
    ++assigned_;
    return Step::kDone;
}

// A leading "0" of "%x" or "%i": "0x" is a prefix; otherwise the "0" is a digit and "%i" reads octal.
// Returns whether *unit is still the next input unit, read and not used.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ScanIntegerPrefix(Reader& in, int* unit) {
    if (__builtin_expect(
            *unit != '0' || (field_.origLetter != 'x' && field_.origLetter != 'i') || !WidthAllows(&field_), 1))
        return true;
    TakeWidth(&field_);
    field_.gotDigit = 1;
    if (!WidthAllows(&field_))
        return false;
    *unit = in.Get();
    if (*unit == 'x' || *unit == 'X') {
        TakeWidth(&field_);
        field_.letter = 'x';
        field_.gotDigit = 0;
        return false;
    }
    if (field_.letter == 'i')
        field_.letter = 'o';
    return true;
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

// The decoder comes from its table by a constant index, so the loop calls it directly. The digits are the
// field's last units, so the width is counted down in a local and not written back.
template <typename Unit, typename Reader>
template <int Base, size_t NumberClassIndex>
void ScanEngine<Unit, Reader>::ScanDigitRun(Reader& in, int unit, bool inHand) {
    constexpr SecDecodeNumberFn decode = DecoderTable<Base>()[NumberClassIndex];
    uint64_t budget = WidthBudget(&field_);
    if (__builtin_expect(budget == 0, 0)) {
        if (inHand)
            in.Unget(unit);
        return;
    }
    if (!inHand)
        unit = in.Get();
    for (;;) {
        if (!IsDigitOfBase<Base>(unit)) {
            in.Unget(unit);
            return;
        }
        decode(&field_, unit);
        field_.gotDigit = 1;
        if (--budget == 0)
            return;
        unit = in.Get();
    }
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ScanDigits(Reader& in, int unit, bool inHand) {
    const bool wide = NumberClass(&field_) != 0;
    if (field_.letter == 'x' || field_.letter == 'p') {
        wide ? ScanDigitRun<16, 1>(in, unit, inHand) : ScanDigitRun<16, 0>(in, unit, inHand);
    } else if (field_.letter == 'o') {
        wide ? ScanDigitRun<8, 1>(in, unit, inHand) : ScanDigitRun<8, 0>(in, unit, inHand);
    } else {
        wide ? ScanDigitRun<10, 1>(in, unit, inHand) : ScanDigitRun<10, 0>(in, unit, inHand);
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_INTEGER_H
