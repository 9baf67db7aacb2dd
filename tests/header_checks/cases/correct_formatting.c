// accept: all
#include <stdarg.h>
#include <wchar.h>

#include "bounds_checked.h"

int Format(char* unknown, size_t unknownSize, int position, const char* name) {
    char path[64];
    char shortText[8];
    wchar_t wide[16];
    char word[16];
    unsigned int value = 0;
    int r = 0;
    r += sprintf_s(path, sizeof(path), "/data/vendor/camera/vexa_sensor%d", position);
    r += snprintf_s(shortText, sizeof(shortText), 100, "%s", name);
    r += snprintf_s(shortText, sizeof(shortText), sizeof(shortText) - 1, "%d", position);
    r += snprintf_truncated_s(shortText, 4, "%s", name);
    r += swprintf_s(wide, sizeof(wide) / sizeof(wide[0]), L"%d", position);
    r += sprintf_s(unknown, unknownSize, "%s", name);
    r += sscanf_s("sensor 12", "%s %u", word, (unsigned)sizeof(word), &value);
    return r + path[0] + shortText[0] + (int)wide[0] + word[0] + (int)value;
}

int FormatList(const char* format, va_list args) {
    char own[32];
    int r = vsprintf_s(own, sizeof(own), format, args);
    return r + own[0];
}

int FormatListInto(char* dest, size_t destSize, const char* format, va_list args) {
    return vsnprintf_s(dest, destSize, destSize - 1, format, args);
}
