// The scanning engine shared by SecInputS (narrow format and input) and SecInputSW (wide). The unit type picks
// how units are read and what counts as white space; the procedures for integers, floating-point text and
// strings live in scan_integer.h, scan_float.h and scan_string.h.
#ifndef BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H
#define BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "bounds_checked.h"
#include "scan_field.h"
#include "scan_flags.h"
#include "scan_number.h"
#include "scan_reader.h"
#include "scan_set.h"
#include "scan_source.h"

namespace otp {

// White space by unit width: bytes test space and 9 to 13, wide units follow the locale's iswspace.
inline bool IsSpaceByte(int unit) {
    return unit == ' ' || (unit >= 9 && unit <= 13);
}

template <typename Unit>
inline bool IsFormatSpace(unsigned unit) {
    if constexpr (sizeof(Unit) == 1) {
        return IsSpaceByte(static_cast<int>(unit));
    } else {
        return iswspace(static_cast<wint_t>(unit)) != 0;
    }
}

template <typename Unit>
inline bool IsInputSpace(int unit) {
    if constexpr (sizeof(Unit) == 1) {
        return IsSpaceByte(unit);
    } else {
        return iswspace(static_cast<wint_t>(static_cast<wchar_t>(unit))) != 0;
    }
}

// An "s" field ends at these in both engines.
inline bool IsStringSpace(int unit) {
    return unit == ' ' || (unit >= 9 && unit <= 13);
}

// How a procedure left the call: the conversion completed, the call ends, or the call ends with SCAN_ERROR.
enum class Step { kDone, kEnd, kError };

template <typename Unit, typename Reader>
class ScanEngine {
public:
    ScanEngine(ScanSource* source, const Unit* format, va_list args);
    ~ScanEngine();
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Runs the whole format and finishes the call: the fields assigned, SCAN_EOF or SCAN_ERROR.
    int Run();

private:
    int Get() { return reader_.Get(); }
    void Unget(int unit) { reader_.Unget(unit); }

    bool ScanNextItem();
    void SkipInputSpace();
    int SkipSpaceBeforeField();
    bool MatchOrdinary(unsigned formatUnit);
    bool ScanConversion();
    bool MatchLetter(int unit, int written);
    bool Completed(Step step);
    Step StoreReadCount();
    void ReleaseCallResources();

    // scan_integer.h
    Step ScanInteger(int unit);
    void ScanIntegerPrefix(int next);
    void ScanDigits();
    template <int Base, size_t NumberClassIndex>
    void ScanDigitRun();

    // scan_float.h
    Step ScanFloat(int unit);
    bool SecInputFloatSign();
    bool SecInputFloatDigit();
    bool AppendFloat(Unit unit);
    bool ConvertFloatText(double* value);
    void WipeFloatText();

    // scan_string.h
    Step ScanString(int unit, int written);
    Step ScanStringUnits();
    bool PrepareScanSet();
    bool Accepts(int unit) const;
    bool StoreUnit(int unit, size_t* stored);
    bool StoreNarrowUnit(int unit, size_t* stored);
    bool StoreWideUnit(int unit, size_t* stored);
    wchar_t WideFromInput(int unit);
    void ClearFirstUnit();
    void Terminate(size_t stored);

    ScanSource* source_;
    const Unit* format_;
    va_list args_;
    ScanField field_{};
    Reader reader_;
    int assigned_ = 0;
    int completed_ = 0;
    bool failed_ = false;
    bool released_ = false;

    FloatText<Unit> float_;
    bool floatUsed_ = false;
    Unit floatArea_[FLOAT_TEXT_FRAME_UNITS];

