// reject: all
#include <wchar.h>

#include "bounds_checked.h"

int AppendWide(const wchar_t* src) {
    wchar_t dst[4] = L"a";
    int r = wcsncat_s(dst, 16, src, 2);
    return r + (int)dst[0];
}
