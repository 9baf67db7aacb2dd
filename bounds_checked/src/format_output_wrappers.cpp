// The bounded printf wrappers: each checks its arguments, runs an engine and applies its own truncation policy.
// The variadic wrappers hand their argument list to the engine directly; the va_list twins walk a copy.
#include <cstdarg>
#include <cwchar>

#include "bounds_checked.h"
#include "fmt_entry.h"
#include "fmt_tables.h"

namespace {

constexpr size_t SNPRINTF_COUNT_MAX = 0x7FFFFFFE;

using otp::fmt::FMT_TRUNCATED;
using otp::fmt::FormatNarrow;
using otp::fmt::FormatWide;

bool ValidNarrowSize(size_t destSize) {
    return destSize != 0 && destSize <= SEC_BYTE_MAX;
}
bool ValidWideSize(size_t destSize) {
    return destSize != 0 && destSize <= SEC_WCHAR_MAX;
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

// Each policy serves a variadic wrapper and its va_list twin.
inline int Sprintf(char* dest, size_t destSize, const char* format, va_list& args) {
    bool sizeValid = ValidNarrowSize(destSize);
    if (!sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    return WholeOrNothing(dest, FormatNarrow(dest, destSize, format, args));
}

inline int Snprintf(char* dest, size_t destSize, size_t count, const char* format, va_list& args) {
    bool sizeValid = ValidNarrowSize(destSize);
    if (count > SNPRINTF_COUNT_MAX || !sizeValid || dest == nullptr || format == nullptr) {
        return Reject(dest, sizeValid);
    }
    if (destSize > count) {
        // The caller asked for at most count characters and there is room for them: a cut keeps them.
        int result = FormatNarrow(dest, count + 1, format, args);
        if (result == FMT_TRUNCATED)
            return -1;
        return WholeOrNothing(dest, result);
    }
    return WholeOrNothing(dest, FormatNarrow(dest, destSize, format, args));
}

inline int SnprintfTruncated(char* dest, size_t destSize, const char* format, va_list& args) {
    bool sizeValid = ValidNarrowSize(destSize);
    if (!sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    int result = FormatNarrow(dest, destSize, format, args);
    if (result == FMT_TRUNCATED)
        return static_cast<int>(destSize - 1);
    return WholeOrNothing(dest, result);
}

inline int Swprintf(wchar_t* dest, size_t destSize, const wchar_t* format, va_list& args) {
    bool sizeValid = ValidWideSize(destSize);
    if (!sizeValid || dest == nullptr || format == nullptr)
        return Reject(dest, sizeValid);
    return WholeOrNothing(dest, FormatWide(dest, destSize, format, args));
}

}  // namespace

extern "C" {

int vsprintf_s(char* dest, size_t destSize, const char* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = Sprintf(dest, destSize, format, walk);
    va_end(walk);
    return result;
}

int sprintf_s(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Sprintf(dest, destSize, format, args);
    va_end(args);
    return result;
}

int vsnprintf_s(char* dest, size_t destSize, size_t count, const char* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = Snprintf(dest, destSize, count, format, walk);
    va_end(walk);
    return result;
}

int snprintf_s(char* dest, size_t destSize, size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Snprintf(dest, destSize, count, format, args);
    va_end(args);
    return result;
}

int vsnprintf_truncated_s(char* dest, size_t destSize, const char* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = SnprintfTruncated(dest, destSize, format, walk);
    va_end(walk);
    return result;
}

int snprintf_truncated_s(char* dest, size_t destSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = SnprintfTruncated(dest, destSize, format, args);
    va_end(args);
    return result;
}

int vswprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = Swprintf(dest, destSize, format, walk);
    va_end(walk);
    return result;
}

int swprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = Swprintf(dest, destSize, format, args);
    va_end(args);
    return result;
}

}  // extern "C"
