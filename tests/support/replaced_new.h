// The global operator new and delete of a test program that makes chosen allocations fail. Included by one file of
// the program, which defines TestAllocate: memory of at least `size` bytes from malloc, or std::bad_alloc.
// Exported (the build hides symbols by default), so that the standard library's own code allocates here too and
// every block is freed by the matching function.
#ifndef OTP_TESTS_SUPPORT_REPLACED_NEW_H
#define OTP_TESTS_SUPPORT_REPLACED_NEW_H

#include <cstddef>
#include <cstdlib>
#include <new>

void* TestAllocate(std::size_t size);

__attribute__((visibility("default"))) void* operator new(std::size_t size) {
    return TestAllocate(size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size) {
    return TestAllocate(size);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

#endif  // OTP_TESTS_SUPPORT_REPLACED_NEW_H
