/*
 * Supplies zeroed heap buffers and keeps a per-thread request counter that can force one chosen
 * request to fail.
 */
#include "common/heap_buffer.h"

#include <new>

namespace otp {
namespace {
thread_local unsigned long t_allocations = 0;
thread_local unsigned long t_failAt = 0;
}  // namespace

HeapBuffer AllocateBuffer(size_t size) {
    ++t_allocations;
    // Equality makes the fault one-shot: with t_failAt 2, call 2 fails and call 3 goes on to
    // allocate.
    if (t_failAt != 0 && t_allocations == t_failAt)
        return nullptr;
    return HeapBuffer(new (std::nothrow) unsigned char[size]());
}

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

}  // namespace otp
