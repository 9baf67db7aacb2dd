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

/*
 * Bounded printf family. The library reads the format itself: flags " #+-0", widths and precisions written or
 * taken from "*", the sizes hh h l ll L q z Z t j w N I I32 I64, and the conversions d i o u x X p c C s S
 * e E f g G (floating point is rendered by the platform). "%n", "%a" and every other letter are format errors.
 * Integer precisions above 512 count as 512; "%s" of a null pointer prints "(null)" (cut by a precision),
 * "%p" of a null pointer "(nil)". In the narrow functions "%S", "%C", "%ls", "%lc", "%ws" and "%wc" take wide
 * text and convert it to the current locale's multibyte form; in the wide functions "%s", "%S", "%hs", "%ws"
 * take narrow text and "%ls", "%lS" wide text, "%c" and "%lc" a wide character, "%hc" and "%C" a narrow one.
 * Nothing is ever written at or beyond dest[destSize].
 *
 * Each wrapper returns the number of characters written, terminator not counted, or -1. When the destination
 * is usable (non-null, destSize within the limit) it always holds a terminated string afterwards: on a bad
 * argument or a format error an empty one.
 */

/* Writes the whole text or nothing: on a format error or when the text and its terminator do not fit in
 * destSize characters, dest holds "" and the result is -1. destSize is 1 to SEC_BYTE_MAX. */
int sprintf_s(char* dest, size_t destSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* dest, size_t destSize, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

/* Writes at most count characters (count at most 0x7FFFFFFE). When destSize > count and the text is longer than
 * count, dest keeps its first count characters and the result is -1; when the text does not fit in destSize,
 * or on a format error, dest holds "" and the result is -1. */
int snprintf_s(char* dest, size_t destSize, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vsnprintf_s(char* dest, size_t destSize, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

/* Cuts instead of failing: a text that does not fit keeps its first destSize - 1 characters and the result is
 * destSize - 1. A format error leaves "" and returns -1. */
int snprintf_truncated_s(char* dest, size_t destSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf_truncated_s(char* dest, size_t destSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

/* As sprintf_s for wide output; destSize counts wide characters, 1 to SEC_WCHAR_MAX. */
int swprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, ...);
int vswprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, va_list args);

/* The engines behind the wrappers. string has room for count units (1 to SEC_BYTE_MAX, or SEC_WCHAR_MAX wide
 * characters). Result: n >= 0 units written and terminated; -1 format error (string[0] is the terminator);
 * -2 truncated (the first count - 1 units of the text, then a terminator). A null pointer gives -1 and a count
 * of 0 gives -2, with nothing written. */
int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list args);
int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list args);

/* ---- end of formatted output ---------------------------------------------------------------------------- */

/* ---- Formatted input ------------------------------------------------------------------------------------ */

/* ---- end of formatted input ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* BOUNDS_CHECKED_H */
