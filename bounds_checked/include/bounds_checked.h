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

/* On every exported declaration: the library is built with hidden visibility, and a definition takes its
 * visibility from the declaration. */
#define BOUNDS_CHECKED_API __attribute__((visibility("default")))

/*
 * What the compiler is told about each destination and its size. A call whose size is larger than the object
 * the compiler can see behind the destination pointer draws a warning (gcc: -Wstringop-overflow, from the
 * `access` attribute; clang: -Wuser-defined-warnings, from `diagnose_if` over __builtin_object_size), on by
 * default, an error under -Werror. Both are silent when the object is not known at the call. The size counts
 * units of the pointed-to type: bytes for void and char, wide characters for wchar_t.
 *
 * BOUNDS_CHECKED_WRITES(p, s, dest, destSize, unit): parameter p (1-based) is written through, up to the size in
 *   parameter s; `dest`, `destSize` and `unit` (bytes per unit) name the same two parameters for clang.
 * BOUNDS_CHECKED_UPDATES(...): the same for a destination that is also read (the concatenations).
 *
 * Defining BOUNDS_CHECKED_NO_SIZE_CHECKS before the include turns both off, for code that passes a wrong size on
 * purpose. The library's own build turns them off (BOUNDS_CHECKED_BUILDING_LIBRARY): inside a definition gcc
 * takes the size argument for the size of the object behind the pointer, so the attributes would vouch for the
 * very sizes the functions are there to check.
 * No null-pointer attribute is given anywhere: a null destination is a documented input. gcc's access attribute
 * does not let it assume one, but it does warn (-Wnonnull) about a literal null with a non-zero size, a call the
 * library answers with EINVAL.
 */
#if defined(__has_attribute)
#define BOUNDS_CHECKED_HAS_ATTRIBUTE_(name) __has_attribute(name)
#else
#define BOUNDS_CHECKED_HAS_ATTRIBUTE_(name) 0
#endif
#if defined(__has_builtin)
#define BOUNDS_CHECKED_HAS_BUILTIN_(name) __has_builtin(name)
#else
#define BOUNDS_CHECKED_HAS_BUILTIN_(name) 0
#endif

#if defined(BOUNDS_CHECKED_BUILDING_LIBRARY) || defined(BOUNDS_CHECKED_NO_SIZE_CHECKS)
#define BOUNDS_CHECKED_ACCESS_(mode, p, s)
#define BOUNDS_CHECKED_FITS_(dest, destSize, unit)
#else
#if BOUNDS_CHECKED_HAS_ATTRIBUTE_(access)
#define BOUNDS_CHECKED_ACCESS_(mode, p, s) __attribute__((access(mode, p, s)))
#else
#define BOUNDS_CHECKED_ACCESS_(mode, p, s)
#endif
#if BOUNDS_CHECKED_HAS_ATTRIBUTE_(diagnose_if) && BOUNDS_CHECKED_HAS_BUILTIN_(__builtin_object_size)
/* Type 1: the closest enclosing object, so a member's size counts, not that of the structure around it. */
#define BOUNDS_CHECKED_FITS_(dest, destSize, unit)                                                            \
    __attribute__((diagnose_if(                                                                               \
        __builtin_object_size(dest, 1) != (size_t)-1 && __builtin_object_size(dest, 1) / (unit) < (destSize), \
        "the size is larger than the destination object", "warning")))
#else
#define BOUNDS_CHECKED_FITS_(dest, destSize, unit)
#endif
#endif

#define BOUNDS_CHECKED_WRITES(p, s, dest, destSize, unit) \
    BOUNDS_CHECKED_ACCESS_(write_only, p, s) BOUNDS_CHECKED_FITS_(dest, destSize, unit)
#define BOUNDS_CHECKED_UPDATES(p, s, dest, destSize, unit) \
    BOUNDS_CHECKED_ACCESS_(read_write, p, s) BOUNDS_CHECKED_FITS_(dest, destSize, unit)

