// The library's one log entry. Every message carries the tag "CAMERA_OEM_OTP", domain 0 and log type core; the
// first argument of every format is the name of the function or named step that logs it. Callers' data is only
// ever an argument, never the format.
#ifndef OTP_COMMON_LOG_H
#define OTP_COMMON_LOG_H

#include <string>

namespace otp {

enum class LogLevel : int { kDebug = 3, kInfo = 4, kError = 6 };

constexpr int kLogTypeCore = 3;
constexpr unsigned int kLogDomain = 0;
constexpr const char* kLogTag = "CAMERA_OEM_OTP";

__attribute__((visibility("hidden"), format(printf, 2, 3))) void Log(LogLevel level, const char* format, ...);

// A sink that sees every message in full, whatever the level; installed by tests. Passing nullptr removes it.
using LogCaptureFn = void (*)(LogLevel level, const char* tag, const char* text, void* context);
__attribute__((visibility("hidden"))) void SetLogCapture(LogCaptureFn fn, void* context);

}  // namespace otp

#define OTP_LOGD(...) ::otp::Log(::otp::LogLevel::kDebug, __VA_ARGS__)
#define OTP_LOGI(...) ::otp::Log(::otp::LogLevel::kInfo, __VA_ARGS__)
#define OTP_LOGE(...) ::otp::Log(::otp::LogLevel::kError, __VA_ARGS__)

#endif  // OTP_COMMON_LOG_H
