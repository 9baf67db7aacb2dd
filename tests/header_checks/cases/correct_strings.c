// accept: all
#include <wchar.h>

#include "bounds_checked.h"

int Strings(char* unknown, size_t unknownSize, const char* src, const wchar_t* wsrc) {
    char name[16];
    char rows[3][8];
    wchar_t wide[8];
    char line[32];
    char* context = NULL;
    int r = 0;
    r += strcpy_s(name, sizeof(name), "c576_M010");
    r += strncpy_s(name, sizeof(name), src, sizeof(name) - 1);
    r += strcat_s(name, sizeof(name), "_main");
    r += strncat_s(name, 4, src, 1);
    r += strcpy_s(rows[2], sizeof(rows[2]), "row");
    r += wcscpy_s(wide, sizeof(wide) / sizeof(wide[0]), wsrc);
    r += wcsncat_s(wide, 8, L"x", 1);
    r += strcpy_s(unknown, unknownSize, src);
    r += strcpy_s(unknown, 1024, src);
    r += strcpy_error(name, sizeof(name), src);
    r += strncpy_error(name, sizeof(name), src, 3);
    if (gets_s(line, sizeof(line)) != NULL) {
        r += line[0];
    }
    char* token = strtok_s(name, "_", &context);
    return r + name[0] + rows[2][0] + (int)wide[0] + (token != NULL);
}
