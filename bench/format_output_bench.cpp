// Bounded formatting against the platform's printf family, into a 64-unit buffer: each case as
// <case>/ours (snprintf_s or swprintf_s) and <case>/baseline (snprintf or swprintf). The floating-point cases also
// as <case>/fmt: {fmt}'s format_to_n with the equivalent replacement field, parsed at run time as ours is.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>
#if defined(OTP_BENCH_FMT)
#include <fmt/format.h>
#endif

#include "bounds_checked.h"

namespace {

// Counted in units, not bytes, and it includes the terminator's place. The longest text here is
// the log line, 51 characters, so no case is cut; a text over 63 would make the two sides do
// different work, since snprintf_s then returns -1 while snprintf returns the full length.
constexpr size_t BUFFER_SIZE = 64;

// The arguments are taken by value, so a string literal arrives as a plain pointer and each call
// passes the same promoted types that a direct variadic call would.
template <typename... Args>
void Ours(benchmark::State& state, const char* format, Args... args) {
    char buffer[BUFFER_SIZE];
    for (auto _ : state) {
        // Done inside the loop so that on each pass the compiler has to treat the pointer as
        // unknown and cannot specialise the call for one format text.
        benchmark::DoNotOptimize(format);
        // A count of 63 with a capacity of 64 leaves exactly the terminator's place, the same room
        // that snprintf gets from a size of 64.
        int n = snprintf_s(buffer, sizeof(buffer), sizeof(buffer) - 1, format, args...);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        // Makes the compiler treat the buffer's contents as read here, so the stores of one pass
        // cannot be dropped because the next pass overwrites them.
        benchmark::ClobberMemory();
    }
}

template <typename... Args>
void Baseline(benchmark::State& state, const char* format, Args... args) {
    char buffer[BUFFER_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(format);
        // The size includes the terminator, so no separate count is needed to match the 63
        // characters allowed in Ours.
        int n = std::snprintf(buffer, sizeof(buffer), format, args...);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}

template <typename... Args>
void OursWide(benchmark::State& state, const wchar_t* format, Args... args) {
    wchar_t buffer[BUFFER_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(format);
        // The capacity is in wide characters: sizeof(buffer) would claim 256 units for this
        // 64-unit array where wchar_t is 4 bytes.
        int n = swprintf_s(buffer, BUFFER_SIZE, format, args...);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}

template <typename... Args>
void BaselineWide(benchmark::State& state, const wchar_t* format, Args... args) {
    wchar_t buffer[BUFFER_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(format);
        int n = std::swprintf(buffer, BUFFER_SIZE, format, args...);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}

#if defined(OTP_BENCH_FMT)
// Takes a single double instead of a pack because only the floating-point cases have a replacement
// field.
void Fmt(benchmark::State& state, const char* format, double value) {
    char buffer[BUFFER_SIZE];
    for (auto _ : state) {
        benchmark::DoNotOptimize(format);
        // format_to_n writes no terminator, so it is limited to 63 characters and the '\0' is
        // stored at result.out, which is at most buffer + 63. The runtime wrapper is what lets a
        // format unknown at compile time through.
        auto result = fmt::format_to_n(buffer, sizeof(buffer) - 1, fmt::runtime(format), value);
        *result.out = '\0';
        benchmark::DoNotOptimize(result.size);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
#endif

// The formats stay non-literal to the compiler so that neither side is folded or rewritten at compile time.
const char* const INT_FORMAT = "%d";
const char* const STRING_FORMAT = "%s";
const char* const HEX_FORMAT = "%08x";
// "abc" and 42 give "abc", seven spaces, the bar, three spaces and "42": 16 characters that
// exercise both left and right padding.
const char* const FIELDS_FORMAT = "%-10s|%5d";
const char* const LOG_FORMAT = "%s, position: %u, name: %s";
const char* const FLOAT_FORMAT = "%.2f";
// 12345.678 becomes "1.235e+04", nine characters, so the width of 10 adds one space.
const char* const FLOAT_EXP_FORMAT = "%10.3e";
// Used with two values: 2.718281828 is rounded to "2.71828", while 0.000123456 has exponent -4,
// the smallest that %g still prints without an exponent.
const char* const FLOAT_GENERAL_FORMAT = "%g";
const char* const FLOAT_SIX_FORMAT = "%.6f";
const char* const FLOAT_PLAIN_EXP_FORMAT = "%e";
const char* const FLOAT_ROUND_TRIP_FORMAT = "%.17g";
// {fmt}'s fields for "%.2f", "%.6f", "%10.3e", "%e", "%g", "%.17g".
const char* const FMT_FIELDS[] = {"{:.2f}", "{:.6f}", "{:10.3e}", "{:e}", "{:g}", "{:.17g}"};
const wchar_t* const WIDE_INT_FORMAT = L"%d";
// In a wide format "%s" takes narrow text, so the argument must stay a char string and the case
// includes the conversion to wide characters.
const wchar_t* const WIDE_STRING_FORMAT = L"%s";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The second macro argument only forms the default name, which is why a keyword such as int works;
// Name() replaces it so that both sides share one case name.
BENCHMARK_CAPTURE(Ours, int, INT_FORMAT, 123456)->Name("snprintf_int/ours");
BENCHMARK_CAPTURE(Baseline, int, INT_FORMAT, 123456)->Name("snprintf_int/baseline");
BENCHMARK_CAPTURE(Ours, string, STRING_FORMAT, "hello world")->Name("snprintf_string/ours");
BENCHMARK_CAPTURE(Baseline, string, STRING_FORMAT, "hello world")->Name("snprintf_string/baseline");
BENCHMARK_CAPTURE(Ours, hex, HEX_FORMAT, 0xbeefu)->Name("snprintf_hex/ours");
BENCHMARK_CAPTURE(Baseline, hex, HEX_FORMAT, 0xbeefu)->Name("snprintf_hex/baseline");
BENCHMARK_CAPTURE(Ours, fields, FIELDS_FORMAT, "abc", 42)->Name("snprintf_fields/ours");
BENCHMARK_CAPTURE(Baseline, fields, FIELDS_FORMAT, "abc", 42)->Name("snprintf_fields/baseline");
BENCHMARK_CAPTURE(Ours, log, LOG_FORMAT, "WriteOemOtpHeaderFunc", 3u, "CAMERA_S1")->Name("snprintf_log_line/ours");
BENCHMARK_CAPTURE(Baseline, log, LOG_FORMAT, "WriteOemOtpHeaderFunc", 3u, "CAMERA_S1")
    ->Name("snprintf_log_line/baseline");
// Each floating-point case with its {fmt} field.
#if defined(OTP_BENCH_FMT)
#define FLOAT_CASE(name, format, fmtField, value)                                          \
    BENCHMARK_CAPTURE(Ours, name, format, value)->Name("snprintf_" #name "/ours");         \
    BENCHMARK_CAPTURE(Baseline, name, format, value)->Name("snprintf_" #name "/baseline"); \
    BENCHMARK_CAPTURE(Fmt, name, fmtField, value)->Name("snprintf_" #name "/fmt");
#else
// Drops fmtField, so the same FLOAT_CASE lines build with or without {fmt}.
#define FLOAT_CASE(name, format, fmtField, value)                                  \
    BENCHMARK_CAPTURE(Ours, name, format, value)->Name("snprintf_" #name "/ours"); \
    BENCHMARK_CAPTURE(Baseline, name, format, value)->Name("snprintf_" #name "/baseline");
#endif
// The index must pick the field equivalent to the printf format beside it; nothing checks the
// pairing, and FMT_FIELDS is not in the order of the FLOAT_ constants.
FLOAT_CASE(float, FLOAT_FORMAT, FMT_FIELDS[0], 3.14159)
FLOAT_CASE(float_six, FLOAT_SIX_FORMAT, FMT_FIELDS[1], 3.14159)
FLOAT_CASE(float_exp, FLOAT_EXP_FORMAT, FMT_FIELDS[2], 12345.678)
FLOAT_CASE(float_plain_exp, FLOAT_PLAIN_EXP_FORMAT, FMT_FIELDS[3], 12345.678)
FLOAT_CASE(float_general, FLOAT_GENERAL_FORMAT, FMT_FIELDS[4], 2.718281828)
FLOAT_CASE(float_general_small, FLOAT_GENERAL_FORMAT, FMT_FIELDS[4], 0.000123456)
FLOAT_CASE(float_round_trip, FLOAT_ROUND_TRIP_FORMAT, FMT_FIELDS[5], 2.718281828)
BENCHMARK_CAPTURE(OursWide, int, WIDE_INT_FORMAT, 123456)->Name("swprintf_int/ours");
BENCHMARK_CAPTURE(BaselineWide, int, WIDE_INT_FORMAT, 123456)->Name("swprintf_int/baseline");
BENCHMARK_CAPTURE(OursWide, string, WIDE_STRING_FORMAT, "hello world")->Name("swprintf_string/ours");
BENCHMARK_CAPTURE(BaselineWide, string, WIDE_STRING_FORMAT, "hello world")->Name("swprintf_string/baseline");
#pragma GCC diagnostic pop

}  // namespace
