// Host log sink. Lines are "LEVEL TAG: text": to stderr at or above OTP_LOG_LEVEL (debug, info, error; unset
// writes nothing), and every message to the file named by OTP_LOG_FILE. The device build logs through the
// platform log instead (common/log.h, log_hilog.cpp).
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"

namespace otp {
namespace {

constexpr size_t kMaxLine = 1024;

pthread_mutex_t g_captureLock = PTHREAD_MUTEX_INITIALIZER;
LogCaptureFn g_capture = nullptr;
void* g_captureContext = nullptr;

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::kDebug:
            return "DEBUG";
        case LogLevel::kInfo:
            return "INFO";
        case LogLevel::kError:
            return "ERROR";
    }
    return "?";
}

// The lowest level written to stderr, or 0 when nothing is.
int StderrThreshold() {
    const char* value = getenv("OTP_LOG_LEVEL");
    if (value == nullptr || value[0] == '\0')
        return 0;
    if (strcasecmp(value, "debug") == 0)
        return static_cast<int>(LogLevel::kDebug);
    if (strcasecmp(value, "info") == 0)
        return static_cast<int>(LogLevel::kInfo);
    if (strcasecmp(value, "error") == 0)
        return static_cast<int>(LogLevel::kError);
    return 0;
}

// One write(2) per line, so lines from several threads or processes never interleave.
void WriteLine(int fd, const char* line, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, line, len);
        if (n <= 0)
            return;
        line += n;
        len -= static_cast<size_t>(n);
    }
}

bool LogFileWanted() {
    const char* path = getenv("OTP_LOG_FILE");
    return path != nullptr && path[0] != '\0';
}

void AppendToLogFile(const char* line, size_t len) {
    const char* path = getenv("OTP_LOG_FILE");
    if (path == nullptr || path[0] == '\0')
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    WriteLine(fd, line, len);
    close(fd);
}

}  // namespace

void SetLogCapture(LogCaptureFn fn, void* context) {
    pthread_mutex_lock(&g_captureLock);
    g_capture = fn;
    g_captureContext = context;
    pthread_mutex_unlock(&g_captureLock);
}

void Log(LogLevel level, const char* format, ...) {
    int threshold = StderrThreshold();
    bool toStderr = threshold != 0 && static_cast<int>(level) >= threshold;
    pthread_mutex_lock(&g_captureLock);
    bool captured = g_capture != nullptr;
    pthread_mutex_unlock(&g_captureLock);
    if (!toStderr && !captured && !LogFileWanted())
        return;  // nobody listens: skip the formatting

    char text[kMaxLine];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0)
        return;

    pthread_mutex_lock(&g_captureLock);
    if (g_capture != nullptr)
        g_capture(level, kLogTag, text, g_captureContext);
    pthread_mutex_unlock(&g_captureLock);

    char line[kMaxLine + 32];
    size_t textLen = strlen(text);
    if (textLen > 0 && text[textLen - 1] == '\n')
        textLen--;  // the line end is ours
    int len = snprintf(line, sizeof(line), "%s %s: %.*s\n", LevelName(level), kLogTag, static_cast<int>(textLen), text);
    if (len < 0)
        return;
    size_t lineLen = static_cast<size_t>(len) < sizeof(line) ? static_cast<size_t>(len) : sizeof(line) - 1;

    if (toStderr)
        WriteLine(STDERR_FILENO, line, lineLen);
    AppendToLogFile(line, lineLen);
}

}  // namespace otp