/* -Wpedantic's -Wgcc-compat would name diagnose_if on every declaration below. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgcc-compat"
#endif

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
BOUNDS_CHECKED_API int memcpy_s(void* dest, size_t destSize, const void* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* As memcpy_s, but the ranges may overlap: no EOVERLAP_CLEARED. */
BOUNDS_CHECKED_API int memmove_s(void* dest, size_t destSize, const void* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/*
 * Fills `count` bytes of `dest` with the low 8 bits of `c`. destSize 0 with count 0 succeeds and writes nothing;
 * count > destSize fills all destSize bytes with `c` and returns ERANGE_CLEARED.
 */
BOUNDS_CHECKED_API int memset_s(void* dest, size_t destSize, int c, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/*
 * Wide-character copies: sizes and counts in wchar_t units, limit SEC_WCHAR_MAX. count > destSize returns ERANGE
 * when dest is null, otherwise zeroes all destSize units and returns ERANGE_CLEARED; every other case is that of
 * memcpy_s / memmove_s on the byte sizes.
 */
BOUNDS_CHECKED_API int wmemcpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));
BOUNDS_CHECKED_API int wmemmove_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));

/*
 * Fast-path entries: the results and destination contents of memcpy_s / memset_s for every input. Copies of up
 * to 64 bytes and fills of up to 32 bytes are done inline instead of through the C library. The ...OptTc
 * entries accept a destSize above SEC_BYTE_MAX when the request is otherwise valid; a failing request with such
 * a destSize still returns ERANGE.
 */
