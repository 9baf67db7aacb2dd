// Host stand-in of the platform log: records each call instead of sending it anywhere.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "hilog_records.h"

namespace {

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Oldest record first; read and changed only while g_lock is held.
std::deque<HiLogRecord> g_records;

// Unlocks in the destructor, so the lock is also released when push_back throws, before the catch
// block runs.
class Guard {
public:
    Guard() { pthread_mutex_lock(&g_lock); }
    ~Guard() { pthread_mutex_unlock(&g_lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Cuts text that is too long to size - 1 characters and stores null as an empty string.
void CopyText(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text == nullptr ? "" : text);
}

}  // namespace

extern "C" int HiLogPrintDictNew(int type, int level, unsigned int domain, const char* tag, unsigned int buildIdWord,
                                 unsigned int formatOffset, const char* format, ...) {
    if (format == nullptr)
        return -1;
    HiLogRecord record;
    memset(&record, 0, sizeof(record));
    record.type = type;
    record.level = level;
    record.domain = domain;
    CopyText(record.tag, sizeof(record.tag), tag);
    record.buildIdWord = buildIdWord;
    record.formatOffset = formatOffset;
    record.format = format;
    va_list args;
    va_start(args, format);
    // Returns the length of the full text even when record.text holds only its beginning, and that
    // full length is what the caller gets back.
    int length = vsnprintf(record.text, sizeof(record.text), format, args);
    va_end(args);
    if (length < 0)
        return -1;
    try {
        Guard guard;
        if (g_records.size() == HILOG_MAX_RECORDS)
            g_records.pop_front();
        g_records.push_back(record);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return length;
}

extern "C" size_t hilog_record_count(void) {
    Guard guard;
    return g_records.size();
}

// Copies the record out under the lock. Index 0 is the oldest one kept, so indexes shift down by
// one whenever a full queue drops its front.
extern "C" int hilog_record_get(size_t index, HiLogRecord* out) {
    Guard guard;
    if (out == nullptr || index >= g_records.size())
        return -1;
    *out = g_records[index];
    return 0;
}

extern "C" void hilog_records_clear(void) {
    Guard guard;
    g_records.clear();
}
