// Floating-point conversions. A double's digits come from exact integer arithmetic where it reaches (common
// precisions and magnitudes), else from the C++ library's correctly rounded conversion (the platform's C-locale
// text), signed and padded like any field; what neither can stand for (another decimal point; "#" or another
// rounding mode beyond the exact path; a long double) comes from the platform's printf, into sized storage.
#ifndef BOUNDS_CHECKED_FMT_FLOAT_H
#define BOUNDS_CHECKED_FMT_FLOAT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "fmt_field.h"
#include "fmt_tables.h"

namespace otp::fmt {

// Formats the variable arguments by spec into buffer, storing at most capacity bytes including the terminator;
// returns what the platform's vsnprintf returns (the full length, which is >= capacity when the text was cut).
int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...);

// A specification copied for the platform is kept locally when shorter than this.
constexpr size_t LOCAL_SPEC_SIZE = 16;

// Result capacities for the platform: the longest plain text of a double or long double beyond its precision,
// with room for the sign, the point and an exponent.
constexpr int DOUBLE_SLACK = 351;
constexpr int LONG_DOUBLE_SLACK = 4974;
// A precision whose storage (precision + slack) would pass that of the widest field ("*" width WIDTH_ARG_MAX
// and its terminator, plus one) shows nothing, without an error, as callers of this library have always seen it:
// at most 214748011 for a double, 214743388 for a long double.
constexpr long long FLOAT_STORAGE_MAX = WIDTH_ARG_MAX + 2;
constexpr int DEFAULT_PRECISION = 6;
// Units of a float field's leading fill stored at once when the field is at least that long.
constexpr size_t FLOAT_FILL_BLOCK = 8;

// What a floating-point conversion reads of its specification: the record's values and where the specification
// and its conversion letter are in the format.
template <typename CharT>
struct FloatSpec {
    uint32_t flags;
    int width;
    int precision;
    const CharT* start;
    const CharT* conv;
};

// Storage the platform's text needs, or 0 when the precision is beyond the bounds and the conversion shows
// nothing.
template <typename CharT>
size_t FloatCapacity(const FloatSpec<CharT>& s) {
    bool extended = (s.flags & F_LONG_DOUBLE) != 0;
    int precision = s.precision < 0 ? DEFAULT_PRECISION : s.precision;
    long long storage = static_cast<long long>(precision) + (extended ? LONG_DOUBLE_SLACK : DOUBLE_SLACK);
    if (storage > FLOAT_STORAGE_MAX)
        return 0;
    // A field padded to its width needs width + 1 bytes; comparing with the padded size keeps a width just at
    // the precision's capacity from being cut.
    auto capacity = static_cast<size_t>(storage);
    size_t padded = static_cast<size_t>(s.width) + 2;
    return padded > capacity ? padded : capacity;
}

// Writes the digits of value for the conversion letter, flags and precision (-1: not given) into storage of
// SCRATCH_SIZE bytes, ending at its end (no terminator), by exact integer arithmetic in any rounding mode and with
// "#"; returns the first, or null where that arithmetic does not reach or the locale's decimal point is not ".".
// Infinities and NaNs are spelled too. The sign is the caller's.
const char* ExactDigits(char conversion, uint32_t flags, int precision, double value, char* storage);

// As ExactDigits, through the C++ library's conversion, for any precision and finite magnitude, but written from
// the start of the storage of size bytes; declines wherever its text could differ from the platform's.
int DecimalDigits(char conversion, uint32_t flags, int precision, double value, char* storage, size_t size);

