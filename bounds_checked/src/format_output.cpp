// The two exported formatting engines. Both trust their wrappers for valid arguments, but still refuse a null
// pointer or an empty output rather than write outside the units they were given.
#include <cstdarg>
#include <cwchar>

#include "bounds_checked.h"
#include "fmt_engine.h"

namespace {

template <typename CharT>
int RunEngine(CharT* out, size_t count, size_t limit, const CharT* format, va_list args) {
    if (out == nullptr || format == nullptr)
        return otp::fmt::FMT_ERROR;
    if (count == 0)
        return otp::fmt::FMT_TRUNCATED;
    // Counts beyond the limit could not be reported in an int; nothing past the limit is used.
    otp::fmt::Engine<CharT> engine(out, count < limit ? count : limit, args);
    return engine.Run(format);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SecVsnprintfImpl(char* string, size_t count, const char* format,
                                                                       va_list args) {
    return RunEngine(string, count, static_cast<size_t>(SEC_BYTE_MAX), format, args);
}

extern "C" __attribute__((visibility("default"))) int SecVswprintfImpl(wchar_t* string, size_t count,
                                                                       const wchar_t* format, va_list args) {
    return RunEngine(string, count, static_cast<size_t>(SEC_WCHAR_MAX), format, args);
}