BOUNDS_CHECKED_API int memcpy_sOptAsm(void* dest, size_t destSize, const void* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int memcpy_sOptTc(void* dest, size_t destSize, const void* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int memset_sOptAsm(void* dest, size_t destSize, int c, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int memset_sOptTc(void* dest, size_t destSize, int c, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* Returns the library's version text "1.1.16" (static storage); stores 0x0510 in *outVersion when non-null. */
BOUNDS_CHECKED_API const char* GetOvSecureCVersion(unsigned short* outVersion);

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
BOUNDS_CHECKED_API int strcpy_s(char* dest, size_t destSize, const char* src)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int wcscpy_s(wchar_t* dest, size_t destSize, const wchar_t* src)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));

/*
 * Copies at most `count` characters of `src` and a terminator. count 0 makes dest empty and succeeds. When count
 * is below destSize the source may go on past the count; otherwise it must end within destSize units. With dest
 * equal to src the string is cut to `count` characters in place.
 */
BOUNDS_CHECKED_API int strncpy_s(char* dest, size_t destSize, const char* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int wcsncpy_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));

/* Appends `src` to the string in `dest`; dest equal to src is refused (ERANGE_CLEARED, or EINVAL_CLEARED when
 * dest is unterminated). */
BOUNDS_CHECKED_API int strcat_s(char* dest, size_t destSize, const char* src)
    BOUNDS_CHECKED_UPDATES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int wcscat_s(wchar_t* dest, size_t destSize, const wchar_t* src)
    BOUNDS_CHECKED_UPDATES(1, 2, dest, destSize, sizeof(wchar_t));

/* Appends at most `count` characters of `src`, then a terminator. */
BOUNDS_CHECKED_API int strncat_s(char* dest, size_t destSize, const char* src, size_t count)
    BOUNDS_CHECKED_UPDATES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int wcsncat_s(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count)
    BOUNDS_CHECKED_UPDATES(1, 2, dest, destSize, sizeof(wchar_t));

/*
 * Splits a string into tokens separated by any of the characters in `delimiters`. The first call passes the
 * string in `token`; later calls pass null and continue from `*context`, which the function keeps. Delimiters
 * that end a token are overwritten with terminators. Returns the next token, or null when none is left or when
 * `delimiters` or `context` is null (or `token` and `*context` both are). Three arguments, unlike the four of
 * C11 Annex K's strtok_s(s1, &s1max, s2, ptr): the string is bounded by its terminator, not by a kept length.
 */
BOUNDS_CHECKED_API char* strtok_s(char* token, const char* delimiters, char** context);
BOUNDS_CHECKED_API wchar_t* wcstok_s(wchar_t* token, const wchar_t* delimiters, wchar_t** context);

/*
 * Reads one line of standard input into `dest` (at most destSize - 1 characters, the rest of a longer line stays
 * in the stream) and removes its trailing "\r" and "\n" characters. Returns dest, or null when dest is null,
 * destSize is 0 or above SEC_BYTE_MAX (nothing read), or nothing could be read (dest holds what the C library's
 * fgets left).
 */
BOUNDS_CHECKED_API char* gets_s(char* dest, size_t destSize) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/*
 * Error classification of strcpy_s / strncpy_s alone, for callers that do the ordinary copy themselves: the same
 * capacity, pointer and count checks and the fit of the source, with the same codes and clearing. Neither
 * copies, and neither looks for overlap: a source that fits gives 0 with dest untouched.
 */
BOUNDS_CHECKED_API int strcpy_error(char* dest, size_t destSize, const char* src)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int strncpy_error(char* dest, size_t destSize, const char* src, size_t count)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* ---- end of string functions ---------------------------------------------------------------------------- */

/* ---- Formatted output ----------------------------------------------------------------------------------- */

/*
 * Bounded printf family. The library reads the format itself: flags " #+-0", widths and precisions written or
 * taken from "*", the sizes hh h l ll L q z Z t j w N I I32 I64, and the conversions d i o u x X p c C s S
 * e E f F g G (floating point is rendered by the platform). "%n", "%a" and every other letter are format errors.
 * Integer precisions above 512 count as 512; "%s" of a null pointer prints "(null)" (cut by a precision),
 * "%p" of a null pointer "(nil)". In the narrow functions "%S", "%C", "%ls", "%lc", "%ws" and "%wc" take wide
 * text and convert it to the current locale's multibyte form; in the wide functions "%s", "%S", "%hs", "%ws"
 * take narrow text and "%ls", "%lS" wide text, "%c" and "%lc" a wide character, "%hc" and "%C" a narrow one.
 * Nothing is ever written at or beyond dest[destSize].
 *
 * Each wrapper returns the number of characters written, terminator not counted, or -1. When the destination
 * is usable (non-null, destSize within the limit) it always holds a terminated string afterwards: on a bad
 * argument or a format error an empty one.
 *
 * The narrow functions carry the format attribute, so -Wformat checks their arguments, but against the C
 * library's printf, which is not this one:
 *  - -Wformat accepts, and this library refuses with -1: "%a" and "%A", "%n", "%m", the "'" flag and positional
 *    arguments such as "%1$d".
 *  - This library accepts, and -Wformat warns about: with gcc "w" and "N" (unknown conversion), with clang "w",
 *    "N", "Z", "I", "I32" and "I64". gcc reads "%I64d" and "%Id" as its C library's "I" flag with a width and
 *    expects an int, while this library takes a 64-bit value there: gcc warns when the argument is right and is
 *    silent when it is an int. The standard spellings ("%lld", "%zu", "%ls", "%lc") mean the same here and are
 *    checked correctly by both compilers.
 * The wide functions carry no format attribute: nothing checks their arguments.
 */

/* Writes the whole text or nothing: on a format error or when the text and its terminator do not fit in
 * destSize characters, dest holds "" and the result is -1. destSize is 1 to SEC_BYTE_MAX. */
BOUNDS_CHECKED_API int sprintf_s(char* dest, size_t destSize, const char* format, ...)
    __attribute__((format(printf, 3, 4))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int vsprintf_s(char* dest, size_t destSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* Writes at most count characters (count at most 0x7FFFFFFE). The count is an argument of its own, unlike C11 Annex
 * K's snprintf_s(s, n, format, ...), and a cut text is a failure here where Annex K truncates and succeeds;
 * snprintf_truncated_s below is the function that truncates. When destSize > count and the text is longer than
 * count, dest keeps its first count characters and the result is -1; when the text does not fit in destSize,
 * or on a format error, dest holds "" and the result is -1. */
BOUNDS_CHECKED_API int snprintf_s(char* dest, size_t destSize, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int vsnprintf_s(char* dest, size_t destSize, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 4, 0))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* Cuts instead of failing: a text that does not fit keeps its first destSize - 1 characters and the result is
 * destSize - 1. A format error leaves "" and returns -1. */
BOUNDS_CHECKED_API int snprintf_truncated_s(char* dest, size_t destSize, const char* format, ...)
    __attribute__((format(printf, 3, 4))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);
BOUNDS_CHECKED_API int vsnprintf_truncated_s(char* dest, size_t destSize, const char* format, va_list args)
    __attribute__((format(printf, 3, 0))) BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, 1);

/* As sprintf_s for wide output; destSize counts wide characters, 1 to SEC_WCHAR_MAX. */
BOUNDS_CHECKED_API int swprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, ...)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));
BOUNDS_CHECKED_API int vswprintf_s(wchar_t* dest, size_t destSize, const wchar_t* format, va_list args)
    BOUNDS_CHECKED_WRITES(1, 2, dest, destSize, sizeof(wchar_t));

