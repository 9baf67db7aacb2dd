// Decoding of a conversion specification after "%": flags, width, size modifiers and the conversion letter.
// Shared by both engines and by the destination clearing of the scanning functions.
#ifndef BOUNDS_CHECKED_SCAN_FLAGS_H
#define BOUNDS_CHECKED_SCAN_FLAGS_H

#include <array>

#include "scan_field.h"

namespace otp {

// Larger than this before a further digit, a width would leave the int range.
constexpr int SCAN_WIDTH_LIMIT = 21474836;

// A format unit as a non-negative value (bytes 0 to 255; wide units as their 32-bit pattern).
inline unsigned FormatUnitValue(char unit) {
    return static_cast<unsigned char>(unit);
}
inline unsigned FormatUnitValue(wchar_t unit) {
    return static_cast<unsigned>(unit);
}

// "I32", "I64" and "I" before an integer letter; a lone "I" is itself the letter. Returns true when the "I"
// was a size modifier; *next then points at its last unit.
template <typename Unit>
bool DecodeIntegerSizePrefix(const Unit** next, ScanField* field) {
    const Unit* p = *next;
    if (p[1] == '3' && p[2] == '2') {
        *next = p + 2;
        return true;
    }
    field->wants64 = 1;
    if (p[1] == '6' && p[2] == '4') {
        *next = p + 2;
        return true;
    }
    return p[1] == 'X' || p[1] == 'd' || p[1] == 'i' || p[1] == 'o' || p[1] == 'x';
}

// Decodes from *format (the unit after "%") up to the conversion letter, which it stores in field->letter as
// written; *format is left at that letter (at the terminator when the format ends first). Fails only for a
// width out of range.
template <typename Unit>
bool SecDecodeScanFlag(const Unit** format, ScanField* field) {
    const Unit* p = *format;
    for (;; ++p) {
        const unsigned ch = FormatUnitValue(*p);
        if (ch >= '0' && ch <= '9') {
            field->hasWidth = 1;
            if (field->width > SCAN_WIDTH_LIMIT)
                return false;
            field->width = field->width * 10 + static_cast<int>(ch - '0');
            continue;
        }
        switch (ch) {
            case '*':
                field->suppressed = 1;
                continue;
            case 'F':
            case 'N':
                continue;
            case 'L':
            case 'j':
            case 'q':
            case 't':
            case 'z':
                field->sizeClass = 3;
                field->wants64 = 1;
                continue;
            case 'h':
                field->destWidth = -1;
                // Every value below 0 means the same (8 bits); stopping at -1 keeps a long run of "h" in range.
                if (field->sizeClass > -1)
                    --field->sizeClass;
                continue;
            case 'l':
                field->wants64 = 1;
                if (p[1] == 'l') {
                    ++p;
                    field->sizeClass = 3;
                } else {
                    field->sizeClass = 2;
                    field->destWidth = 1;
                }
                continue;
            case 'w':
                field->destWidth = 1;
                continue;
            case 'I':
                if (DecodeIntegerSizePrefix(&p, field))
                    continue;
                break;
            default:
                break;
        }
        *format = p;
        field->letter = static_cast<int>(ch);
        return true;
    }
}

// Units that SecDecodeScanFlag treats as flags, width digits or size modifiers rather than as the letter.
constexpr std::array<bool, 128> SPECIFICATION_MODIFIERS = [] {
    std::array<bool, 128> table{};
    for (const char c : "0123456789*FNLjqtzhlwI")
        table[static_cast<unsigned char>(c)] = c != 0;
    return table;
}();

// Most specifications are a bare letter; those skip the decoding loop.
template <typename Unit>
inline bool DecodeSpecification(const Unit** format, ScanField* field) {
    const unsigned first = FormatUnitValue(**format);
    if (first < SPECIFICATION_MODIFIERS.size() && !SPECIFICATION_MODIFIERS[first]) {
        field->letter = static_cast<int>(first);
        return true;
    }
    return SecDecodeScanFlag(format, field);
}

// Destination width when no modifier chose one: "C" and "S" are wide, everything else narrow.
inline void DefaultDestWidth(ScanField* field) {
    if (field->destWidth == 0)
        field->destWidth = (field->letter == 'C' || field->letter == 'S') ? 1 : -1;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_FLAGS_H
