#include "fmt_float.h"

#include <cstdarg>
#include <cstdio>

namespace otp::fmt {

int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...) {
    va_list args;
    va_start(args, spec);
    int n = vsnprintf(buffer, capacity, spec, args);
    va_end(args);
    return n;
}

}  // namespace otp::fmt
