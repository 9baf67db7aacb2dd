// The floating-point procedure of the scanning engine ("e", "f", "g"): the text is collected by the engine's own
// syntax (sign, digits, ".", digits, "e", sign, digits) and converted to the value the platform's strtod gives.
#ifndef BOUNDS_CHECKED_SCAN_FLOAT_H
#define BOUNDS_CHECKED_SCAN_FLOAT_H

#include <cfloat>
#include <charconv>
#include <cmath>

#include "c_locale_numbers.h"
#include "format_input_engine.h"
#include "scan_reader.h"

namespace otp {

// The text never grows to a size whose doubling could leave the int range of the platform calls.
constexpr size_t FLOAT_TEXT_GROWTH_LIMIT = 214748360;

// Makes room for one more unit: a heap block of twice the capacity plus one, the text moved with memcpy_s and
// the old storage wiped with memset_s (it held the caller's input).
template <typename Unit>
bool SecExtendFloatLen(FloatText<Unit>* text) {
    if (text->used < text->capacity)
        return true;
    const size_t factor = sizeof(Unit) == 1 ? 2 : 8;
    if (text->capacity >= FLOAT_TEXT_GROWTH_LIMIT / factor)
        return false;
    const size_t capacity = text->capacity * 2 + 1;
    auto* fresh = static_cast<Unit*>(malloc(capacity * sizeof(Unit)));
    if (fresh == nullptr)
        return false;
    memcpy_s(fresh, capacity * sizeof(Unit), text->text, text->used * sizeof(Unit));
    memset_s(text->text, text->capacity * sizeof(Unit), 0, text->capacity * sizeof(Unit));
    free(text->heapText);
    text->text = fresh;
    text->heapText = fresh;
    text->capacity = capacity;
    return true;
}

// A double beyond the float range becomes the float infinity of its sign rather than an undefined conversion.
inline float DoubleToFloat(double value) {
    if (value > static_cast<double>(FLT_MAX))
        return HUGE_VALF;
    if (value < -static_cast<double>(FLT_MAX))
        return -HUGE_VALF;
    return static_cast<float>(value);
}

inline bool StrtodPrefix(const char* text, double* value) {
    char* end = nullptr;
    *value = strtod(text, &end);
    return end != text;
}

#if defined(OTP_HAVE_FROM_CHARS_DOUBLE)
// The C++ library's conversion is correctly rounded like strtod. Only a text it takes whole, without a range
// error, is sure to give strtod's value; the rest (a trailing "e", a value beyond the range) is strtod's.
inline bool FromCharsWhole(const char* text, size_t length, double* value) {
    if (!PlatformNumbersFollowCLocale())
        return false;
    const std::from_chars_result result = std::from_chars(text, text + length, *value);
    return result.ec == std::errc() && result.ptr == text + length;
}
#else
inline bool FromCharsWhole(const char*, size_t, double*) {
    return false;
}
#endif

// text holds length characters and a terminator.
inline bool TextToDouble(const char* text, size_t length, double* value) {
    return FromCharsWhole(text, length, value) || StrtodPrefix(text, value);
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::AppendFloat(Unit unit) {
    if (!SecExtendFloatLen(&float_))
        return false;
    float_.text[float_.used++] = unit;
    return true;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::SecInputFloatSign(Reader& in) {
    if (!WidthAllows(&field_))
        return true;
    const int unit = in.Get();
    if (unit == '+' || unit == '-') {
        TakeWidth(&field_);
        return unit == '+' || AppendFloat(static_cast<Unit>('-'));
    }
    in.Unget(unit);
    return true;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::SecInputFloatDigit(Reader& in) {
    while (WidthAllows(&field_)) {
        const int unit = in.Get();
        if (unit < '0' || unit > '9') {
            in.Unget(unit);
            return true;
        }
        TakeWidth(&field_);
        field_.gotDigit = 1;
        if (!AppendFloat(static_cast<Unit>(unit)))
            return false;
    }
    return true;
}

// Wide text goes through the platform's multibyte conversion before strtod; that copy is wiped like the text.
inline bool WideFloatTextToDouble(const wchar_t* text, size_t used, double* value) {
    const size_t bytes = used * 4 + 4;
    auto* narrow = static_cast<char*>(malloc(bytes));
    if (narrow == nullptr)
        return false;
    const size_t length = wcstombs(narrow, text, bytes);
    const bool converted = length != static_cast<size_t>(-1) && length < bytes && TextToDouble(narrow, length, value);
    memset_s(narrow, bytes, 0, bytes);
    free(narrow);
    return converted;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ConvertFloatText(double* value) {
    ErrnoKeeper keepErrno;
    if constexpr (sizeof(Unit) == 1) {
        return TextToDouble(float_.text, float_.used - 1, value);
    } else {
        return WideFloatTextToDouble(float_.text, float_.used, value);
    }
}

// Collects the text of one field, terminated; false when it cannot be kept.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::CollectFloatText(Reader& in) {
    float_.used = 0;
    if (!SecInputFloatSign(in) || !SecInputFloatDigit(in))
        return false;
    if (WidthAllows(&field_)) {
        const int point = in.Get();
        if (point == '.') {
            TakeWidth(&field_);
            if (!AppendFloat(static_cast<Unit>('.')) || !SecInputFloatDigit(in))
                return false;
        } else {
            in.Unget(point);
        }
    }
    if (field_.gotDigit != 0 && WidthAllows(&field_)) {
        const int exponent = in.Get();
        if (exponent == 'e' || exponent == 'E') {
            TakeWidth(&field_);
            if (!AppendFloat(static_cast<Unit>('e')) || !SecInputFloatSign(in) || !SecInputFloatDigit(in)) {
                return false;
            }
        } else {
            in.Unget(exponent);
        }
    }
    return AppendFloat(static_cast<Unit>(0));
}

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::ScanFloat(Reader& in, int unit) {
    in.Unget(unit);
    const bool collected = CollectFloatText(in);
    // Moving the text to the heap wipes the whole frame area; until then it held input only in its first units.
    if (float_.text == floatArea_ && float_.used > floatAreaUsed_)
        floatAreaUsed_ = float_.used;
    if (!collected || field_.gotDigit == 0)
        return Step::kEnd;
    if (field_.suppressed != 0)
        return Step::kDone;
    if (!TakeDestination())
        return Step::kError;
    double value = 0;
    if (!ConvertFloatText(&value))
        return Step::kEnd;
    if (field_.sizeClass < SIZE_CLASS_LONG) {
        const float narrowed = DoubleToFloat(value);
        memcpy(field_.dest, &narrowed, sizeof(narrowed));
    } else {
        memcpy(field_.dest, &value, sizeof(value));
    }
    ++assigned_;
    return Step::kDone;
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::WipeFloatText() {
    if (floatAreaUsed_ != 0)
        memset_s(floatArea_, FLOAT_TEXT_FRAME_UNITS * sizeof(Unit), 0, floatAreaUsed_ * sizeof(Unit));
    floatAreaUsed_ = 0;
    if (float_.heapText != nullptr) {
        memset_s(float_.heapText, float_.capacity * sizeof(Unit), 0, float_.capacity * sizeof(Unit));
        free(float_.heapText);
        float_.heapText = nullptr;
        float_.text = floatArea_;
        float_.capacity = FLOAT_TEXT_FRAME_UNITS;
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_FLOAT_H
