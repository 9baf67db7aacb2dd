#include "common/heap_buffer.h"

#include <new>

namespace otp {
namespace {

#ifdef OTP_TEST_CONTROLS
thread_local unsigned long t_allocations = 0;
thread_local unsigned long t_failAt = 0;

bool FailThisAllocation() {
    ++t_allocations;
    return t_failAt != 0 && t_allocations == t_failAt;
}
#else
constexpr bool FailThisAllocation() {
    return false;
}
#endif

}  // namespace

HeapBuffer AllocateBuffer(size_t size) {
    if (FailThisAllocation())
        return nullptr;
    return HeapBuffer(new (std::nothrow) unsigned char[size]());
}

#ifdef OTP_TEST_CONTROLS
void FailAllocationAt(unsigned long n) {
    t_allocations = 0;
    t_failAt = n;
}

void ResetAllocationFaults() {
    t_allocations = 0;
    t_failAt = 0;
}

unsigned long AllocationCount() {
    return t_allocations;
}
#endif

}  // namespace otp
