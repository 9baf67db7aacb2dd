// Sizes that match the object, or are smaller, or cannot be known: no diagnostic, with or without fortifying.
// accept: all
#include <stdlib.h>
#include <wchar.h>

#include "bounds_checked.h"

struct Header {
    unsigned char digest[32];
    char fuseId[61];
    unsigned int length;
};

int CopyAll(void* unknown, size_t unknownSize, const unsigned char* src, size_t n) {
    unsigned char exact[16];
    unsigned char rows[4][8];
    struct Header header;
    wchar_t wide[4];
    int r = 0;
    r += memcpy_s(exact, sizeof(exact), src, n);
    r += memcpy_s(exact, 8, src, 8);
    r += memmove_s(exact + 4, sizeof(exact) - 4, exact, 4);
    r += memset_s(&header, sizeof(header), 0, sizeof(header));
    r += memcpy_s(header.digest, sizeof(header.digest), src, 32);
    r += memset_s(rows[1], sizeof(rows[1]), 0xFF, sizeof(rows[1]));
    r += wmemcpy_s(wide, sizeof(wide) / sizeof(wide[0]), L"abc", 4);
    r += memcpy_s(unknown, unknownSize, src, n);
    r += memcpy_s(unknown, 4096, src, n);
    r += memcpy_sOptAsm(exact, sizeof(exact), src, 16);
    r += memset_sOptTc(exact, sizeof(exact), 0, 16);
    r += memcpy_s(NULL, 0, src, 0);

    unsigned char* heap = (unsigned char*)malloc(n);
    if (heap != NULL) {
        r += memcpy_s(heap, n, src, n);
        free(heap);
    }
    return r + exact[0] + rows[1][0] + (int)header.length + (int)wide[0];
}

/* The function itself stays reachable by name and through its address. */
int (*copyFunction)(void*, size_t, const void*, size_t) = memcpy_s;

int CopyUnchecked(void* dest, const void* src) {
    return (memcpy_s)(dest, 8, src, 8);
}
