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

// The conversion letter as the engine acts on it: bit 0x20 set, so "D", "I", "O", "U", "X", "E", "F", "G", "P",
// "C" and "S" act like their lower-case forms and "[" acts as "{".
constexpr int FoldLetter(int written) {
    return written | 0x20;
}

// The procedure a conversion letter runs, by the folded letter. Any other letter (and "%") matches itself.
enum class ConversionKind : unsigned char { kLiteral, kCount, kString, kInteger, kFloat };

constexpr std::array<ConversionKind, 128> CONVERSION_KINDS = [] {
    std::array<ConversionKind, 128> table{};
    table['n'] = ConversionKind::kCount;
    for (const char c : {'c', 's', '{'})
        table[static_cast<unsigned char>(c)] = ConversionKind::kString;
    for (const char c : {'d', 'i', 'o', 'u', 'x', 'p'})
        table[static_cast<unsigned char>(c)] = ConversionKind::kInteger;
    for (const char c : {'e', 'f', 'g'})
        table[static_cast<unsigned char>(c)] = ConversionKind::kFloat;
    return table;
}();

constexpr ConversionKind ConversionKindOf(int written) {
    const auto folded = static_cast<unsigned>(FoldLetter(written));
    return folded < CONVERSION_KINDS.size() ? CONVERSION_KINDS[folded] : ConversionKind::kLiteral;
}

// What a unit of a specification is to SecDecodeScanFlag. This function is the only list of flags and size
// modifiers: the decoder's switch and the bare-letter test both read SPECIFICATION_UNITS, made from it, so a
// modifier cannot be known to one and not the other, and a new kind without a case in the decoder fails to
// build (-Wswitch).
enum class SpecUnit : unsigned char {
    kLetter,       // the conversion letter: decoding ends
    kDigit,        // a width digit
    kSuppress,     // "*"
    kIgnored,      // "F", "N"
    kSize64,       // "L", "j", "q", "t", "z"
    kShort,        // "h"
    kLong,         // "l", and "ll"
    kWide,         // "w"
    kIntegerSize,  // "I", "I32", "I64"; a lone "I" is itself the letter
};

constexpr SpecUnit SpecUnitOf(unsigned unit) {
    if (unit >= '0' && unit <= '9')
        return SpecUnit::kDigit;
    switch (unit) {
        case '*':
            return SpecUnit::kSuppress;
        case 'F':
        case 'N':
            return SpecUnit::kIgnored;
        case 'L':
        case 'j':
        case 'q':
        case 't':
        case 'z':
            return SpecUnit::kSize64;
        case 'h':
            return SpecUnit::kShort;
        case 'l':
            return SpecUnit::kLong;
        case 'w':
            return SpecUnit::kWide;
        case 'I':
            return SpecUnit::kIntegerSize;
        default:
            return SpecUnit::kLetter;
    }
}

constexpr std::array<SpecUnit, 128> SPECIFICATION_UNITS = [] {
    std::array<SpecUnit, 128> table{};
    for (unsigned unit = 0; unit < table.size(); ++unit)
        table[unit] = SpecUnitOf(unit);
    return table;
}();

// Every unit beyond the table is a letter, so the table must cover every modifier.
static_assert(SpecUnitOf(SPECIFICATION_UNITS.size()) == SpecUnit::kLetter, "a modifier lies beyond the table");

// A letter that runs a procedure cannot also be a modifier as written, or the decoder would never reach it.
constexpr bool ProcedureLettersAreLetters() {
    for (unsigned unit = 0; unit < CONVERSION_KINDS.size(); ++unit) {
        if (CONVERSION_KINDS[unit] != ConversionKind::kLiteral && SPECIFICATION_UNITS[unit] != SpecUnit::kLetter)
            return false;
    }
    return SPECIFICATION_UNITS['['] == SpecUnit::kLetter && SPECIFICATION_UNITS['%'] == SpecUnit::kLetter &&
           SPECIFICATION_UNITS[0] == SpecUnit::kLetter;
}
static_assert(ProcedureLettersAreLetters(), "a conversion letter is listed as a modifier");