    ScanSet set_{};
    unsigned char narrowSetBits_[NARROW_SET_BYTES];
};

// Stores the low bits of value as 64, 32, 16 or 8 bits by the size class.
inline void StoreBySizeClass(void* dest, uint64_t value, int sizeClass) {
    if (sizeClass >= 2) {
        memcpy(dest, &value, sizeof(value));
    } else if (sizeClass == 1) {
        const auto v = static_cast<uint32_t>(value);
        memcpy(dest, &v, sizeof(v));
    } else if (sizeClass == 0) {
        const auto v = static_cast<uint16_t>(value);
        memcpy(dest, &v, sizeof(v));
    } else {
        const auto v = static_cast<uint8_t>(value);
        memcpy(dest, &v, sizeof(v));
    }
}

template <typename Unit, typename Reader>
ScanEngine<Unit, Reader>::ScanEngine(ScanSource* source, const Unit* format, va_list args)
    : source_(source), format_(format), reader_(source, &field_) {
    va_copy(args_, args);
    float_.capacity = FLOAT_TEXT_FRAME_UNITS;
    float_.used = 0;
    float_.text = floatArea_;
    float_.heapText = nullptr;
    if constexpr (sizeof(Unit) == 1) {
        set_.bits = narrowSetBits_;
        set_.members = NARROW_SET_MEMBERS;
    }
}

template <typename Unit, typename Reader>
ScanEngine<Unit, Reader>::~ScanEngine() {
    ReleaseCallResources();
    va_end(args_);
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ReleaseCallResources() {
    if (released_)
        return;
    released_ = true;
    WipeFloatText();
    if constexpr (sizeof(Unit) != 1)
        free(set_.bits);
    reader_.Finish();
}

template <typename Unit, typename Reader>
__attribute__((flatten)) int ScanEngine<Unit, Reader>::Run() {
    while (ScanNextItem()) {
    }
    ReleaseCallResources();
    if (reader_.LastReadEnded())
        return (assigned_ == 0 && completed_ == 0) ? SCAN_EOF : assigned_;
    return failed_ ? SCAN_ERROR : assigned_;
}

// One step over the format; false ends the call.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ScanNextItem() {
    const unsigned formatUnit = FormatUnitValue(*format_);
    if (formatUnit == 0)
        return false;
    if (IsFormatSpace<Unit>(formatUnit)) {
        SkipInputSpace();
        do {
            ++format_;
        } while (*format_ != 0 && IsFormatSpace<Unit>(FormatUnitValue(*format_)));
        return true;
    }
    if (formatUnit != '%')
        return MatchOrdinary(formatUnit);
    ++format_;
    return ScanConversion();
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::SkipInputSpace() {
    int unit;
    do {
        unit = Get();
    } while (unit != SCAN_END && IsInputSpace<Unit>(unit));
    Unget(unit);
}

template <typename Unit, typename Reader>
int ScanEngine<Unit, Reader>::SkipSpaceBeforeField() {
    int unit;
    do {
        unit = Get();
    } while (unit != SCAN_END && IsInputSpace<Unit>(unit));
    return unit;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::MatchOrdinary(unsigned formatUnit) {
    const int unit = Get();
    if (unit != SCAN_END && static_cast<unsigned>(unit) == formatUnit) {
        ++format_;
        return true;
    }
    Unget(unit);
    return false;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ScanConversion() {
    ResetScanField(&field_);
    if (!DecodeSpecification(&format_, &field_)) {
        failed_ = true;
        return false;
    }
    if (field_.hasWidth != 0 && field_.width == 0)
        return false;
    const int written = field_.letter;
    DefaultDestWidth(&field_);
    field_.letter = written | 0x20;
    field_.origLetter = field_.letter;
    if (field_.letter == 'n')
        return Completed(StoreReadCount());

    const bool keepsSpace = written == 'c' || written == 'C' || written == '[' || written == '{';
    const int unit = keepsSpace ? Get() : SkipSpaceBeforeField();
    if (unit == SCAN_END)
        return false;
    switch (field_.letter) {
        case 'c':
        case 's':
        case '{':
            return Completed(ScanString(unit, written));
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'p':
            return Completed(ScanInteger(unit));
        case 'e':
        case 'f':
        case 'g':
            return Completed(ScanFloat(unit));
        default:
            return MatchLetter(unit, written);
    }
}

// A letter without a procedure ("%%" among them) matches itself; the format's end never matches.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::MatchLetter(int unit, int written) {
    if (written != 0 && unit == written) {
        ++format_;
        return true;
    }
    Unget(unit);
    failed_ = true;
    return false;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::Completed(Step step) {
    if (step == Step::kError)
        failed_ = true;
    if (step != Step::kDone)
        return false;
    if (completed_ < INT_MAX)
        ++completed_;
    ++format_;
    return true;
}

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::StoreReadCount() {
    if (field_.suppressed != 0)
        return Step::kDone;
    void* dest = va_arg(args_, void*);
    if (dest == nullptr)
        return Step::kError;
    StoreBySizeClass(dest, static_cast<uint64_t>(static_cast<int64_t>(reader_.ReadCount())), field_.sizeClass);
    return Step::kDone;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H
