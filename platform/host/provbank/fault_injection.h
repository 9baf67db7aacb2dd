// Fault switches of the stand-in: tests make chosen calls fail without touching the store.
#ifndef PROVBANK_FAULT_INJECTION_H
#define PROVBANK_FAULT_INJECTION_H

#include "provbank.h"

namespace provbank {

// True when a pending setting makes this call of `op` on `type` fail; uses up one count of that setting.
bool ConsumeFault(ProvbankOp op, int type);

}  // namespace provbank

#endif  // PROVBANK_FAULT_INJECTION_H
