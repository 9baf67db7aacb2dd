// Floating-point conversions. A double's digits come from exact integer arithmetic where it reaches (common
// precisions and magnitudes), else from the C++ library's correctly rounded conversion (the platform's C-locale
// text), signed and padded like any field; what neither can stand for (another decimal point; "#" or another
// rounding mode beyond the exact path; a long double) comes from the platform's printf, into sized storage.
#ifndef BOUNDS_CHECKED_FMT_FLOAT_H
#define BOUNDS_CHECKED_FMT_FLOAT_H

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

// Storage the platform's text needs, or 0 when the precision is beyond the bounds and the conversion shows
// nothing.
template <typename CharT>
size_t FloatCapacity(const ConvSpec<CharT>& s) {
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

// The unsigned text of a double for the engine to sign and pad: its digits (or "inf" / "nan"), whether its
// sign bit is set (a NaN's too: the platform prints "-nan"), and whether "0" padding applies.
struct FloatDigits {
    int length;  // -1: the platform must format this value
    bool negative;
    bool finite;
    const char* text;  // where the digits start in the storage
};

// Writes the digits of value for the conversion letter, flags and precision (-1: not given) into storage of
// SCRATCH_SIZE bytes (no terminator, ending at its end), by exact integer arithmetic in any rounding mode and with "#";
// declines (length -1) where that arithmetic does not reach or the locale's decimal point is not ".".
FloatDigits ExactDigits(char conversion, uint32_t flags, int precision, double value, char* storage);

// As ExactDigits, through the C++ library's conversion, for any precision and magnitude; declines wherever its
// text could differ from the platform's.
FloatDigits DecimalDigits(char conversion, uint32_t flags, int precision, double value, char* storage, size_t size);

// Has the platform format one value (a double, or a long double with F_LONG_DOUBLE) by spec, the
// specification as written with only the value's own size, into storage of size bytes including the
// terminator; returns the platform's result, the full length of the text.
template <typename CharT, typename V>
int PlatformFloat(const ConvSpec<CharT>& s, const char* spec, V value, char* storage, size_t size) {
    // A "*" width the engine turned positive for "-" goes back negative, as the caller wrote it.
    int width = (s.flags & F_MINUS) != 0 ? -s.width : s.width;
    if (s.widthFromArg && s.precisionFromArg)
        return SecFormatFloat(storage, size, spec, width, s.precision, value);
    if (s.widthFromArg)
        return SecFormatFloat(storage, size, spec, width, value);
    if (s.precisionFromArg)
        return SecFormatFloat(storage, size, spec, s.precision, value);
    return SecFormatFloat(storage, size, spec, value);
}

// Copies the specification for the platform: flags, width and precision as written, then only the size the
// value is passed with ("L" for a long double), so the platform reads exactly the arguments it is given. The
// characters of a specification are all ASCII: the wide engine keeps the low 8 bits of each.
template <typename CharT>
void CopyFloatSpec(const ConvSpec<CharT>& s, const CharT* conv, char* copy) {
    const CharT* stop = s.sizeStart != nullptr ? s.sizeStart : conv;
    auto n = static_cast<size_t>(stop - s.start);
    for (size_t i = 0; i < n; ++i)
        copy[i] = static_cast<char>(s.start[i] & 0xFF);
    if ((s.flags & F_LONG_DOUBLE) != 0)
        copy[n++] = 'L';
    copy[n++] = static_cast<char>(*conv & 0xFF);
    copy[n] = '\0';
}

// The platform's text, emitted as it is: it carries its own padding. Heap storage taken for a long
// specification or a long text is released on return; a failed allocation drops the conversion's text.
template <typename CharT, typename V>
Outcome EmitPlatformFloat(Output<CharT>& out, ConvSpec<CharT>& s, const CharT* conv, V value) {
    size_t capacity = FloatCapacity(s);
    if (capacity == 0)
        return Outcome::kOk;
    size_t specLen = static_cast<size_t>(conv - s.start) + 1;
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
    CopyFloatSpec(s, conv, spec);
    int len = PlatformFloat(s, spec, value, storage, capacity);
    if (len <= 0 || static_cast<size_t>(len) >= capacity)
        return Outcome::kOk;
    s.flags = 0;
    s.width = 0;
    s.text = storage;
    s.textLen = len;
    return EmitField(out.sink, s, false);
}

template <typename CharT>
Outcome FormatFloat(Output<CharT>& out, ConvSpec<CharT> s, const CharT* conv) {
    // The value is taken even when it will not be shown, so later conversions get their own arguments.
    if ((s.flags & F_LONG_DOUBLE) != 0)
        return EmitPlatformFloat(out, s, conv, va_arg(out.args, long double));
    double value = va_arg(out.args, double);
    auto conversion = static_cast<char>(*conv);
    FloatDigits digits = ExactDigits(conversion, s.flags, s.precision, value, out.scratch);
    if (digits.length < 0)
        digits = DecimalDigits(conversion, s.flags, s.precision, value, out.scratch, SCRATCH_SIZE);
    if (digits.length < 0)
        return EmitPlatformFloat(out, s, conv, value);
    if (!digits.finite)
        s.flags &= ~static_cast<uint32_t>(F_ZERO);
    if (digits.negative)
        s.flags |= F_NEG_VALUE;
    SetSignPrefix(s);
    s.text = digits.text;
    s.textLen = digits.length;
    return EmitField(out.sink, s, true);
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_FLOAT_H
