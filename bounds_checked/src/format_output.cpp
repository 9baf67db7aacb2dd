// The two exported formatting engines. Both trust their wrappers for valid arguments, but still refuse a null
// pointer or an empty output rather than write outside the units they were given.
#include <cstdarg>
#include <cwchar>

#include "bounds_checked.h"
#include "fmt_engine.h"
#include "fmt_entry.h"

namespace otp::fmt {
namespace {

// The checks the library's own wrappers make before they enter an engine, for callers of the exported engines.
template <typename CharT>
int RunChecked(CharT* out, size_t count, size_t limit, const CharT* format, va_list args,
               int (*formatFn)(CharT*, size_t, const CharT*, va_list&)) {
    if (out == nullptr || format == nullptr)
        return FMT_ERROR;
    if (count == 0)
        return FMT_TRUNCATED;
    va_list walk;
    va_copy(walk, args);
    // Counts beyond the limit could not be reported in an int; nothing past the limit is used.
    int result = formatFn(out, count < limit ? count : limit, format, walk);
    va_end(walk);
    return result;
}

}  // namespace

int FormatNarrow(char* out, size_t count, const char* format, va_list& args) {
    Engine<char> engine(out, count, args);
    return engine.Run(format);
}

int FormatWide(wchar_t* out, size_t count, const wchar_t* format, va_list& args) {
    Engine<wchar_t> engine(out, count, args);
    return engine.Run(format);
}

}  // namespace otp::fmt

extern "C" int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list args) {
    return otp::fmt::RunChecked(string, count, static_cast<size_t>(SEC_BYTE_MAX), format, args, otp::fmt::FormatNarrow);
}

extern "C" int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list args) {
    return otp::fmt::RunChecked(string, count, static_cast<size_t>(SEC_WCHAR_MAX), format, args, otp::fmt::FormatWide);
}
