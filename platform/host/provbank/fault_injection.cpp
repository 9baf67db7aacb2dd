/*
 * Decides whether a provbank call that has reached the fault check is made to fail. The setters
 * and ConsumeFault share one slot table and one call counter under a single mutex, so finding a
 * setting and using up its count happen as one step. The counter is tested first, then the table.
 */
#include "fault_injection.h"

#include <array>
#include <mutex>

namespace provbank {
namespace {

struct FaultSetting {
    ProvbankOp op;
    int type;
    int remaining;  // 0: the slot is free
};

constexpr size_t kMaxSettings = 64;

std::mutex g_faultMutex;
std::array<FaultSetting, kMaxSettings> g_faults{};
unsigned long g_calls = 0;     // calls counted since the last restart
unsigned long g_failCall = 0;  // the counted call that fails; 0: none

// The slot set for exactly (op, type), or nullptr. Caller holds g_faultMutex.
FaultSetting* FindSetting(ProvbankOp op, int type) {
    for (auto& f : g_faults) {
        // A used-up slot keeps its old op and type, so the remaining test stops it from matching
        // again.
        if (f.remaining > 0 && f.op == op && f.type == type)
            return &f;
    }
    return nullptr;
}

FaultSetting* FreeSlot() {
    for (auto& f : g_faults) {
        if (f.remaining <= 0)
            return &f;
    }
    return nullptr;
}

}  // namespace

bool ConsumeFault(ProvbankOp op, int type) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    // After provbank_fail_call(2), the first call makes g_calls 1 and goes on to the table; the
    // second makes it 2 and fails here.
    if (++g_calls == g_failCall)
        return true;
    FaultSetting* f = FindSetting(op, type);
    if (f == nullptr)
        f = FindSetting(op, PROVBANK_ANY_TYPE);
    if (f == nullptr)
        return false;
    f->remaining--;
    return true;
}

}  // namespace provbank

extern "C" {

void provbank_fail_next(ProvbankOp op, int type, int count) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::FaultSetting* f = provbank::FindSetting(op, type);
    if (f == nullptr) {
        // With no setting to replace, a count of 0 must not occupy a slot.
        if (count <= 0)
            return;
        f = provbank::FreeSlot();
        if (f == nullptr)
            return;
    }
    *f = {op, type, count > 0 ? count : 0};
}

void provbank_clear_faults(void) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::g_faults.fill({});
    provbank::g_failCall = 0;
}

void provbank_fail_call(unsigned long n) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::g_calls = 0;
    provbank::g_failCall = n;
}

unsigned long provbank_call_count(void) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    return provbank::g_calls;
}

}  // extern "C"
