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

// The slot set for exactly (op, type), or nullptr. Caller holds g_faultMutex.
FaultSetting* FindSetting(ProvbankOp op, int type) {
    for (auto& f : g_faults) {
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

PROVBANK_API void provbank_fail_next(ProvbankOp op, int type, int count) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::FaultSetting* f = provbank::FindSetting(op, type);
    if (f == nullptr) {
        if (count <= 0)
            return;
        f = provbank::FreeSlot();
        if (f == nullptr)
            return;
    }
    *f = {op, type, count > 0 ? count : 0};
}

PROVBANK_API void provbank_clear_faults(void) {
    std::lock_guard<std::mutex> lock(provbank::g_faultMutex);
    provbank::g_faults.fill({});
}

}  // extern "C"