/* The engines behind the wrappers. string has room for count units (1 to SEC_BYTE_MAX, or SEC_WCHAR_MAX wide
 * characters). Result: n >= 0 units written and terminated; -1 format error (string[0] is the terminator);
 * -2 truncated (the first count - 1 units of the text, then a terminator). A null pointer gives -1 and a count
 * of 0 gives -2, with nothing written. */
BOUNDS_CHECKED_API int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list args)
    BOUNDS_CHECKED_WRITES(1, 2, string, count, 1);
BOUNDS_CHECKED_API int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list args)
    BOUNDS_CHECKED_WRITES(1, 2, string, count, sizeof(wchar_t));

/* ---- end of formatted output ---------------------------------------------------------------------------- */

/* ---- Formatted input ------------------------------------------------------------------------------------ */

/*
 * Bounded scanf family. The format follows scanf with these rules:
 *  - Every "%s", "%c" and "%[...]" (and the wide forms "%ls", "%lc", "%l[", "%S", "%C") takes the destination
 *    pointer followed by its size in destination units, passed as an unsigned int: (unsigned)sizeof buf, not
 *    sizeof buf. C11 Annex K's scanf_s takes an rsize_t (size_t) there; that is wider than unsigned int on 64-bit
 *    targets and is not what these functions read. "%s" and "%[" store at most
 *    size - 1 units and a terminator; "%c" stores exactly its width (default 1) without a terminator. A field
 *    longer than its buffer clears the buffer's first unit and ends the scan; a size of 0 (or above
 *    SEC_BYTE_MAX, or SEC_WCHAR_MAX for a wide destination) ends the scan with nothing written.
 *  - Integers: 8-, 16- and 32-bit conversions keep the low bits of the full value; 64-bit conversions ("ll",
 *    "j", "z", "t", "I64", "%p") saturate. "%p" reads plain hexadecimal digits (no "0x" prefix).
 *  - Floating point: only [sign] digits [. digits] [e [sign] digits]; no "inf", "nan" or hexadecimal text.
 *    "%f", "%e", "%g" and "%hf" store a float; "%lf" and also "%Lf" store a double (pass a double *).
 *  - A letter that is no conversion ("%%" among them) matches itself in the input.
 *  - "%n" stores the number of input units consumed so far.
 *  - Narrow input into a wide destination, and wide input into a narrow destination, is converted under the
 *    current locale; a narrow sequence that cannot be converted stores "?".
 *
 * Each function returns the number of fields assigned, or -1 for a null argument, input that ends before the
 * first conversion, or a format error (a literal that does not match "%%", a null destination pointer, a width
 * beyond 214748369). Fields assigned before a failure keep their values. Nothing is logged, errno is left as
 * it was.
 *
 * The compiler checks nothing here: the destinations and their sizes are variable arguments, which neither the
 * access attribute nor diagnose_if can name, and -Wformat's scanf checking would take each size for the next
 * conversion's argument, so the functions carry no format attribute.
 */

/* Scans the string buffer. An empty buffer (or one longer than SEC_BYTE_MAX) returns -1 and clears the first
 * unit of the first conversion's buffer when that conversion is "%s", "%c" or "%[" ("%s" only when oversized). */
BOUNDS_CHECKED_API int sscanf_s(const char* buffer, const char* format, ...);
BOUNDS_CHECKED_API int vsscanf_s(const char* buffer, const char* format, va_list args);

