// The library's one log entry. Every message carries the tag "CAMERA_OEM_OTP", domain 0 and log type core; the
// first argument of every format is the name of the function or named step that logs it. Callers' data is only
// ever an argument, never the format.
//
// Each format is kept in the library's own read-only section "otp_log_formats", so the platform log can name a
// message by its offset there. The host build hands messages to the host sink (log_host.cpp); the device build
// (OTP_LOG_HILOG) hands the caller's arguments straight to the platform log's HiLogPrintDictNew, which only the
// call site can do for a variadic function.
#ifndef OTP_COMMON_LOG_H
#define OTP_COMMON_LOG_H

namespace otp {

enum class LogLevel : int { kDebug = 3, kInfo = 4, kError = 6 };

constexpr int kLogTypeCore = 3;
constexpr unsigned int kLogDomain = 0;
constexpr const char* kLogTag = "CAMERA_OEM_OTP";

#ifdef OTP_LOG_HILOG

// The offset of `format`, one of the library's log formats, from the start of its log-format section.
__attribute__((visibility("hidden"))) unsigned int LogFormatOffset(const char* format);
// The first four bytes of the library's GNU build ID, most significant first; 0 when it has none.
__attribute__((visibility("hidden"))) unsigned int LogBuildIdWord();

#else

__attribute__((visibility("hidden"), format(printf, 2, 3))) void Log(LogLevel level, const char* format, ...);

// A sink that sees every message in full, whatever the level; installed by tests. Passing nullptr removes it.
using LogCaptureFn = void (*)(LogLevel level, const char* tag, const char* text, void* context);
__attribute__((visibility("hidden"))) void SetLogCapture(LogCaptureFn fn, void* context);

#endif

}  // namespace otp

#ifdef OTP_LOG_HILOG
#include "hilog/hilog.h"
#define OTP_LOG_EMIT(level, format, ...)                                                               \
    HiLogPrintDictNew(::otp::kLogTypeCore, static_cast<int>(level), ::otp::kLogDomain, ::otp::kLogTag, \
                      ::otp::LogBuildIdWord(), ::otp::LogFormatOffset(format), format, ##__VA_ARGS__)
#else
#define OTP_LOG_EMIT(level, format, ...) ::otp::Log(level, format, ##__VA_ARGS__)
#endif

// The compiler still checks the arguments against the format: it sees through a constant array to its text.
// Not for inline functions or templates: gcc refuses their formats in the section beside the others.
#define OTP_LOG_AT(level, format, ...)                                                         \
    do {                                                                                       \
        static const char otpLogFormat[] __attribute__((section("otp_log_formats"))) = format; \
        OTP_LOG_EMIT(level, otpLogFormat, ##__VA_ARGS__);                                      \
    } while (0)

#define OTP_LOGD(format, ...) OTP_LOG_AT(::otp::LogLevel::kDebug, format, ##__VA_ARGS__)
#define OTP_LOGI(format, ...) OTP_LOG_AT(::otp::LogLevel::kInfo, format, ##__VA_ARGS__)
#define OTP_LOGE(format, ...) OTP_LOG_AT(::otp::LogLevel::kError, format, ##__VA_ARGS__)

#endif  // OTP_COMMON_LOG_H
