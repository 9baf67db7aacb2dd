/*
 * Bounds-checked memory, string, formatting and scanning functions.
 *
 * Every function takes the capacity of its destination explicitly, checks its arguments before it touches
 * memory, and reports a bad call through its result instead of overrunning the destination. Codes of 128 and
 * above mean the destination was cleared (see each family for what "cleared" means). The library logs nothing.
 *
 * Usable from C and C++.
 */
#ifndef BOUNDS_CHECKED_H
#define BOUNDS_CHECKED_H

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. EINVAL and ERANGE agree with <errno.h>. */
#ifndef EOK
#define EOK 0
#endif
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#define EINVAL_CLEARED 150   /* EINVAL + 128: the source is null; the destination was cleared */
#define ERANGE_CLEARED 162   /* ERANGE + 128: the data does not fit or a count is too large; cleared */
#define EOVERLAP_CLEARED 182 /* 54 + 128: source and destination overlap; cleared */

/* Largest capacity or count accepted, in bytes and in wide characters. */
#define SEC_BYTE_MAX 0x7FFFFFFF
#define SEC_WCHAR_MAX 0x1FFFFFFF

/* ---- Memory functions and version query ---------------------------------------------------------------- */

int memcpy_s(void* dest, size_t destSize, const void* src, size_t count);
int memmove_s(void* dest, size_t destSize, const void* src, size_t count);
int memset_s(void* dest, size_t destSize, int c, size_t count);

/* ---- end of memory functions ---------------------------------------------------------------------------- */

/* ---- String functions ----------------------------------------------------------------------------------- */

int strcpy_s(char* strDest, size_t destMax, const char* strSrc);

/* ---- end of string functions ---------------------------------------------------------------------------- */

/* ---- Formatted output ----------------------------------------------------------------------------------- */

int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/* ---- end of formatted output ---------------------------------------------------------------------------- */

/* ---- Formatted input ------------------------------------------------------------------------------------ */

/* ---- end of formatted input ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* BOUNDS_CHECKED_H */