/* The same over a wide string and a wide format (limit SEC_WCHAR_MAX). */
BOUNDS_CHECKED_API int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
BOUNDS_CHECKED_API int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list args);

/* Scans stream through its own buffer, holding the stream's lock for the call. When the call returns, the stream
 * stands right after the last character used, so the next read (ours or the platform's) continues there; a UTF-8
 * byte-order mark at position 0 is skipped. stream == stdin behaves exactly as scanf_s. */
BOUNDS_CHECKED_API int fscanf_s(FILE* stream, const char* format, ...);
BOUNDS_CHECKED_API int vfscanf_s(FILE* stream, const char* format, va_list args);

/* The same reading wide characters: the stream's raw wchar_t units (a leading FE FF or FF FE is skipped), or,
 * for a stream whose position cannot be read (a pipe), the platform's fgetwc. */
BOUNDS_CHECKED_API int fwscanf_s(FILE* stream, const wchar_t* format, ...);
BOUNDS_CHECKED_API int vfwscanf_s(FILE* stream, const wchar_t* format, va_list args);

/* Scans standard input, one character at a time through the platform's stream functions. */
BOUNDS_CHECKED_API int scanf_s(const char* format, ...);
BOUNDS_CHECKED_API int vscanf_s(const char* format, va_list args);
BOUNDS_CHECKED_API int wscanf_s(const wchar_t* format, ...);
BOUNDS_CHECKED_API int vwscanf_s(const wchar_t* format, va_list args);

/* Clears the first unit of the buffer of format's first conversion when it is "%s", "%c" or a closed "%["
 * (only "%s" when buffer is not empty): args must hold that conversion's pointer and size first. Used by the
 * string scans above when they cannot start; does nothing for any other format. */
BOUNDS_CHECKED_API void SecClearDestBuf(const char* buffer, const char* format, va_list args);
BOUNDS_CHECKED_API void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list args);

/* ---- end of formatted input ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/*
 * BOUNDS_CHECKED_FORTIFY (defined by the caller, before the include; off by default): when the compiler knows the
 * size of the destination's object and the call passes a larger size, the call goes to the library with the
 * object's size instead, so it fails or truncates by its own rules rather than writing past the object. The
 * object's size may be known only at run time (__builtin_dynamic_object_size, where the compiler has it: a
 * buffer from malloc(n) or from an allocator marked alloc_size, a variable-length array); where nothing is
 * known the size passes through unchanged. A size the compiler can prove too large also draws a warning
 * (-Wattribute-warning). It works as _FORTIFY_SOURCE does: only when optimising, where the object sizes are
 * computed; without optimisation the functions are left as declared above.
 *
 * Under it each function named below is also a function-like macro; the destination is evaluated once (the size
 * computation holds an unevaluated copy of it, which gcc's -Wsequence-point counts for a destination such as
 * p++). To call the function itself, put its name in parentheses: (memcpy_s)(...). The cost is the size computation and
 * one comparison per call, nothing when the size is known to fit; no function is added to the library.
 */
#if defined(BOUNDS_CHECKED_FORTIFY) && !defined(BOUNDS_CHECKED_BUILDING_LIBRARY) && defined(__OPTIMIZE__) && \
    BOUNDS_CHECKED_HAS_BUILTIN_(__builtin_object_size)

#if BOUNDS_CHECKED_HAS_BUILTIN_(__builtin_dynamic_object_size)
#define BOUNDS_CHECKED_OBJECT_BYTES_(dest) __builtin_dynamic_object_size(dest, 1)
#else
#define BOUNDS_CHECKED_OBJECT_BYTES_(dest) __builtin_object_size(dest, 1)
#endif

/* Called only where the size is known at compile time to be too large: the call that survives optimisation is
 * the warning. The empty asm keeps it from being dropped as a call without effect. */
