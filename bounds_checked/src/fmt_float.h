// Floating-point conversions. The digits of a double come from the C++ library's correctly rounded conversion,
// which gives the platform printf's C-locale text, and the engine pads and signs them like any field; what that
// text cannot stand for (another decimal point, "#", another rounding mode, a long double) comes from the
// platform's printf family, into storage sized from the specification that the platform is never allowed to
// overrun.
#ifndef BOUNDS_CHECKED_FMT_FLOAT_H
#define BOUNDS_CHECKED_FMT_FLOAT_H

#include <cstddef>
#include <cstdint>

#include "fmt_tables.h"

namespace otp::fmt {

// Formats the variable arguments by spec into buffer, storing at most capacity bytes including the terminator;
// returns what the platform's vsnprintf returns (the full length, which is >= capacity when the text was cut).
int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...);

// A specification copied for the platform is kept locally when shorter than this.
constexpr size_t LOCAL_SPEC_SIZE = 16;

// Result capacities for the platform: the longest plain text of a double or long double beyond its precision,
// with room for the sign, the point and an exponent; a precision at or past the limits gives no output.
constexpr int DOUBLE_SLACK = 351;
constexpr int LONG_DOUBLE_SLACK = 4974;
constexpr int DOUBLE_PRECISION_MAX = 214748360 - 349;
constexpr int LONG_DOUBLE_PRECISION_LIMIT = 214743389;
constexpr int DEFAULT_PRECISION = 6;

struct FloatRequest {
    uint32_t flags;
    int width;
    int precision;  // -1: not given
    bool widthFromArg;
    bool precisionFromArg;
    char conversion;  // "e", "E", "f", "F", "g" or "G"
};

// Storage the platform's text needs, or 0 when the precision is beyond the bounds and the conversion shows
// nothing.
inline size_t FloatCapacity(const FloatRequest& request) {
    bool extended = (request.flags & F_LONG_DOUBLE) != 0;
    int precision = request.precision < 0 ? DEFAULT_PRECISION : request.precision;
    if (extended ? precision >= LONG_DOUBLE_PRECISION_LIMIT : precision > DOUBLE_PRECISION_MAX)
        return 0;
    // A field padded to its width needs width + 1 bytes; comparing with the padded size keeps a width just at
    // the precision's capacity from being cut.
    size_t capacity = static_cast<size_t>(precision) + (extended ? LONG_DOUBLE_SLACK : DOUBLE_SLACK);
    size_t padded = static_cast<size_t>(request.width) + 2;
    return padded > capacity ? padded : capacity;
}

// The unsigned text of a double for the engine to pad: its digits (or "inf" / "nan"), the sign character the
// flags give it (0 for none), and whether "0" padding applies.
struct FloatDigits {
    int length;  // -1: the platform must format this value
    char sign;
    bool finite;
};

// Writes the digits of value by the request into storage of size bytes (no terminator).
FloatDigits DecimalDigits(const FloatRequest& request, double value, char* storage, size_t size);

// Has the platform format one value (a double, or a long double with F_LONG_DOUBLE) by spec, the request's
// specification as written with only the value's own size, into storage of size bytes including the
// terminator; returns the platform's result, the full length of the text.
template <typename V>
int PlatformFloat(const FloatRequest& r, const char* spec, V value, char* storage, size_t size) {
    // A "*" width the engine turned positive for "-" goes back negative, as the caller wrote it.
    int width = (r.flags & F_MINUS) != 0 ? -r.width : r.width;
    if (r.widthFromArg && r.precisionFromArg)
        return SecFormatFloat(storage, size, spec, width, r.precision, value);
    if (r.widthFromArg)
        return SecFormatFloat(storage, size, spec, width, value);
    if (r.precisionFromArg)
        return SecFormatFloat(storage, size, spec, r.precision, value);
    return SecFormatFloat(storage, size, spec, value);
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_FLOAT_H
