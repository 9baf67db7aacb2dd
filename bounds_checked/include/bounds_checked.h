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

/*
 * Bounded scanf family. The format follows scanf with these rules:
 *  - Every "%s", "%c" and "%[...]" (and the wide forms "%ls", "%lc", "%l[", "%S", "%C") takes the destination
 *    pointer followed by its size in destination units, passed as an unsigned int. "%s" and "%[" store at most
 *    size - 1 units and a terminator; "%c" stores exactly its width (default 1) without a terminator. A field
 *    longer than its buffer clears the buffer's first unit and ends the scan; a size of 0 (or above
 *    SEC_BYTE_MAX, or SEC_WCHAR_MAX for a wide destination) ends the scan with nothing written.
 *  - Integers: 8-, 16- and 32-bit conversions keep the low bits of the full value; 64-bit conversions ("ll",
 *    "j", "z", "t", "I64", "%p") saturate. "%p" reads plain hexadecimal digits (no "0x" prefix).
 *  - Floating point: only [sign] digits [. digits] [e [sign] digits]; no "inf", "nan" or hexadecimal text.
 *    "%f", "%e", "%g" and "%hf" store a float; "%lf" and also "%Lf" store a double.
 *  - "%n" stores the number of input units consumed so far.
 *  - Narrow input into a wide destination, and wide input into a narrow destination, is converted under the
 *    current locale; a narrow sequence that cannot be converted stores "?".
 *
 * Each function returns the number of fields assigned, or -1 for a null argument, input that ends before the
 * first conversion, or a format error (a literal that does not match "%%", a null destination pointer, a width
 * beyond 214748369). Fields assigned before a failure keep their values. Nothing is logged, errno is left as
 * it was.
 */

/* Scans the string buffer. An empty buffer (or one longer than SEC_BYTE_MAX) returns -1 and clears the first
 * unit of the first conversion's buffer when that conversion is "%s", "%c" or "%[" ("%s" only when oversized). */
int sscanf_s(const char* buffer, const char* format, ...);
int vsscanf_s(const char* buffer, const char* format, va_list args);

/* The same over a wide string and a wide format (limit SEC_WCHAR_MAX). */
int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list args);

/* Scans stream. A seekable stream is read ahead in blocks and repositioned before the call returns, so the next
 * read continues right after the last character used (a UTF-8 byte-order mark at position 0 is skipped); a
 * stream without a readable position is read character by character. The stream must not be used by another
 * thread during the call. stream == stdin behaves exactly as scanf_s. */
int fscanf_s(FILE* stream, const char* format, ...);
int vfscanf_s(FILE* stream, const char* format, va_list args);

/* The same reading wide characters (the stream's raw wchar_t units; a leading FE FF or FF FE is skipped). */
int fwscanf_s(FILE* stream, const wchar_t* format, ...);
int vfwscanf_s(FILE* stream, const wchar_t* format, va_list args);

/* Scans standard input, one character at a time through the platform's stream functions. */
int scanf_s(const char* format, ...);
int vscanf_s(const char* format, va_list args);
int wscanf_s(const wchar_t* format, ...);
int vwscanf_s(const wchar_t* format, va_list args);

/* Clears the first unit of the buffer of format's first conversion when it is "%s", "%c" or a closed "%["
 * (only "%s" when buffer is not empty): args must hold that conversion's pointer and size first. Used by the
 * string scans above when they cannot start; does nothing for any other format. */
void SecClearDestBuf(const char* buffer, const char* format, va_list args);
void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list args);

/* ---- end of formatted input ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* BOUNDS_CHECKED_H */
