// Entry points of the two engines for the library's own wrappers: they walk the caller's argument list in place,
// so a variadic wrapper needs no copy of it.
#ifndef BOUNDS_CHECKED_FMT_ENTRY_H
#define BOUNDS_CHECKED_FMT_ENTRY_H

#include <cstdarg>
#include <cstddef>

namespace otp::fmt {

// Same contract as SecVsnprintfImpl / SecVswprintfImpl, for arguments already checked: out and format are
// not null and count is at least 1 and at most SEC_BYTE_MAX (SEC_WCHAR_MAX for wide output).
int FormatNarrow(char* out, size_t count, const char* format, va_list& args);
int FormatWide(wchar_t* out, size_t count, const wchar_t* format, va_list& args);

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_ENTRY_H
