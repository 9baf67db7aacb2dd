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
unsigned long g_hookCall = 0;  // the counted call the hook runs before; 0: none
ProvbankHook g_hook = nullptr;
void* g_hookContext = nullptr;
thread_local bool t_inHook = false;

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
    if (t_inHook)
        return false;
    ProvbankHook hook = nullptr;
    void* context = nullptr;
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        if (++g_calls == g_hookCall) {
            hook = g_hook;
            context = g_hookContext;
            g_hookCall = 0;
        }
        FaultSetting* f = nullptr;
        if (g_calls == g_failCall) {
            fail = true;
        } else if ((f = FindSetting(op, type)) != nullptr || (f = FindSetting(op, PROVBANK_ANY_TYPE)) != nullptr) {
            f->remaining--;
            fail = true;
        }
    }
    // Outside the lock: the hook may call the store itself.
    if (hook != nullptr) {
        t_inHook = true;
        hook(context);
        t_inHook = false;
    }
    return fail;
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
    provbank::g_hookCall = 0;
}

void provbank_fail_call(unsigned long n) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::g_calls = 0;
    provbank::g_failCall = n;
}

void provbank_before_call(unsigned long n, ProvbankHook hook, void* context) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::g_calls = 0;
    provbank::g_hookCall = hook != nullptr ? n : 0;
    provbank::g_hook = hook;
    provbank::g_hookContext = context;
}

unsigned long provbank_call_count(void) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    return provbank::g_calls;
}

}  // extern "C"
