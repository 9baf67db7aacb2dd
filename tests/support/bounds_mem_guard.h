// Objects that end (or start) right at memory the process may not touch, for showing that a function reads and
// writes only inside the bounds its arguments give. Without AddressSanitizer the forbidden side is a PROT_NONE
// page, so a stray access faults; under AddressSanitizer the object is an exact-size heap block whose redzones
// report a stray access at any alignment.
#ifndef OTP_TESTS_BOUNDS_MEM_GUARD_H
#define OTP_TESTS_BOUNDS_MEM_GUARD_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define OTP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OTP_TEST_ASAN 1
#endif
#endif

namespace otp_test {

// `size` accessible bytes between two inaccessible pages, placed so that the object's last byte is the last
// byte before the upper page (AtEnd) or its first byte is the first after the lower page (AtStart).
class PageGuardedBytes {
public:
    enum class Side { kAtEnd, kAtStart };

    PageGuardedBytes(size_t size, Side side) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        size_t pages = (size + page_ - 1) / page_ + 2;
        length_ = pages * page_;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        base_ = static_cast<unsigned char*>(map);
        unsigned char* upper = base_ + length_ - page_;
        if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(upper, page_, PROT_NONE) != 0) {
            munmap(base_, length_);
            throw std::runtime_error("mprotect failed");
        }
        data_ = side == Side::kAtEnd ? upper - size : base_ + page_;
    }
    ~PageGuardedBytes() { munmap(base_, length_); }
    PageGuardedBytes(const PageGuardedBytes&) = delete;
    PageGuardedBytes& operator=(const PageGuardedBytes&) = delete;

    unsigned char* Data() const { return data_; }

private:
    size_t page_;
    size_t length_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
};

#ifdef OTP_TEST_ASAN
// `size` accessible bytes at an address `misalign` bytes past an 8-byte boundary, ending exactly where the heap
// block's redzone starts, so AddressSanitizer reports any access past the end at every alignment. (The shadow
// cannot poison the head of an 8-byte granule; accesses before the start are what the page-start placement
// shows.)
class RedzoneGuardedBytes {
public:
    RedzoneGuardedBytes(size_t size, size_t misalign)
        : block_(static_cast<unsigned char*>(std::malloc(size + misalign))) {
        if (block_ == nullptr) {
            throw std::runtime_error("malloc failed");
        }
        data_ = block_ + misalign;
    }
    ~RedzoneGuardedBytes() { std::free(block_); }
    RedzoneGuardedBytes(const RedzoneGuardedBytes&) = delete;
    RedzoneGuardedBytes& operator=(const RedzoneGuardedBytes&) = delete;

    unsigned char* Data() const { return data_; }

private:
    unsigned char* block_;
    unsigned char* data_ = nullptr;
};
#endif

// Runs `check(dest, src)` for objects of `destBytes` and `srcBytes` bytes in every guarded placement this build
// offers: both at a page end, both at a page start, and (AddressSanitizer) every alignment pair from 0 to 7 in
// steps of `alignStep` (the unit size, for objects of wide characters).
template <typename Check>
void ForEachGuardedPair(size_t destBytes, size_t srcBytes, Check check, size_t alignStep = 1) {
    using Side = PageGuardedBytes::Side;
    for (Side side : {Side::kAtEnd, Side::kAtStart}) {
        PageGuardedBytes dest(destBytes, side);
        PageGuardedBytes src(srcBytes, side);
        check(dest.Data(), src.Data());
    }
#ifdef OTP_TEST_ASAN
    for (size_t destMisalign = 0; destMisalign < 8; destMisalign += alignStep) {
        for (size_t srcMisalign = 0; srcMisalign < 8; srcMisalign += alignStep) {
            RedzoneGuardedBytes dest(destBytes, destMisalign);
            RedzoneGuardedBytes src(srcBytes, srcMisalign);
            check(dest.Data(), src.Data());
        }
    }
#else
    (void)alignStep;
#endif
}

}  // namespace otp_test

#endif  // OTP_TESTS_BOUNDS_MEM_GUARD_H
