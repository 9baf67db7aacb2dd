// Wide sizes count wide characters: 5 of them do not fit in 4.
// reject: all
#include <wchar.h>

#include "bounds_checked.h"

int CopyWide(const wchar_t* src) {
    wchar_t dst[4];
    int r = wmemcpy_s(dst, 5, src, 3);
    return r + (int)dst[0];
}
