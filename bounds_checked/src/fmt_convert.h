// The conversions of both engines (floating point in fmt_float.h): each fills the record's text and prefix
// and hands it to the field emitter. The parser in fmt_engine.h calls Convert at the conversion letter.
#ifndef BOUNDS_CHECKED_FMT_CONVERT_H
#define BOUNDS_CHECKED_FMT_CONVERT_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "bounds_checked.h"
#include "fmt_field.h"
#include "fmt_float.h"
#include "fmt_sink.h"
#include "fmt_tables.h"

namespace otp::fmt {

constexpr size_t UNBOUNDED_WIDE_LENGTH = 4294967295U;

inline int NarrowLength(const char* s, int precision) {
    if (precision == 0)
        return 0;
    if (precision < 0) {
        size_t n = std::strlen(s);
        return n > SEC_BYTE_MAX ? 0 : static_cast<int>(n);
    }
    return static_cast<int>(strnlen(s, static_cast<size_t>(precision)));
}

inline int WideLength(const wchar_t* s, int precision) {
    if (precision == 0)
        return 0;
    size_t limit = precision < 0 ? UNBOUNDED_WIDE_LENGTH : static_cast<size_t>(precision);
    size_t n = wcsnlen(s, limit);
    return n > SEC_WCHAR_MAX ? 0 : static_cast<int>(n);
}

// Decimal digits of value immediately before end, least significant first (no reversal), two per division;
// returns the first. Written for any unsigned width, so that values of 32 bits take 32-bit arithmetic.
template <typename U>
inline char* DecimalBefore(char* end, U value) {
    char* p = end;
    while (value >= 100) {
        auto pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        p -= 2;
        p[0] = DECIMAL_PAIRS[pair];
        p[1] = DECIMAL_PAIRS[pair + 1];
    }
    if (value >= 10) {
        auto pair = static_cast<unsigned>(value) * 2;
        p -= 2;
        p[0] = DECIMAL_PAIRS[pair];
        p[1] = DECIMAL_PAIRS[pair + 1];
    } else if (value != 0) {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

// Writes the digits of a non-zero value in radix 8, 10 or 16 immediately before end and returns the first one.
// A 64-bit value needs at most 22 characters (radix 8).
inline char* DigitsBefore(char* end, uint64_t value, int radix, const char* alphabet) {
    if (radix == 10)
        return value <= UINT32_MAX ? DecimalBefore(end, static_cast<uint32_t>(value)) : DecimalBefore(end, value);
    unsigned shift = radix == 16 ? 4 : 3;
    char* p = end;
    for (; value != 0; value >>= shift)
        *--p = alphabet[value & (radix - 1)];
    return p;
}

// A signed value: its magnitude, with F_NEG_VALUE for a negative one (two's complement negation, so the most
// negative value too).
inline uint64_t Magnitude(int64_t value, uint32_t& flags) {
    if (value >= 0)
        return static_cast<uint64_t>(value);
    flags |= F_NEG_VALUE;
    return 0 - static_cast<uint64_t>(value);
}

// Every size without F_L, F_LL, F_I64, F_T, F_Z or F_J is 32 bits or narrower, so nothing needs cutting to
// the low 32 bits afterwards.
inline uint64_t TakeIntegerArg(va_list& args, uint32_t& flags) {
    constexpr uint32_t SIZES = F_PTR | F_LL | F_I64 | F_L | F_HH | F_H | F_T | F_Z | F_J;
    bool isSigned = (flags & F_SIGNED_CONV) != 0;
    if ((flags & SIZES) == 0) {
        int arg = va_arg(args, int);
        return isSigned ? Magnitude(arg, flags) : static_cast<unsigned int>(arg);
    }
    if ((flags & F_PTR) != 0)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
    // Without F_LL, F_I64 and F_L, the only sizes beside F_HH and F_H are F_T, F_Z and F_J.
    if ((flags & (F_LL | F_I64 | F_L)) != 0 || (flags & (F_HH | F_H)) == 0)
        return isSigned ? Magnitude(va_arg(args, long long), flags) : va_arg(args, unsigned long long);
    int arg = va_arg(args, int);
    if ((flags & F_HH) != 0)
        return isSigned ? Magnitude(static_cast<signed char>(arg), flags) : static_cast<unsigned char>(arg);
    return isSigned ? Magnitude(static_cast<short>(arg), flags) : static_cast<unsigned short>(arg);
}

template <typename CharT>
void SetHexPrefix(ConvSpec<CharT>& s) {
    s.prefix[0] = CharT('0');
    s.prefix[1] = static_cast<CharT>(static_cast<unsigned char>(s.digits[PREFIX_LETTER]));
    s.prefixLen = 2;
}

template <typename CharT>
__attribute__((always_inline)) inline Outcome FormatInteger(Output<CharT>& out, ConvSpec<CharT>& s) {
    uint64_t magnitude = TakeIntegerArg(out.args, s.flags);
    char* end = out.scratch + SCRATCH_SIZE;
    char* first = end;
    if (magnitude == 0)
        s.prefixLen = 0;
    else if (s.radix == 10 && magnitude <= UINT32_MAX)
        first = DecimalBefore(end, static_cast<uint32_t>(magnitude));  // the common case, inline
    else
        first = DigitsBefore(end, magnitude, s.radix, s.digits);
    if (s.precision < 0) {
        if (first == end)
            *--first = '0';
    } else {
        if ((s.flags & F_PTR) == 0)
            s.flags &= ~static_cast<uint32_t>(F_ZERO);
        long precision = s.precision < INT_PRECISION_CAP ? s.precision : INT_PRECISION_CAP;
        long have = end - first;
        if (have < precision) {
            first -= precision - have;
            std::memset(first, '0', static_cast<size_t>(precision - have));
        }
    }
    if ((s.flags & F_OCTAL_ZERO) != 0 && (first == end || *first != '0') && first > out.scratch)
        *--first = '0';
    if ((s.flags & F_SIGNED_CONV) != 0)
        SetSignPrefix(s);
    s.text = first;
    s.textLen = static_cast<int>(end - first);
    if ((s.flags & F_PTR) != 0 && magnitude == 0) {
        s.flags &= ~static_cast<uint32_t>(F_ZERO);
        s.text = "(nil)";
        s.textLen = 5;
    }
    return EmitField(out.sink, s, true);
}

// Whether a "c" or "s" conversion takes a wide argument, after the implied sizes: "C" and "S" are the
// opposite width of the engine's own, and the wide engine's "s" takes narrow text unless "l" asks otherwise.
// Neither pads with "0".
template <typename CharT>
inline bool TakesWideArgument(ConvSpec<CharT>& s, CharT conv) {
    s.flags &= ~static_cast<uint32_t>(F_ZERO);
    bool defaultSize = (s.flags & (F_H | F_L | F_WIDE)) == 0;
    bool capital = conv == CharT('C') || conv == CharT('S');
    if constexpr (std::is_same_v<CharT, char>) {
        if (capital && defaultSize)
            s.flags |= F_WIDE;
        return (s.flags & (F_L | F_WIDE)) != 0;
    } else {
        if (capital && defaultSize)
            s.flags |= F_H;
        if (conv == L'c' || conv == L'C')
            return (s.flags & F_H) == 0;
        if ((s.flags & F_L) == 0)
            s.flags |= F_H;
        return (s.flags & F_L) != 0 && (s.flags & F_H) == 0;
    }
}

template <typename CharT>
Outcome FormatChar(Output<CharT>& out, ConvSpec<CharT> s, CharT conv) {
    bool wide = TakesWideArgument(s, conv);
    int arg = va_arg(out.args, int);
    wchar_t wideChar = static_cast<wchar_t>(arg);
    if (wide) {
        s.text = &wideChar;
    } else {
        out.scratch[0] = static_cast<char>(arg);
        s.text = out.scratch;
    }
    s.textIsWide = wide ? 1 : 0;
    s.textLen = 1;
    return EmitField(out.sink, s, false);
}

template <typename CharT>
__attribute__((always_inline)) inline Outcome FormatString(Output<CharT>& out, ConvSpec<CharT>& s, CharT conv) {
    bool wide = TakesWideArgument(s, conv);
    const void* arg = va_arg(out.args, const void*);
    if (wide) {
        const auto* text = arg != nullptr ? static_cast<const wchar_t*>(arg) : L"(null)";
        s.textLen = WideLength(text, s.precision);
        s.text = text;
    } else {
        const auto* text = arg != nullptr ? static_cast<const char*>(arg) : "(null)";
        s.textLen = NarrowLength(text, s.precision);
        s.text = text;
    }
    s.textIsWide = wide ? 1 : 0;
    return EmitField(out.sink, s, false);
}

// Convert's case labels name their letters through Letter, which refuses a letter outside CL_CONVERSION; the
// labels are distinct (the compiler refuses a repeated one) and as many as the letters of CL_CONVERSION, so every
// letter of the class has exactly one case. A letter added to the class needs its case and a count of one more.
constexpr int CONVERT_CASES = 17;

template <char C>
constexpr char Letter() {
    static_assert(CHAR_CLASS[static_cast<unsigned char>(C)] == CL_CONVERSION, "a case of Convert is no conversion");
    return C;
}

constexpr int CountOfClass(CharClass cls) {
    int count = 0;
    for (uint8_t c : CHAR_CLASS)
        count += c == cls ? 1 : 0;
    return count;
}
static_assert(CountOfClass(CL_CONVERSION) == CONVERT_CASES, "a letter of CL_CONVERSION has no case in Convert");

// p is at a character of CL_CONVERSION.
template <typename CharT>
__attribute__((always_inline)) inline Outcome Convert(Output<CharT>& out, ConvSpec<CharT>& s, const CharT* p) {
    s.radix = 10;
    s.digits = LOWER_DIGITS;
    switch (*p) {
        case CharT(Letter<'d'>()):
        case CharT(Letter<'i'>()):
            s.flags |= F_SIGNED_CONV;
            break;
        case CharT(Letter<'u'>()):
            break;
        case CharT(Letter<'o'>()):
            s.radix = 8;
            if ((s.flags & F_HASH) != 0)
                s.flags |= F_OCTAL_ZERO;
            break;
        case CharT(Letter<'X'>()):
            s.digits = UPPER_DIGITS;
            [[fallthrough]];
        case CharT(Letter<'x'>()):
            s.radix = 16;
            if ((s.flags & F_HASH) != 0)
                SetHexPrefix(s);
            break;
        case CharT(Letter<'p'>()):
            s.precision = 0;
            s.flags |= F_PTR | F_I64 | F_HASH;
            s.radix = 16;
            SetHexPrefix(s);
            break;
        case CharT(Letter<'c'>()):
        case CharT(Letter<'C'>()):
            return FormatChar(out, s, *p);
        case CharT(Letter<'s'>()):
        case CharT(Letter<'S'>()):
            return FormatString(out, s, *p);
        case CharT(Letter<'e'>()):
        case CharT(Letter<'E'>()):
        case CharT(Letter<'f'>()):
        case CharT(Letter<'F'>()):
        case CharT(Letter<'g'>()):
        case CharT(Letter<'G'>()):
            return FormatFloat(out, s.flags, s.width, s.precision, s.start, p);
        default:  // the table let through a letter without a case
            return Outcome::kError;
    }
    return FormatInteger(out, s);
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_CONVERT_H
