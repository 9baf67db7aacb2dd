// Tokenising: strtok_s and wcstok_s. The position between calls lives in the caller's context pointer, so
// different strings can be split on different threads at once.
#include "bounds_checked.h"

namespace otp {
namespace {

template <typename CharT>
bool IsDelimiter(CharT c, const CharT* delimiters) {
    for (const CharT* d = delimiters; *d != 0; ++d) {
        if (*d == c) {
            return true;
        }
    }
    return false;
}

template <typename CharT>
CharT* NextToken(CharT* token, const CharT* delimiters, CharT** context) {
    if (delimiters == nullptr || context == nullptr) {
        return nullptr;
    }
    CharT* p = token != nullptr ? token : *context;
    if (p == nullptr) {
        return nullptr;
    }
    while (*p != 0 && IsDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p == 0) {
        *context = p;
        return nullptr;
    }
    CharT* start = p;
    while (*p != 0 && !IsDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p != 0) {
        *p = 0;
        *context = p + 1;
    } else {
        *context = p;
    }
    return start;
}

}  // namespace
}  // namespace otp

extern "C" char* strtok_s(char* token, const char* delimiters, char** context) {
    return otp::NextToken(token, delimiters, context);
}

extern "C" wchar_t* wcstok_s(wchar_t* token, const wchar_t* delimiters, wchar_t** context) {
    return otp::NextToken(token, delimiters, context);
}
