// The scanning engines. A scanning function fills a ScanSource for its input and runs one of them.
#ifndef BOUNDS_CHECKED_FORMAT_INPUT_H
#define BOUNDS_CHECKED_FORMAT_INPUT_H

#include <cstdarg>
#include <cwchar>

#include "bounds_checked.h"
#include "scan_source.h"

namespace otp {

// The engines behind SecInputS and SecInputSW, for the library's own callers, which pass a source and a format.
int RunNarrowScan(ScanSource* source, const char* format, va_list args);
int RunWideScan(ScanSource* source, const wchar_t* format, va_list args);

}  // namespace otp

// Exported but declared in no public header: they take the library's internal source record (see
// src/exports/bounds_format_input.syms); callers use the scanning functions of bounds_checked.h.
extern "C" {

// Reads narrow input from source under a narrow format. Every "%s", "%c" and "%[" takes its pointer followed
// by the buffer size in destination units (an unsigned int). Returns the number of fields assigned, SCAN_EOF
// (-1) when the input ended before anything was converted, or SCAN_ERROR (-2). A string source's cur and left
// stand at the first unit not used, and a stream right after the last unit used, whatever the result.
BOUNDS_CHECKED_API int SecInputS(otp::ScanSource* source, const char* format, va_list args);

// The same for wide input under a wide format.
BOUNDS_CHECKED_API int SecInputSW(otp::ScanSource* source, const wchar_t* format, va_list args);
}

#endif  // BOUNDS_CHECKED_FORMAT_INPUT_H
