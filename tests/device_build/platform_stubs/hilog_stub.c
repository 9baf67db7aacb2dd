/* Link-only: no message is written. */
#include "hilog/hilog.h"

int HiLogPrintDictNew(int type, int level, unsigned int domain, const char* tag, unsigned int buildIdWord,
                      unsigned int formatOffset, const char* format, ...) {
    (void)type, (void)level, (void)domain, (void)tag, (void)buildIdWord, (void)formatOffset, (void)format;
    /* The variadic arguments are never fetched, so no va_list is needed; a caller sees -1 whatever
       it passes. */
    return -1;
}