// Has the platform format one value (a double, or a long double with F_LONG_DOUBLE) by spec, the
// specification as written with only the value's own size, into storage of size bytes including the
// terminator; returns the platform's result, the full length of the text.
template <typename CharT, typename V>
int PlatformFloat(const FloatSpec<CharT>& s, const char* spec, V value, char* storage, size_t size) {
    // A "*" width the engine turned positive for "-" goes back negative, as the caller wrote it.
    int width = (s.flags & F_MINUS) != 0 ? -s.width : s.width;
    bool widthArg = (s.flags & F_WIDTH_ARG) != 0;
    bool precisionArg = (s.flags & F_PRECISION_ARG) != 0;
    if (widthArg && precisionArg)
        return SecFormatFloat(storage, size, spec, width, s.precision, value);
    if (widthArg)
        return SecFormatFloat(storage, size, spec, width, value);
    if (precisionArg)
        return SecFormatFloat(storage, size, spec, s.precision, value);
    return SecFormatFloat(storage, size, spec, value);
}

// Copies the specification for the platform: flags, width and precision as written, then only the size the
// value is passed with ("L" for a long double), so the platform reads exactly the arguments it is given. The
// characters of a specification are all ASCII: the wide engine keeps the low 8 bits of each. Its first size
// letter is its first character of CL_MODIFIER: none of the flags, digits, "*" and "." before one is of that class.
template <typename CharT>
void CopyFloatSpec(const FloatSpec<CharT>& s, char* copy) {
    size_t n = 0;
    for (const CharT* p = s.start; p != s.conv; ++p) {
        auto c = static_cast<char>(*p & 0xFF);
        if (CHAR_CLASS[static_cast<unsigned char>(c)] == CL_MODIFIER)
            break;
        copy[n++] = c;
    }
    if ((s.flags & F_LONG_DOUBLE) != 0)
        copy[n++] = 'L';
    copy[n++] = static_cast<char>(*s.conv & 0xFF);
    copy[n] = '\0';
}

// A float field that the end of the output cuts, unit by unit, keeping its leading units.
template <typename CharT>
__attribute__((noinline, cold)) Outcome EmitCutFloat(Sink<CharT>& sink, size_t lead, size_t zeros, size_t trail,
                                                     const char* text, size_t textLen, char sign) {
    bool stored = sink.Fill(CharT(' '), lead) && (sign == '\0' || sink.Put(CharT(sign))) &&
                  sink.Fill(CharT('0'), zeros) && sink.Write(text, textLen) && sink.Fill(CharT(' '), trail);
    return ToOutcome(stored);
}

// A floating-point field of ASCII text: fill, sign, zeros, text, trailing fill as EmitField lays them out. A
// field that fits is stored in one claim; one that does not goes unit by unit, keeping its leading units.
template <typename CharT>
__attribute__((always_inline)) inline Outcome EmitFloatField(Sink<CharT>& sink, uint32_t flags, int width,
                                                             const char* text, size_t textLen, char sign) {
    size_t signLen = sign != '\0' ? 1 : 0;
    size_t body = textLen + signLen;
    if (__builtin_expect(static_cast<size_t>(width) <= body && body <= sink.Remaining(), 1)) {
        // No fill, the common case. The text (never empty) overwrites the sign's unit when there is no sign.
        CharT* to = sink.Claim(body);
        to[0] = CharT(sign);
        StoreText(to + signLen, text, textLen);
        return Outcome::kOk;
    }
    size_t fill = static_cast<size_t>(width) > body ? static_cast<size_t>(width) - body : 0;
    size_t lead = 0;
    size_t zeros = 0;
    size_t trail = 0;
    if (fill != 0) {
        if ((flags & F_MINUS) != 0)
            trail = fill;
        else if ((flags & F_ZERO) != 0)
            zeros = fill;
        else
            lead = fill;
    }
    if (body + fill <= sink.Remaining()) {
        CharT* to = sink.Claim(body + fill);
        if (lead != 0) {
            // A short lead within a field of FLOAT_FILL_BLOCK units or more is one block, which the sign and
            // the text stored after it overwrite.
            if (lead <= FLOAT_FILL_BLOCK && body + fill >= FLOAT_FILL_BLOCK) {
                for (size_t i = 0; i < FLOAT_FILL_BLOCK; ++i)
                    to[i] = CharT(' ');
            } else {
                FillUnits(to, CharT(' '), lead);
            }
            to += lead;
        }
        if (sign != '\0')
            *to++ = CharT(sign);
        if (zeros != 0) {
            FillUnits(to, CharT('0'), zeros);
            to += zeros;
        }
        StoreText(to, text, textLen);
        if (trail != 0)
            FillUnits(to + textLen, CharT(' '), trail);
        return Outcome::kOk;
    }
    return EmitCutFloat(sink, lead, zeros, trail, text, textLen, sign);
}

