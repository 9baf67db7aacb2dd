// Per-conversion state of the scanning engines and the floating-point text buffer.
#ifndef BOUNDS_CHECKED_SCAN_FIELD_H
#define BOUNDS_CHECKED_SCAN_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace otp {

// Engine results besides a count of assigned fields.
constexpr int SCAN_EOF = -1;
constexpr int SCAN_ERROR = -2;

// The unit value a read returns once the source has run out.
constexpr int SCAN_END = -1;

// Size classes of a conversion (ScanField::sizeClass): "h" steps one down from the default, "hh" two; "l" and
// the 64-bit modifiers step up. Every class below SIZE_CLASS_CHAR stores as it does.
constexpr int SIZE_CLASS_CHAR = -1;      // "hh": 8 bits
constexpr int SIZE_CLASS_SHORT = 0;      // "h": 16 bits
constexpr int SIZE_CLASS_DEFAULT = 1;    // no modifier: 32 bits, a float for "e", "f", "g"
constexpr int SIZE_CLASS_LONG = 2;       // "l": 64 bits, a double
constexpr int SIZE_CLASS_LONG_LONG = 3;  // "ll", "L", "j", "q", "t", "z": 64 bits, a double

// Destination widths of a string conversion (ScanField::destWidth).
constexpr signed char DEST_NARROW = -1;  // char units
constexpr signed char DEST_UNKNOWN = 0;  // no modifier chose one yet (see DefaultDestWidth)
constexpr signed char DEST_WIDE = 1;     // wchar_t units

// The state of one conversion, from its "%" to the end of its letter; ResetScanField starts it. The last unit read
// and the units read so far run through the whole call instead: the reader keeps them (scan_reader.h).
struct ScanField {
    void* dest;             // the conversion's pointer argument, once taken
    size_t destUnits;       // string conversions: destination units the field may fill, the terminator's excluded
    uint64_t value64;       // accumulator and result of a 64-bit conversion (wants64)
    uint64_t value;         // accumulator and result of every other integer conversion
    int sizeClass;          // SIZE_CLASS_*: how an integer is stored, float or double
    int wants64;            // the 64-bit decoders and range rules (value64) rather than the 32-bit class ones
    int isNegative;         // a "-" sign was read
    int overflowed;         // a digit did not fit the accumulator; the range rules then ignore its value
    int gotDigit;           // the field has read a digit
    int width;              // units the field may still take, when hasWidth (the digit loop counts in a local)
    int hasWidth;           // a width was given
    int letter;             // the conversion letter folded to lower case; "i" turns into "d", "o" or "x" as it reads
    int origLetter;         // the folded letter as written, which decides signedness
    signed char destWidth;  // DEST_*
    char suppressed;        // "*": read the field, store nothing, take no argument
};

inline void ResetScanField(ScanField* field) {
    *field = ScanField{};
    field->sizeClass = SIZE_CLASS_DEFAULT;
}

// The one place a destination unit is set to zero, by the destination's width: the terminator after the units
// stored, and the first unit of a field that cannot be stored.
inline void ClearDestUnit(void* dest, size_t index, signed char destWidth) {
    if (destWidth == DEST_WIDE) {
        const wchar_t zero = L'\0';
        memcpy(static_cast<wchar_t*>(dest) + index, &zero, sizeof(zero));
    } else {
        static_cast<char*>(dest)[index] = '\0';
    }
}

inline bool WidthAllows(const ScanField* field) {
    return field->hasWidth == 0 || field->width >= 1;
}

// Only a given width counts down, so an unbounded field never runs the counter below zero.
inline void TakeWidth(ScanField* field) {
    if (field->hasWidth != 0)
        --field->width;
}

// For the loops over a field's units: the units it may still take as one counter, which no input exhausts
// when the field has no width.
constexpr uint64_t UNBOUNDED_FIELD = UINT64_MAX;

inline uint64_t WidthBudget(const ScanField* field) {
    if (__builtin_expect(field->hasWidth == 0, 1))
        return UNBOUNDED_FIELD;
    return field->width > 0 ? static_cast<uint64_t>(field->width) : 0;
}

// Floating-point text: starts in a frame area of FLOAT_TEXT_FRAME_UNITS units, moves to the heap when longer.
constexpr size_t FLOAT_TEXT_FRAME_UNITS = 350;

template <typename Unit>
struct FloatText {
    size_t capacity;
    size_t used;
    Unit* text;
    Unit* heapText;
};

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_FIELD_H
