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
#include "scan_set.h"
#include "scan_source.h"

namespace otp {

template <typename Unit>
struct ScanUnits;

template <>
struct ScanUnits<char> {
    static int Get(ScanSource* source, ScanField* field) { return SecGetChar(source, field); }
    static void Unget(ScanSource* source, ScanField* field, int unit) { SecUngetChar(source, field, unit); }
    static bool IsFormatSpace(unsigned unit) { return unit == ' ' || (unit >= 9 && unit <= 13); }
    static bool IsInputSpace(int unit) { return unit == ' ' || (unit >= 9 && unit <= 13); }
};

template <>
struct ScanUnits<wchar_t> {
    static int Get(ScanSource* source, ScanField* field) { return SecGetWideChar(source, field); }
    static void Unget(ScanSource* source, ScanField* field, int unit) { SecUngetWideChar(source, field, unit); }
    static bool IsFormatSpace(unsigned unit) { return iswspace(static_cast<wint_t>(unit)) != 0; }
    static bool IsInputSpace(int unit) { return iswspace(static_cast<wint_t>(static_cast<wchar_t>(unit))) != 0; }
};

// An "s" field ends at these in both engines.
inline bool IsStringSpace(int unit) {
    return unit == ' ' || (unit >= 9 && unit <= 13);
}

// How a procedure left the call: the conversion completed, the call ends, or the call ends with SCAN_ERROR.
enum class Step { kDone, kEnd, kError };

template <typename Unit>
class ScanEngine {
public:
    ScanEngine(ScanSource* source, const Unit* format, va_list args);
    ~ScanEngine();
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Runs the whole format and finishes the call: the fields assigned, SCAN_EOF or SCAN_ERROR.
    int Run();

private:
    using Units = ScanUnits<Unit>;

    int Get() { return Units::Get(source_, &field_); }
    void Unget(int unit) { Units::Unget(source_, &field_, unit); }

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
    int assigned_ = 0;
    int completed_ = 0;
    bool failed_ = false;
    int savedErrno_;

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

template <typename Unit>
ScanEngine<Unit>::ScanEngine(ScanSource* source, const Unit* format, va_list args)
    : source_(source), format_(format), savedErrno_(errno) {
    va_copy(args_, args);
    float_.capacity = FLOAT_TEXT_FRAME_UNITS;
    float_.used = 0;
    float_.text = floatArea_;
    float_.heapText = nullptr;
    if (sizeof(Unit) == 1) {
        set_.bits = narrowSetBits_;
        set_.members = NARROW_SET_MEMBERS;
    }
}

template <typename Unit>
ScanEngine<Unit>::~ScanEngine() {
    ReleaseCallResources();
    va_end(args_);
}

template <typename Unit>
void ScanEngine<Unit>::ReleaseCallResources() {
    WipeFloatText();
    if (sizeof(Unit) != 1) {
        free(set_.bits);
        set_.bits = nullptr;
    }
    SecFinishSource(source_);
}

template <typename Unit>
int ScanEngine<Unit>::Run() {
    while (ScanNextItem()) {
    }
    ReleaseCallResources();
    // The platform calls used on the way (strtod, the multibyte conversions) may set errno; a scan reports
    // through its result only.
    errno = savedErrno_;
    if (field_.lastChar == SCAN_END)
        return (assigned_ == 0 && completed_ == 0) ? SCAN_EOF : assigned_;
    return failed_ ? SCAN_ERROR : assigned_;
}

// One step over the format; false ends the call.
template <typename Unit>
bool ScanEngine<Unit>::ScanNextItem() {
    const unsigned formatUnit = FormatUnitValue(*format_);
    if (formatUnit == 0)
        return false;
    if (Units::IsFormatSpace(formatUnit)) {
        SkipInputSpace();
        do {
            ++format_;
        } while (*format_ != 0 && Units::IsFormatSpace(FormatUnitValue(*format_)));
        return true;
    }
    if (formatUnit != '%')
        return MatchOrdinary(formatUnit);
    ++format_;
    return ScanConversion();
}

template <typename Unit>
void ScanEngine<Unit>::SkipInputSpace() {
    int unit;
    do {
        unit = Get();
    } while (unit != SCAN_END && Units::IsInputSpace(unit));
    Unget(unit);
}

template <typename Unit>
int ScanEngine<Unit>::SkipSpaceBeforeField() {
    int unit;
    do {
        unit = Get();
    } while (unit != SCAN_END && Units::IsInputSpace(unit));
    return unit;
}

template <typename Unit>
bool ScanEngine<Unit>::MatchOrdinary(unsigned formatUnit) {
    const int unit = Get();
    if (unit != SCAN_END && static_cast<unsigned>(unit) == formatUnit) {
        ++format_;
        return true;
    }
    Unget(unit);
    return false;
}

template <typename Unit>
bool ScanEngine<Unit>::ScanConversion() {
    ResetScanField(&field_);
    if (!SecDecodeScanFlag(&format_, &field_)) {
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
template <typename Unit>
bool ScanEngine<Unit>::MatchLetter(int unit, int written) {
    if (written != 0 && unit == written) {
        ++format_;
        return true;
    }
    Unget(unit);
    failed_ = true;
    return false;
}

template <typename Unit>
bool ScanEngine<Unit>::Completed(Step step) {
    if (step == Step::kError)
        failed_ = true;
    if (step != Step::kDone)
        return false;
    if (completed_ < INT_MAX)
        ++completed_;
    ++format_;
    return true;
}

template <typename Unit>
Step ScanEngine<Unit>::StoreReadCount() {
    if (field_.suppressed != 0)
        return Step::kDone;
    void* dest = va_arg(args_, void*);
    if (dest == nullptr)
        return Step::kError;
    StoreBySizeClass(dest, static_cast<uint64_t>(static_cast<int64_t>(field_.readCount)), field_.sizeClass);
    return Step::kDone;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H
