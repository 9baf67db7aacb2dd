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

/*
 * Memory functions. `destSize` is the capacity of `dest` (bytes, or wide characters for the w functions) and
 * must lie in 1..SEC_BYTE_MAX (1..SEC_WCHAR_MAX); `count` is the amount to copy, move or fill. The first check
 * that fails gives the result:
 *   ERANGE            destSize is 0 or above the limit; dest untouched
 *   EINVAL            dest is null; nothing written
 *   EINVAL_CLEARED    src is null; all destSize units of dest zeroed
 *   ERANGE_CLEARED    count > destSize; all destSize units of dest zeroed (memset_s: filled with c)
 *   EOVERLAP_CLEARED  the source and destination ranges overlap (memcpy_s, wmemcpy_s); dest zeroed
 * A count of 0, or dest equal to src, succeeds without writing. Ranges that merely touch do not overlap.
 */
int memcpy_s(void* dest, size_t destSize, const void* src, size_t count);

/* As memcpy_s, but the ranges may overlap: no EOVERLAP_CLEARED. */
int memmove_s(void* dest, size_t destSize, const void* src, size_t count);

/*
 * Fills `count` bytes of `dest` with the low 8 bits of `c`. destSize 0 with count 0 succeeds and writes nothing;
 * count > destSize fills all destSize bytes with `c` and returns ERANGE_CLEARED.
 */
int memset_s(void* dest, size_t destSize, int c, size_t count);

/*
 * Wide-character copies: sizes and counts in wchar_t units, limit SEC_WCHAR_MAX. count > destSize returns ERANGE
 * when dest is null, otherwise zeroes all destSize units and returns ERANGE_CLEARED; every other case is that of
 * memcpy_s / memmove_s on the byte sizes.
 */
int wmemcpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count);
int wmemmove_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count);

/*
 * Fast-path entries: the results and destination contents of memcpy_s / memset_s for every input. Copies of up
 * to 64 bytes and fills of up to 32 bytes are done inline instead of through the C library. The ...OptTc
 * entries accept a destSize above SEC_BYTE_MAX when the request is otherwise valid; a failing request with such
 * a destSize still returns ERANGE.
 */
int memcpy_sOptAsm(void* dest, size_t destSize, const void* src, size_t count);
int memcpy_sOptTc(void* dest, size_t destSize, const void* src, size_t count);
int memset_sOptAsm(void* dest, size_t destSize, int c, size_t count);
int memset_sOptTc(void* dest, size_t destSize, int c, size_t count);

/* Returns the library's version text "1.1.16" (static storage); stores 0x0510 in *outVersion when non-null. */
const char* GetOvSecureCVersion(unsigned short* outVersion);

/* ---- end of memory functions ---------------------------------------------------------------------------- */

/* ---- String functions ----------------------------------------------------------------------------------- */

/*
 * String copies and concatenations. `destSize` counts units (char, or wchar_t for the wcs functions) including
 * the terminator's place and must lie in 1..SEC_BYTE_MAX (1..SEC_WCHAR_MAX); `count` (the n functions) is the
 * most characters to take from `src` and may not exceed the same limit. Lengths are always measured with a
 * bound: no function reads a source past its terminator or past the bound the arguments give. The first check
 * that fails gives the result:
 *   ERANGE            destSize is 0 or above the limit; dest untouched
 *   EINVAL            dest is null; dest untouched
 *   EINVAL_CLEARED    src is null, or (concatenation) dest holds no terminator within destSize
 *   ERANGE_CLEARED    the result does not fit in destSize units, or count is above the limit
 *   EOVERLAP_CLEARED  the units read and the units written share one
 * After a _CLEARED result dest[0] is the terminator and the other units are as they were. On success dest holds
 * the terminated result.
 */
int strcpy_s(char* dest, size_t destSize, const char* src);
int wcscpy_s(wchar_t* dest, size_t destSize, const wchar_t* src);

/*
 * Copies at most `count` characters of `src` and a terminator. count 0 makes dest empty and succeeds. When count
 * is below destSize the source may go on past the count; otherwise it must end within destSize units. With dest
 * equal to src the string is cut to `count` characters in place.
 */
int strncpy_s(char* dest, size_t destSize, const char* src, size_t count);
int wcsncpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count);

/* Appends `src` to the string in `dest`; dest equal to src is refused (ERANGE_CLEARED, or EINVAL_CLEARED when
 * dest is unterminated). */
int strcat_s(char* dest, size_t destSize, const char* src);
int wcscat_s(wchar_t* dest, size_t destSize, const wchar_t* src);

/* Appends at most `count` characters of `src`, then a terminator. */
int strncat_s(char* dest, size_t destSize, const char* src, size_t count);
int wcsncat_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count);

/*
 * Splits a string into tokens separated by any of the characters in `delimiters`. The first call passes the
 * string in `token`; later calls pass null and continue from `*context`, which the function keeps. Delimiters
 * that end a token are overwritten with terminators. Returns the next token, or null when none is left or when
 * `delimiters` or `context` is null (or `token` and `*context` both are).
 */
char* strtok_s(char* token, const char* delimiters, char** context);
wchar_t* wcstok_s(wchar_t* token, const wchar_t* delimiters, wchar_t** context);

/*
 * Reads one line of standard input into `dest` (at most destSize - 1 characters, the rest of a longer line stays
 * in the stream) and removes its trailing "\r" and "\n" characters. Returns dest, or null when dest is null,
 * destSize is 0 or above SEC_BYTE_MAX (nothing read), or nothing could be read (dest holds what the C library's
 * fgets left).
 */
char* gets_s(char* dest, size_t destSize);

/*
 * Error classification of strcpy_s / strncpy_s alone, for callers that do the ordinary copy themselves: the same
 * capacity, pointer and count checks and the fit of the source, with the same codes and clearing. Neither
 * copies, and neither looks for overlap: a source that fits gives 0 with dest untouched.
 */
int strcpy_error(char* dest, size_t destSize, const char* src);
int strncpy_error(char* dest, size_t destSize, const char* src, size_t count);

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
