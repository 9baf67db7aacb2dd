/*
 * The platform log's dictionary entry point, as the camera library calls it and as the phone's libhilog.so
 * provides it. The host stand-in of the same name records each call (platform/host/hilog/hilog_records.h).
 *
 * Each message names its format twice: by the text itself and by where that text lies in the calling library,
 * so the log service can keep the arguments and resolve the text later from the library's own copy. The two
 * values that say where:
 *
 *   formatOffset  the byte offset of `format` from the start of the caller's ELF section "otp_log_formats", the
 *                 read-only section that holds every log format of the library and nothing else;
 *   buildIdWord   the first four bytes of the caller's GNU build ID (the descriptor of its NT_GNU_BUILD_ID note,
 *                 section ".note.gnu.build-id"), most significant first: the first eight hex digits that
 *                 `readelf -n` shows. 0 when the library carries no build ID.
 */
#ifndef HILOG_H
#define HILOG_H

#ifdef __cplusplus
extern "C" {
#endif

#define HILOG_API __attribute__((visibility("default")))

/* Writes one message. Returns a negative value when it was not written (the stand-in returns the length of the
 * formatted text otherwise); the library does not look at the result.
 *   type          log type; 3 is core, the type of native platform services
 *   level         the message's level; the library uses 3 DEBUG, 4 INFO and 6 ERROR
 *   domain        the service domain; the library's is 0
 *   tag           the module tag, a NUL-terminated text ("CAMERA_OEM_OTP")
 *   buildIdWord   the word of the caller's build ID described above
 *   formatOffset  the offset of `format` in the caller's log-format section, described above
 *   format        printf format of the message, inside that section
 *   ...           the format's arguments */
HILOG_API int HiLogPrintDictNew(int type, int level, unsigned int domain, const char* tag, unsigned int buildIdWord,
                                unsigned int formatOffset, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

#ifdef __cplusplus
}
#endif

#endif /* HILOG_H */