// The letters after "I" that make it a 64-bit size modifier are integer conversions.
constexpr char INTEGER_SIZE_LETTERS[] = "Xdiox";
constexpr bool IntegerSizeLettersAreIntegers() {
    for (const char c : INTEGER_SIZE_LETTERS) {
        if (c != 0 && ConversionKindOf(c) != ConversionKind::kInteger)
            return false;
    }
    return ConversionKindOf('I') == ConversionKind::kInteger;
}
static_assert(IntegerSizeLettersAreIntegers(), "\"I\" as a size must precede an integer conversion");

inline SpecUnit SpecUnitAt(unsigned unit) {
    return unit < SPECIFICATION_UNITS.size() ? SPECIFICATION_UNITS[unit] : SpecUnit::kLetter;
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
    for (const char c : INTEGER_SIZE_LETTERS) {
        if (c != 0 && FormatUnitValue(p[1]) == static_cast<unsigned char>(c))
            return true;
    }
    return false;
}

// Decodes from *format (the unit after "%") up to the conversion letter, which it stores in field->letter as
// written; *format is left at that letter (at the terminator when the format ends first). Fails only for a
// width out of range.
template <typename Unit>
bool SecDecodeScanFlag(const Unit** format, ScanField* field) {
    const Unit* p = *format;
    for (;; ++p) {
        const unsigned ch = FormatUnitValue(*p);
        switch (SpecUnitAt(ch)) {
            case SpecUnit::kDigit:
                field->hasWidth = 1;
                if (field->width > SCAN_WIDTH_LIMIT)
                    return false;
                field->width = field->width * 10 + static_cast<int>(ch - '0');
                continue;
            case SpecUnit::kSuppress:
                field->suppressed = 1;
                continue;
            case SpecUnit::kIgnored:
                continue;
            case SpecUnit::kSize64:
                field->sizeClass = SIZE_CLASS_LONG_LONG;
                field->wants64 = 1;
                continue;
            case SpecUnit::kShort:
                field->destWidth = DEST_NARROW;
                // Every class below SIZE_CLASS_CHAR stores the same; stopping there keeps a long run of "h" in
                // range.
                if (field->sizeClass > SIZE_CLASS_CHAR)
                    --field->sizeClass;
                continue;
            case SpecUnit::kLong:
                field->wants64 = 1;
                if (p[1] == 'l') {
                    ++p;
                    field->sizeClass = SIZE_CLASS_LONG_LONG;
                } else {
                    field->sizeClass = SIZE_CLASS_LONG;
                    field->destWidth = DEST_WIDE;
                }
                continue;
            case SpecUnit::kWide:
                field->destWidth = DEST_WIDE;
                continue;
            case SpecUnit::kIntegerSize:
                if (DecodeIntegerSizePrefix(&p, field))
                    continue;
                break;
            case SpecUnit::kLetter:
                break;
        }
        *format = p;
        field->letter = static_cast<int>(ch);
        return true;
    }
}

// Most specifications are a bare letter; those skip the decoding loop.
template <typename Unit>
inline bool DecodeSpecification(const Unit** format, ScanField* field) {
    const unsigned first = FormatUnitValue(**format);
    if (__builtin_expect(first < SPECIFICATION_UNITS.size() && SPECIFICATION_UNITS[first] == SpecUnit::kLetter, 1)) {
        field->letter = static_cast<int>(first);
        return true;
    }
    return SecDecodeScanFlag(format, field);
}

// Destination width when no modifier chose one, by the letter as written: "C" and "S" are wide, every other
// letter narrow.
// Only string conversions have a destination width, so only they ask.
inline void DefaultDestWidth(ScanField* field, int written) {
    if (field->destWidth == DEST_UNKNOWN)
        field->destWidth = (written == 'C' || written == 'S') ? DEST_WIDE : DEST_NARROW;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_FLAGS_H
