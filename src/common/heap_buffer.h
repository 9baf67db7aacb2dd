// Heap work buffers for one call. Every large buffer of the camera code comes from AllocateBuffer, so it is freed
// on every path by its owner and so tests can make a chosen allocation fail.
#ifndef OTP_COMMON_HEAP_BUFFER_H
#define OTP_COMMON_HEAP_BUFFER_H

#include <cstddef>
#include <memory>

namespace otp {

using HeapBuffer = std::unique_ptr<unsigned char[]>;

// A zero-filled buffer of `size` bytes, or nullptr when memory is short (callers return -1 without a message).
HeapBuffer AllocateBuffer(size_t size);

#ifdef OTP_TEST_CONTROLS
// Test control, per thread: make the n-th AllocateBuffer call from now on fail (1 = the next one; 0 = none),
// and count the calls made since the last ResetAllocationFaults. Host builds only: the device library has none.
void FailAllocationAt(unsigned long n);
void ResetAllocationFaults();
unsigned long AllocationCount();
#endif

}  // namespace otp

#endif  // OTP_COMMON_HEAP_BUFFER_H
