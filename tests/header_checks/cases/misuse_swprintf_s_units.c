// reject: all
#include <wchar.h>

#include "bounds_checked.h"

int FormatWide(int value) {
    wchar_t dst[4];
    int r = swprintf_s(dst, 8, L"%d", value);
    return r + (int)dst[0];
}