#if BOUNDS_CHECKED_HAS_ATTRIBUTE_(warning)
static __attribute__((noinline, unused, warning("the size is larger than the destination object"))) void
BoundsCheckedFortifyTooLarge_(void) {
    __asm__ __volatile__("");
}
#define BOUNDS_CHECKED_FORTIFY_WARN_() BoundsCheckedFortifyTooLarge_()
#else
#define BOUNDS_CHECKED_FORTIFY_WARN_() ((void)0)
#endif

/* The size to pass: the caller's, or the object's in units when that is smaller. (size_t)-1 is "not known". The
 * compile-time test comes first, on its own, so that it cannot lean on the branch below. */
#define BOUNDS_CHECKED_TOO_LARGE_(objectBytes, size, unit) \
    ((objectBytes) != (size_t)-1 && (objectBytes) / (unit) < (size))
static __inline__ __attribute__((always_inline, unused)) size_t BoundsCheckedFortifySize_(size_t objectBytes,
                                                                                          size_t size, size_t unit) {
    if (__builtin_constant_p(BOUNDS_CHECKED_TOO_LARGE_(objectBytes, size, unit)) &&
        BOUNDS_CHECKED_TOO_LARGE_(objectBytes, size, unit)) {
        BOUNDS_CHECKED_FORTIFY_WARN_();
    }
    return BOUNDS_CHECKED_TOO_LARGE_(objectBytes, size, unit) ? objectBytes / unit : size;
}

#define BOUNDS_CHECKED_FORTIFY_SIZE_(dest, size, unit) \
    BoundsCheckedFortifySize_(BOUNDS_CHECKED_OBJECT_BYTES_(dest), (size), (unit))

#define memcpy_s(dest, destSize, ...) memcpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memmove_s(dest, destSize, ...) memmove_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memset_s(dest, destSize, ...) memset_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memcpy_sOptAsm(dest, destSize, ...) \
    memcpy_sOptAsm(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memcpy_sOptTc(dest, destSize, ...) \
    memcpy_sOptTc(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memset_sOptAsm(dest, destSize, ...) \
    memset_sOptAsm(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define memset_sOptTc(dest, destSize, ...) \
    memset_sOptTc(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define wmemcpy_s(dest, destSize, ...) \
    wmemcpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define wmemmove_s(dest, destSize, ...) \
    wmemmove_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)

#define strcpy_s(dest, destSize, ...) strcpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define strncpy_s(dest, destSize, ...) strncpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define strcat_s(dest, destSize, ...) strcat_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define strncat_s(dest, destSize, ...) strncat_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define wcscpy_s(dest, destSize, ...) \
    wcscpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define wcsncpy_s(dest, destSize, ...) \
    wcsncpy_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define wcscat_s(dest, destSize, ...) \
    wcscat_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define wcsncat_s(dest, destSize, ...) \
    wcsncat_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define gets_s(dest, destSize) gets_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1))
#define strcpy_error(dest, destSize, ...) \
    strcpy_error(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define strncpy_error(dest, destSize, ...) \
    strncpy_error(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)

#define sprintf_s(dest, destSize, ...) sprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define vsprintf_s(dest, destSize, ...) vsprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define snprintf_s(dest, destSize, ...) snprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define vsnprintf_s(dest, destSize, ...) vsnprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define snprintf_truncated_s(dest, destSize, ...) \
    snprintf_truncated_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define vsnprintf_truncated_s(dest, destSize, ...) \
    vsnprintf_truncated_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, 1), __VA_ARGS__)
#define swprintf_s(dest, destSize, ...) \
    swprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define vswprintf_s(dest, destSize, ...) \
    vswprintf_s(dest, BOUNDS_CHECKED_FORTIFY_SIZE_(dest, destSize, sizeof(wchar_t)), __VA_ARGS__)
#define SecVsnprintfImpl(string, count, ...) \
    SecVsnprintfImpl(string, BOUNDS_CHECKED_FORTIFY_SIZE_(string, count, 1), __VA_ARGS__)
#define SecVswprintfImpl(string, count, ...) \
    SecVswprintfImpl(string, BOUNDS_CHECKED_FORTIFY_SIZE_(string, count, sizeof(wchar_t)), __VA_ARGS__)

#endif /* BOUNDS_CHECKED_FORTIFY */

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#endif /* BOUNDS_CHECKED_H */