// The platform's text, emitted as it is: it carries its own padding. Heap storage taken for a long
// specification or a long text is released on return; a failed allocation drops the conversion's text.
template <typename CharT, typename V>
__attribute__((noinline, cold)) Outcome EmitPlatformFloat(Output<CharT>& out, const FloatSpec<CharT>& s, V value) {
    size_t capacity = FloatCapacity(s);
    if (capacity == 0)
        return Outcome::kOk;
    size_t specLen = static_cast<size_t>(s.conv - s.start) + 1;
    char localSpec[LOCAL_SPEC_SIZE];
    std::unique_ptr<char[]> heapSpec;
    std::unique_ptr<char[]> heapText;
    char* spec = localSpec;
    char* storage = out.scratch;
    if (specLen >= LOCAL_SPEC_SIZE) {
        heapSpec.reset(new (std::nothrow) char[specLen + 1]);
        spec = heapSpec.get();
    }
    if (capacity > static_cast<size_t>(SCRATCH_SIZE)) {
        heapText.reset(new (std::nothrow) char[capacity]);
        storage = heapText.get();
    }
    if (spec == nullptr || storage == nullptr)
        return Outcome::kOk;
    CopyFloatSpec(s, spec);
    int len = PlatformFloat(s, spec, value, storage, capacity);
    if (len <= 0 || static_cast<size_t>(len) >= capacity)
        return Outcome::kOk;
    // The locale's text may hold characters beyond ASCII, which the wide engine converts.
    ConvSpec<CharT> field{};
    field.text = storage;
    field.textLen = len;
    return EmitField(out.sink, field, false);
}

// The text of a double the exact path declined: the C++ library's digits, else the platform's text.
template <typename CharT>
__attribute__((noinline)) Outcome FormatDeclinedFloat(Output<CharT>& out, const FloatSpec<CharT>& s, double value) {
    int length = DecimalDigits(static_cast<char>(*s.conv), s.flags, s.precision, value, out.scratch, SCRATCH_SIZE);
    if (length < 0)
        return EmitPlatformFloat(out, s, value);
    return EmitFloatField(out.sink, s.flags, s.width, out.scratch, static_cast<size_t>(length),
                          SignOf(s.flags, std::signbit(value)));
}

// conv is at the conversion letter, start at the "%" of its specification. Inline in the engine: a call of its
// own would save and restore most registers around the digits.
template <typename CharT>
__attribute__((always_inline)) inline Outcome FormatFloat(Output<CharT>& out, uint32_t flags, int width, int precision,
                                                          const CharT* start, const CharT* conv) {
    // The value is taken even when it will not be shown, so later conversions get their own arguments.
    if ((flags & F_LONG_DOUBLE) != 0)
        return EmitPlatformFloat(out, FloatSpec<CharT>{flags, width, precision, start, conv},
                                 va_arg(out.args, long double));
    double value = va_arg(out.args, double);
    const char* text = ExactDigits(static_cast<char>(*conv), flags, precision, value, out.scratch);
    if (text == nullptr)
        return FormatDeclinedFloat(out, FloatSpec<CharT>{flags, width, precision, start, conv}, value);
    // Infinities and NaNs are not padded with "0".
    if ((flags & F_ZERO) != 0 && !std::isfinite(value))
        flags &= ~static_cast<uint32_t>(F_ZERO);
    return EmitFloatField(out.sink, flags, width, text, static_cast<size_t>(out.scratch + SCRATCH_SIZE - text),
                          SignOf(flags, std::signbit(value)));
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_FLOAT_H
