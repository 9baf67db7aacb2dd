// The formatting engines and the bounded printf wrappers. Each wrapper checks its arguments, runs an engine and
// applies its own truncation policy; the variadic wrappers hand their argument list to the engine directly, the
// va_list twins walk a copy.
// The engines' small loops (text runs, digits, widening) start on 32-byte lines and the targets of their jumps
// on 16-byte ones, so that where the link puts them does not change their cost.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("align-loops=32", "align-jumps=16")
#endif
#include <cstdarg>
#include <cwchar>
#include <type_traits>

#include "bounds_checked.h"
#include "fmt_engine.h"

namespace {

using otp::fmt::Engine;
using otp::fmt::FMT_ERROR;
using otp::fmt::FMT_TRUNCATED;

constexpr size_t SNPRINTF_COUNT_MAX = 0x7FFFFFFE;

// One copy of each engine for all its wrappers. out and format are not null, count is within the output's
// limit and at least 1; args is walked in place. On a 64-byte line: otherwise the engine's cost changes with
// where the link puts it (bench/format_output_notes.md).
__attribute__((noinline, aligned(64))) int Format(char* out, size_t count, const char* format, va_list& args) {
    return Engine<char>(out, count, args).Run(format);
}

__attribute__((noinline, aligned(64))) int Format(wchar_t* out, size_t count, const wchar_t* format, va_list& args) {
    return Engine<wchar_t>(out, count, args).Run(format);
}

template <typename CharT>
constexpr size_t LIMIT = std::is_same_v<CharT, char> ? SEC_BYTE_MAX : SEC_WCHAR_MAX;

template <typename CharT>
bool ValidSize(size_t destSize) {
    return destSize != 0 && destSize <= LIMIT<CharT>;
}

// The checks the wrappers make, for callers of the exported engines: nothing past the limit is used, since
// counts beyond it could not be reported in an int.
template <typename CharT>
int RunChecked(CharT* out, size_t count, const CharT* format, va_list args) {
    if (out == nullptr || format == nullptr)
        return FMT_ERROR;
    if (count == 0)
        return FMT_TRUNCATED;
    va_list walk;
    va_copy(walk, args);
    int result = Format(out, count < LIMIT<CharT> ? count : LIMIT<CharT>, format, walk);
    va_end(walk);
    return result;
}

// A rejected call still leaves an empty string wherever the destination is usable.
template <typename CharT>
int Reject(CharT* dest, bool sizeValid) {
    if (dest != nullptr && sizeValid)
        dest[0] = CharT{0};
    return -1;
}

// Any failure, truncation included, leaves an empty string.
template <typename CharT>
int WholeOrNothing(CharT* dest, int result) {
    if (result >= 0)
        return result;
    dest[0] = CharT{0};
    return -1;
}

// Each policy serves a variadic wrapper and its va_list twin. sprintf_s and swprintf_s:
template <typename CharT>
inline int Sprintf(CharT* dest, size_t destSize, const CharT* format, va_list& args) {
    bool sizeValid = ValidSize<CharT>(destSize);
    if (!sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    return WholeOrNothing(dest, Format(dest, destSize, format, args));
}

inline int Snprintf(char* dest, size_t destSize, size_t count, const char* format, va_list& args) {
    bool sizeValid = ValidSize<char>(destSize);
    if (count > SNPRINTF_COUNT_MAX || !sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    if (destSize > count) {
        // The caller asked for at most count characters and there is room for them: a cut keeps them.
        int result = Format(dest, count + 1, format, args);
        return result == FMT_TRUNCATED ? -1 : WholeOrNothing(dest, result);
    }
    return WholeOrNothing(dest, Format(dest, destSize, format, args));
}

inline int SnprintfTruncated(char* dest, size_t destSize, const char* format, va_list& args) {
    bool sizeValid = ValidSize<char>(destSize);
    if (!sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    int result = Format(dest, destSize, format, args);
    return result == FMT_TRUNCATED ? static_cast<int>(destSize - 1) : WholeOrNothing(dest, result);
}

// A va_list twin: the policy walks a copy.
template <typename Policy, typename... Args>
inline int OnCopy(Policy policy, va_list args, Args... before) {
    va_list walk;
    va_copy(walk, args);
    int result = policy(before..., walk);
    va_end(walk);
    return result;
}

}  // namespace

extern "C" {

int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list args) {
    return RunChecked(string, count, format, args);
}

int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list args) {
    return RunChecked(string, count, format, args);
}

int vsprintf_s(char* dest, size_t destSize, const char* format, va_list args) {
    return OnCopy(Sprintf<char>, args, dest, destSize, format);
}

int sprintf_s(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Sprintf(dest, destSize, format, args);
    va_end(args);
    return result;
}

int vsnprintf_s(char* dest, size_t destSize, size_t count, const char* format, va_list args) {
    return OnCopy(Snprintf, args, dest, destSize, count, format);
}

int snprintf_s(char* dest, size_t destSize, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Snprintf(dest, destSize, count, format, args);
    va_end(args);
    return result;
}

int vsnprintf_truncated_s(char* dest, size_t destSize, const char* format, va_list args) {
    return OnCopy(SnprintfTruncated, args, dest, destSize, format);
}

int snprintf_truncated_s(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = SnprintfTruncated(dest, destSize, format, args);
    va_end(args);
    return result;
}

int vswprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, va_list args) {
    return OnCopy(Sprintf<wchar_t>, args, dest, destSize, format);
}

int swprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Sprintf(dest, destSize, format, args);
    va_end(args);
    return result;
}

}  // extern "C"
