// The two exported formatting engines. Both trust their wrappers for valid arguments, but still refuse a null
// pointer or an empty output rather than write outside the units they were given.
#include <cstdarg>
#include <cwchar>

#include "bounds_checked.h"
#include "fmt_engine.h"
#include "fmt_entry.h"

namespace otp::fmt {
namespace {

template <typename CharT>
__attribute__((always_inline)) inline int RunEngine(CharT* out, size_t count, size_t limit, const CharT* format,
                                                    va_list& args) {
    if (out == nullptr || format == nullptr)
        return FMT_ERROR;
    if (count == 0)
        return FMT_TRUNCATED;
    // Counts beyond the limit could not be reported in an int; nothing past the limit is used.
    Engine<CharT> engine(out, count < limit ? count : limit, args);
    return engine.Run(format);
}

}  // namespace

int FormatNarrow(char* out, size_t count, const char* format, va_list& args) {
    return RunEngine(out, count, static_cast<size_t>(SEC_BYTE_MAX), format, args);
}

int FormatWide(wchar_t* out, size_t count, const wchar_t* format, va_list& args) {
    return RunEngine(out, count, static_cast<size_t>(SEC_WCHAR_MAX), format, args);
}

}  // namespace otp::fmt

extern "C" __attribute__((visibility("default"))) int SecVsnprintfImpl(char* string, size_t count, const char* format,
                                                                       va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = otp::fmt::FormatNarrow(string, count, format, walk);
    va_end(walk);
    return result;
}

extern "C" __attribute__((visibility("default"))) int SecVswprintfImpl(wchar_t* string, size_t count,
                                                                       const wchar_t* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    int result = otp::fmt::FormatWide(string, count, format, walk);
    va_end(walk);
    return result;
}
