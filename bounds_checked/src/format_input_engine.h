// The scanning engine shared by SecInputS (narrow format and input) and SecInputSW (wide). The unit type picks
// what counts as white space and how destinations are converted; the reader (scan_reader.h) how units are taken
// from the source. The procedures for integers, floating-point text and strings live in scan_integer.h,
// scan_float.h and scan_string.h; each engine's .cpp includes them all.
#ifndef BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H
#define BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <type_traits>

#include "bounds_checked.h"
#include "scan_field.h"
#include "scan_flags.h"
#include "scan_number.h"
#include "scan_reader.h"
#include "scan_set.h"
#include "scan_source.h"

namespace otp {

// White space: bytes are space and 9 to 13 (one bit test); wide units follow the locale's iswspace.
constexpr uint64_t SPACE_BYTES =
    (1ULL << ' ') | (1ULL << 9) | (1ULL << 10) | (1ULL << 11) | (1ULL << 12) | (1ULL << 13);

inline bool IsSpaceByte(int unit) {
    return static_cast<unsigned>(unit) <= ' ' && ((SPACE_BYTES >> unit) & 1) != 0;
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

// An "s" field ends at space and 9 to 13 in both engines.
inline bool IsStringSpace(int unit) {
    return IsSpaceByte(unit);
}

// How a string field stores its units: not at all (suppressed), a narrow input byte into a narrow buffer, or
// through a conversion (wide destinations, wide input into a narrow buffer).
enum class StringStore { kSkip, kByte, kConverted };

// How a procedure left the call: the conversion completed, the call ends, or the call ends with SCAN_ERROR.
enum class Step { kDone, kEnd, kError };

// A va_list parameter as it is held: a pointer to the caller's list on x86-64, where va_list is an array, and the
// structure itself elsewhere. The engine takes its arguments through a pointer to that parameter, not through a
// copy: the copy read the list with one wide load just after the caller's separate stores of it, a load the
// processor cannot forward from those stores, on every call.
using ArgList = std::decay_t<va_list>;

// The engine's buffers in the caller's frame, apart from the engine's state: the platform calls that are handed
// them (memset_s, the conversions) then cannot be taken to reach that state.
template <typename Unit>
struct ScanFrame {
    Unit floatArea[FLOAT_TEXT_FRAME_UNITS];
    unsigned char narrowSetBits[NARROW_SET_BYTES];
};

template <typename Unit, typename Reader>
class ScanEngine {
public:
    ScanEngine(ScanSource* source, const Unit* format, ArgList* args, ScanFrame<Unit>* frame);
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // Runs the whole format and finishes the call: the fields assigned, SCAN_EOF or SCAN_ERROR.
    int Run();

private:
    bool ScanNextItem(Reader& in);
    void SkipInputSpace(Reader& in);
    int SkipSpaceBeforeField(Reader& in);
    bool MatchOrdinary(Reader& in, unsigned formatUnit);
    bool ScanConversion(Reader& in);
    bool MatchLetter(Reader& in, int unit, int written);
    bool Completed(Step step);
    bool TakeDestination();
    Step StoreReadCount(const Reader& in);
    void ReleaseCallResources(Reader& in);

    // scan_integer.h
    Step ScanInteger(Reader& in, int unit);
    bool ScanIntegerPrefix(Reader& in, int* unit);
    void ScanDigits(Reader& in, int unit, bool inHand);
    template <int Base, size_t NumberClassIndex>
    void ScanDigitRun(Reader& in, int unit, bool inHand);

    // scan_float.h
    Step ScanFloat(Reader& in, int unit);
    bool SecInputFloatSign(Reader& in);
    bool SecInputFloatDigit(Reader& in);
    bool AppendFloat(Unit unit);
    bool ConvertFloatText(double* value);
    bool CollectFloatText(Reader& in);
    void WipeFloatText();

    // scan_string.h
    Step ScanString(Reader& in, int unit, int written);
    Step ScanStringUnits(Reader& in);
    template <StringStore Store>
    Step ScanStringLetter(Reader& in);
    template <int Letter, StringStore Store>
    Step ScanStringRun(Reader& in);
    template <int Letter>
    bool EndsStringField(int unit);
    template <int Letter>
    Step StringFieldStored(size_t stored);
    template <int Letter>
    Step ScanByteRun(Reader& in);
    bool PrepareScanSet();
    template <StringStore Store>
    size_t StoreUnit(Reader& in, int unit, void* dest, size_t stored, size_t room);
    wchar_t WideFromInput(Reader& in, int unit);
    void ClearFirstUnit();
    void Terminate(size_t stored);

    ScanSource* source_;
    const Unit* format_;
    ArgList* args_;
    ScanField field_;  // reset at every "%"
    int assigned_ = 0;
    bool anyCompleted_ = false;  // a conversion completed, which makes an input end no SCAN_EOF
    bool failed_ = false;

    FloatText<Unit> float_;
    size_t floatAreaUsed_ = 0;  // units of floatArea_ that held text in earlier conversions of the call
    Unit* floatArea_;

    ScanSet set_{};
};

// Stores the low bits of value at dest, which the caller passed for a conversion of this size class (SIZE_CLASS_*)
// and so must hold that many bits: 64 for SIZE_CLASS_LONG and above, 32 for SIZE_CLASS_DEFAULT, 16 for
// SIZE_CLASS_SHORT, 8 below. dest need not be aligned.
inline void StoreBySizeClass(void* dest, uint64_t value, int sizeClass) {
    if (sizeClass >= SIZE_CLASS_LONG) {
        memcpy(dest, &value, sizeof(value));
    } else if (sizeClass == SIZE_CLASS_DEFAULT) {
        const auto v = static_cast<uint32_t>(value);
        memcpy(dest, &v, sizeof(v));
    } else if (sizeClass == SIZE_CLASS_SHORT) {
        const auto v = static_cast<uint16_t>(value);
        memcpy(dest, &v, sizeof(v));
    } else {
        const auto v = static_cast<uint8_t>(value);
        memcpy(dest, &v, sizeof(v));
    }
}

template <typename Unit, typename Reader>
ScanEngine<Unit, Reader>::ScanEngine(ScanSource* source, const Unit* format, ArgList* args, ScanFrame<Unit>* frame)
    : source_(source), format_(format), args_(args), floatArea_(frame->floatArea) {
    float_.capacity = FLOAT_TEXT_FRAME_UNITS;
    float_.used = 0;
    float_.text = floatArea_;
    float_.heapText = nullptr;
    if constexpr (sizeof(Unit) == 1) {
        set_.bits = frame->narrowSetBits;
        set_.members = NARROW_SET_MEMBERS;
    }
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ReleaseCallResources(Reader& in) {
    WipeFloatText();
    if constexpr (sizeof(Unit) != 1)
        free(set_.bits);
    in.Finish();
}

template <typename Unit, typename Reader>
__attribute__((flatten)) int ScanEngine<Unit, Reader>::Run() {
    // The reader is a local so that its cursor can live in a register: character loads from the input could
    // otherwise alias any member of the engine.
    Reader in(source_);
    while (ScanNextItem(in)) {
    }
    ReleaseCallResources(in);
    if (in.LastReadEnded())
        return (assigned_ == 0 && !anyCompleted_) ? SCAN_EOF : assigned_;
    return failed_ ? SCAN_ERROR : assigned_;
}

// One step over the format; false ends the call.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ScanNextItem(Reader& in) {
    const unsigned formatUnit = FormatUnitValue(*format_);
    if (formatUnit == 0)
        return false;
    if (__builtin_expect(IsFormatSpace<Unit>(formatUnit), 0)) {
        SkipInputSpace(in);
        do {
            ++format_;
        } while (*format_ != 0 && IsFormatSpace<Unit>(FormatUnitValue(*format_)));
        return true;
    }
    if (formatUnit != '%')
        return MatchOrdinary(in, formatUnit);
    ++format_;
    return ScanConversion(in);
}

// Reads past input white space; returns the first other unit, read and not used, or SCAN_END.
template <typename Unit, typename Reader>
int ScanEngine<Unit, Reader>::SkipSpaceBeforeField(Reader& in) {
    int unit;
    do {
        unit = in.Get();
    } while (unit != SCAN_END && IsInputSpace<Unit>(unit));
    return unit;
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::SkipInputSpace(Reader& in) {
    in.Unget(SkipSpaceBeforeField(in));
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::MatchOrdinary(Reader& in, unsigned formatUnit) {
    const int unit = in.Get();
    if (unit != SCAN_END && static_cast<unsigned>(unit) == formatUnit) {
        ++format_;
        return true;
    }
    in.Unget(unit);
    return false;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::ScanConversion(Reader& in) {
    ResetScanField(&field_);
    if (!DecodeSpecification(&format_, &field_)) {
        failed_ = true;
        return false;
    }
    if (field_.hasWidth != 0 && field_.width == 0)
        return false;
    const int written = field_.letter;
    field_.letter = FoldLetter(written);
    field_.origLetter = field_.letter;
    const ConversionKind kind = ConversionKindOf(written);
    if (kind == ConversionKind::kCount)
        return Completed(StoreReadCount(in));

    // "c" and scan sets (written "c", "C", "[" or "{") take the next unit as it is; every other conversion skips
    // white space first.
    const bool keepsSpace = kind == ConversionKind::kString && field_.letter != 's';
    const int unit = keepsSpace ? in.Get() : SkipSpaceBeforeField(in);
    if (unit == SCAN_END)
        return false;
    switch (kind) {
        case ConversionKind::kString:
            return Completed(ScanString(in, unit, written));
        case ConversionKind::kInteger:
            return Completed(ScanInteger(in, unit));
        case ConversionKind::kFloat:
            return Completed(ScanFloat(in, unit));
        default:
            return MatchLetter(in, unit, written);
    }
}

// A letter without a procedure ("%%" among them) matches itself; the format's end never matches.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::MatchLetter(Reader& in, int unit, int written) {
    if (written != 0 && unit == written) {
        ++format_;
        return true;
    }
    in.Unget(unit);
    failed_ = true;
    return false;
}

template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::Completed(Step step) {
    if (__builtin_expect(step == Step::kError, 0))
        failed_ = true;
    if (step != Step::kDone)
        return false;
    anyCompleted_ = true;
    ++format_;
    return true;
}

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::StoreReadCount(const Reader& in) {
    if (field_.suppressed != 0)
        return Step::kDone;
    if (!TakeDestination())
        return Step::kError;
    StoreBySizeClass(field_.dest, static_cast<uint64_t>(static_cast<int64_t>(in.ReadCount())), field_.sizeClass);
    return Step::kDone;
}

// The pointer argument of a conversion that stores, into field_.dest; false for a null one, which ends the call
// with SCAN_ERROR.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::TakeDestination() {
    field_.dest = va_arg(*args_, void*);
    return __builtin_expect(field_.dest != nullptr, 1);
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_FORMAT_INPUT_ENGINE_H
