// Floating-point conversions: the text comes from the platform's printf family, into storage whose size is
// derived from the specification and which the platform is never allowed to overrun.
#ifndef BOUNDS_CHECKED_FMT_FLOAT_H
#define BOUNDS_CHECKED_FMT_FLOAT_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace otp::fmt {

// Formats the variable arguments by spec into buffer, storing at most capacity bytes including the terminator;
// returns what the platform's vsnprintf returns (the full length, which is >= capacity when the text was cut).
int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...);

// A specification copied for the platform is kept locally when shorter than this.
constexpr size_t LOCAL_SPEC_SIZE = 16;

struct FloatRequest {
    uint32_t flags;
    int width;
    int precision;  // -1: not given
    bool widthFromArg;
    bool precisionFromArg;
    const char* spec;  // terminated copy of the specification, modifiers reduced to what the value is
};

struct FloatValue {
    double plain;
    long double extended;  // used when the request carries F_LONG_DOUBLE
};

// Formats one value. On success returns the length of the text and points *text at it (in scratch, of
// SCRATCH_SIZE bytes, or in heap, which the caller keeps until the text is emitted). Returns -1 when the
// conversion produces no output: a precision beyond the bounds, no memory, or a platform failure.
int FormatFloatText(const FloatRequest& request, const FloatValue& value, char* scratch, std::unique_ptr<char[]>& heap,
                    const char** text);

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_FLOAT_H
