// Per-conversion state of the scanning engines and the floating-point text buffer.
#ifndef BOUNDS_CHECKED_SCAN_FIELD_H
#define BOUNDS_CHECKED_SCAN_FIELD_H

#include <cstddef>
#include <cstdint>

namespace otp {

// Engine results besides a count of assigned fields.
constexpr int SCAN_EOF = -1;
constexpr int SCAN_ERROR = -2;

// The unit value a read returns once the source has run out.
constexpr int SCAN_END = -1;

// Reset at each "%". The last unit read and the units read so far run through the whole call: the reader keeps
// them (scan_reader.h).
struct ScanField {
    void* dest;
    size_t destUnits;
    uint64_t value64;
    uint64_t value;
    int sizeClass;
    int wants64;
    int isNegative;
    int overflowed;
    int gotDigit;
    int width;
    int hasWidth;
    int letter;
    int origLetter;
    signed char destWidth;
    char suppressed;
};

inline void ResetScanField(ScanField* field) {
    *field = ScanField{};
    field->sizeClass = 1;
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
    if (field->hasWidth == 0)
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
