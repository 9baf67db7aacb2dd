/* Link-only: every record operation fails. */
#include "provbank/rmt_provbank.h"

int rmt_provbank_write(int type, int length, const void* data) {
    (void)type, (void)length, (void)data;
    /* Nothing is kept, so a later read cannot return these bytes. */
    return -1;
}

int rmt_provbank_read(int type, int length, void* buffer) {
    (void)type, (void)length, (void)buffer;
    /* The buffer stays as the caller left it, so its bytes mean nothing after this result. */
    return -1;
}

int rmt_provbank_erase(int type) {
    (void)type;
    return -1;
}

int rmt_provbank_write_for_reused(int areaId, int subType, int length, const void* data) {
    (void)areaId, (void)subType, (void)length, (void)data;
    return -1;
}

int rmt_provbank_read_for_reused(int areaId, int subType, int length, void* buffer) {
    (void)areaId, (void)subType, (void)length, (void)buffer;
    /* The buffer is left unfilled here too. */
    return -1;
}
