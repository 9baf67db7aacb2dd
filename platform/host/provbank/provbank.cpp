// Placeholder: every call fails until the store is written.
#include "provbank.h"

extern "C" {
int rmt_provbank_write(int, int, const void*) { return -1; }
int rmt_provbank_read(int, int, void*) { return -1; }
int rmt_provbank_erase(int) { return -1; }
int rmt_provbank_write_for_reused(int, int, int, const void*) { return -1; }
int rmt_provbank_read_for_reused(int, int, int, void*) { return -1; }
void provbank_fail_next(ProvbankOp, int, int) {}
void provbank_clear_faults(void) {}
}
