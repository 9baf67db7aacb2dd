/*
 * What the host stand-in of the platform log keeps: every call of HiLogPrintDictNew with its text formatted, the
 * latest HILOG_MAX_RECORDS of them, for tests to read back. The phone's log library has none of this.
 */
#ifndef HILOG_RECORDS_H
#define HILOG_RECORDS_H

#include <stddef.h>

#include "hilog/hilog.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HILOG_MAX_RECORDS 1024
#define HILOG_RECORD_TAG_SIZE 64
#define HILOG_RECORD_TEXT_SIZE 1024 /* longer texts are kept cut, terminated */

typedef struct {
    int type;
    int level;
    unsigned int domain;
    char tag[HILOG_RECORD_TAG_SIZE];
    unsigned int buildIdWord;
    unsigned int formatOffset;
    const char* format; /* the pointer passed, for comparison only: it points into the caller */
    char text[HILOG_RECORD_TEXT_SIZE];
} HiLogRecord;

/* The number of records kept. */
HILOG_API size_t hilog_record_count(void);
/* Copies the record at `index` (0 is the oldest kept) into `out`. Returns 0, or -1 when there is no such record
 * or `out` is NULL; `out` is then left as it was. */
HILOG_API int hilog_record_get(size_t index, HiLogRecord* out);
/* Forgets every record. */
HILOG_API void hilog_records_clear(void);

#ifdef __cplusplus
}
#endif

#endif /* HILOG_RECORDS_H */
