/*
 * Builds an event's parameters as JSON text in a growing heap buffer and writes the finished event
 * to a log file as one line. The Add functions pass text through BeginParam, AppendEscaped and
 * Append, which share the buffer and the lost flag held in the event. AppendEvent wraps that text
 * in a prefix and suffix and hands the line to WriteLine. Once an allocation for the buffer fails,
 * lost stays set, later appends do nothing and AppendEvent returns -1.
 */
#include "event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/device_path.h"

// The parameters are kept as the JSON text of the "params" array, built as they are set, so sending is one
// formatting step and one write.
struct BeaconixEvent {
    uint32_t id;
    // Owned by the event; null until the first append and not terminated, so length alone marks
    // its end.
    char* params;
    size_t length;
    size_t capacity;
    bool lost;  // a parameter could not be kept; such an event is not written
};

namespace beaconix {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool Reserve(BeaconixEvent* event, size_t extra) {
    // Compared by subtraction because length + extra could wrap around and pass as a small size.
    if (extra > SIZE_MAX - event->length)
        return false;
    size_t needed = event->length + extra;
    if (needed <= event->capacity)
        return true;
    // Doubling from 256 keeps reallocations rare: with length 250 and extra 10, needed is 260 and
    // capacity goes from 256 to 512.
    size_t capacity = event->capacity < 256 ? 256 : event->capacity;
    while (capacity < needed) {
        if (capacity > SIZE_MAX / 2) {
            capacity = needed;
            break;
        }
        capacity *= 2;
    }
    // Kept in a separate pointer: when realloc fails the old block is still valid, and params must
    // go on holding it for DestroyEvent to free.
    char* grown = static_cast<char*>(realloc(event->params, capacity));
    if (grown == nullptr)
        return false;
    event->params = grown;
    event->capacity = capacity;
    return true;
}

void Append(BeaconixEvent* event, const char* text, size_t len) {
    if (event->lost)
        return;
    if (!Reserve(event, len)) {
        // The buffer may now end in the middle of a parameter, so this flag is never reset.
        event->lost = true;
        return;
    }
    memcpy(event->params + event->length, text, len);
    event->length += len;
}

void AppendText(BeaconixEvent* event, const char* text) {
    Append(event, text, strlen(text));
}

// Length of the well-formed UTF-8 sequence at `s` (1 to 4), or 0 when the bytes there are not one.
size_t Utf8SequenceLength(const unsigned char* s) {
    unsigned char c = s[0];
    size_t len;
    uint32_t cp;
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only values past
    // 10FFFF, so both fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0u) != 0x80u)
            return 0;  // also stops at the terminator
        // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    // Smallest code point that needs each length, indexed by len. E0 9F BF decodes to 0x7FF, below
    // 0x800, and is rejected as overlong.
    static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendEscaped(BeaconixEvent* event, const char* text) {
    Append(event, "\"", 1);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != '\0') {
        unsigned char c = *s;
        if (c == '"' || c == '\\') {
            char pair[2] = {'\\', static_cast<char>(c)};
            Append(event, pair, 2);
            ++s;
        } else if (c >= 0x20 && c < 0x7F) {
            Append(event, reinterpret_cast<const char*>(s), 1);
            ++s;
        } else if (size_t len = c >= 0x80 ? Utf8SequenceLength(s) : 0; len != 0) {
            Append(event, reinterpret_cast<const char*>(s), len);
            s += len;
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
            Append(event, escape, 6);
            ++s;
        }
    }
    Append(event, "\"", 1);
}

// Leaves the JSON object open after "value": so the caller must append the value and the closing
// brace. A nonzero length means an earlier parameter exists and a comma is due.
void BeginParam(BeaconixEvent* event, const char* key, const char* kind) {
    if (event->length != 0)
        Append(event, ",", 1);
    AppendText(event, "{\"key\":");
    AppendEscaped(event, key);
    AppendText(event, ",\"kind\":\"");
    AppendText(event, kind);
    AppendText(event, "\",\"value\":");
}

// Creates the folders of `path` up to its last '/'; existing ones are fine.
void MakeParentFolders(const char* path) {
    char folder[otp::kMaxDevicePath];
    size_t len = strlen(path);
    if (len >= sizeof(folder))
        return;
    memcpy(folder, path, len + 1);
    // Starts at 1 so that a leading '/' is not cut to an empty name. For "/a/b/c" it creates "/a"
    // and "/a/b"; the last part stays for open.
    for (size_t i = 1; i < len; ++i) {
        if (folder[i] != '/')
            continue;
        folder[i] = '\0';
        if (mkdir(folder, kFolderMode) != 0 && errno != EEXIST)
            return;
        folder[i] = '/';
    }
}

int WriteLine(const char* line, size_t len) {
    char path[otp::kMaxDevicePath];
    if (otp::ResolveDevicePath(kEventLogPath, path, sizeof(path)) != 0)
        return -1;
    MakeParentFolders(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return -1;
    // One write: a line is never split around another sender's. A short write is not continued, since the rest
    // could land after someone else's line.
    ssize_t written;
    do {
        written = write(fd, line, len);
    } while (written < 0 && errno == EINTR);
    close(fd);
    return written >= 0 && static_cast<size_t>(written) == len ? 0 : -1;
}

}  // namespace

// Zeroed memory is already a valid empty event: null buffer, zero length and capacity, lost false.
BeaconixEvent* CreateEvent(uint32_t id) {
    auto* event = static_cast<BeaconixEvent*>(calloc(1, sizeof(BeaconixEvent)));
    if (event != nullptr)
        event->id = id;
    return event;
}

void DestroyEvent(BeaconixEvent* event) {
    if (event == nullptr)
        return;
    free(event->params);
    free(event);
}

void AddStringParam(BeaconixEvent* event, const char* key, const char* value) {
    if (event == nullptr || key == nullptr || value == nullptr)
        return;
    BeginParam(event, key, "string");
    AppendEscaped(event, value);
    Append(event, "}", 1);
}

void AddIntegerParam(BeaconixEvent* event, const char* key, int64_t value) {
    if (event == nullptr || key == nullptr)
        return;
    BeginParam(event, key, "integer");
    // The longest value, -9223372036854775808, takes 20 characters plus the terminator.
    char number[24];
    int n = snprintf(number, sizeof(number), "%" PRId64, value);
    if (n > 0)
        Append(event, number, static_cast<size_t>(n));
    Append(event, "}", 1);
}

int AppendEvent(const BeaconixEvent* event) {
    if (event == nullptr || event->lost)
        return -1;
    static const char kPrefix[] = "{\"id\":%" PRIu32 ",\"params\":[";
    static const char kSuffix[] = "]}\n";
    char prefix[48];
    int prefixLen = snprintf(prefix, sizeof(prefix), kPrefix, event->id);
    if (prefixLen < 0 || static_cast<size_t>(prefixLen) >= sizeof(prefix))
        return -1;
    size_t suffixLen = sizeof(kSuffix) - 1;
    size_t fixed = static_cast<size_t>(prefixLen) + suffixLen;
    if (event->length > SIZE_MAX - fixed)
        return -1;
    size_t total = fixed + event->length;
    char* line = static_cast<char*>(malloc(total));
    if (line == nullptr)
        return -1;
    memcpy(line, prefix, static_cast<size_t>(prefixLen));
    // Without parameters params may still be null, so the copy is skipped and the array comes out
    // as [].
    if (event->length != 0)
        memcpy(line + prefixLen, event->params, event->length);
    memcpy(line + prefixLen + event->length, kSuffix, suffixLen);
    int result = WriteLine(line, total);
    free(line);
    return result;
}

}  // namespace beaconix
