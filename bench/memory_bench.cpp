// Memory and string copies beside what a caller would otherwise use: memcpy_s / memmove_s / memset_s against the
// C library's memcpy / memmove / memset, the fast-path entries against the plain ones, strcpy_s against strlen +
// memcpy. bench/NOTES.md says how to run them and what they showed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>

#include "bounds_checked.h"

namespace {

constexpr size_t kLargest = 65536;
constexpr size_t kStringCapacity = 128;

alignas(64) unsigned char g_src[kLargest + 64];
alignas(64) unsigned char g_dest[kLargest + 64];
constexpr size_t kStringCases = 4;
alignas(64) char g_text[kStringCases][kStringCapacity + 64];
alignas(64) char g_textDest[kStringCases][kStringCapacity + 64];

// Registers <name>/ours and <name>/baseline; each iteration runs the callable once and forces its stores out.
// The callables are kept by type so that neither side pays for an indirect call the other does not.
template <typename Body>
void RegisterOne(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) {
        for (auto _ : state) {
            int result = body();
            benchmark::DoNotOptimize(result);
            benchmark::ClobberMemory();
        }
    });
}

template <typename Ours, typename Baseline>
void RegisterPair(const std::string& name, Ours ours, Baseline baseline) {
    RegisterOne(name + "/ours", ours);
    RegisterOne(name + "/baseline", baseline);
}

// The pointers pass through DoNotOptimize so the compiler can neither see the sizes nor drop the copies.
template <typename T>
T* Opaque(T* p) {
    benchmark::DoNotOptimize(p);
    return p;
}

// memcpy_s, memmove_s and memset_s of `n` bytes beside memcpy, memmove and memset.
void RegisterSize(const std::string& prefix, size_t n) {
    std::string size = std::to_string(n);
    RegisterPair(
        prefix + "memcpy_s/" + size, [n] { return memcpy_s(Opaque(g_dest), n, Opaque(g_src), n); },
        [n] {
            memcpy(Opaque(g_dest), Opaque(g_src), n);
            return 0;
        });
    RegisterPair(
        prefix + "memset_s/" + size, [n] { return memset_s(Opaque(g_dest), n, 0, n); },
        [n] {
            memset(Opaque(g_dest), 0, n);
            return 0;
        });
}

void RegisterAgainstTheCLibrary() {
    for (size_t n : {8, 16, 32, 64, 128, 256, 4096, 65536}) {
        RegisterSize("", n);
        std::string size = std::to_string(n);
        RegisterPair(
            "memmove_s/" + size, [n] { return memmove_s(Opaque(g_dest), n, Opaque(g_src), n); },
            [n] {
                memmove(Opaque(g_dest), Opaque(g_src), n);
                return 0;
            });
    }
}

// Every size from 1 to 512, across the largest inline size and on into the C library's, as sizes/<function>/<n>:
// 2048 benchmarks, so bench/NOTES.md runs them with a short time per repetition.
constexpr size_t kSweepLargest = 512;

void RegisterSweep() {
    for (size_t n = 1; n <= kSweepLargest; ++n) {
        RegisterSize("sizes/", n);
    }
}

void RegisterFastPaths() {
    for (size_t misalign : {0, 1}) {
        const char* placement = misalign == 0 ? "aligned" : "unaligned";
        for (size_t n = 1; n <= 64; ++n) {
            std::string suffix = std::string("/") + placement + "/" + std::to_string(n);
            RegisterPair(
                "memcpy_sOptAsm" + suffix,
                [n, misalign] { return memcpy_sOptAsm(Opaque(g_dest) + misalign, n, Opaque(g_src) + misalign, n); },
                [n, misalign] { return memcpy_s(Opaque(g_dest) + misalign, n, Opaque(g_src) + misalign, n); });
            RegisterPair(
                "memset_sOptAsm" + suffix, [n, misalign] { return memset_sOptAsm(Opaque(g_dest) + misalign, n, 0, n); },
                [n, misalign] { return memset_s(Opaque(g_dest) + misalign, n, 0, n); });
        }
    }
}

void RegisterStringCopies() {
    size_t slot = 0;
    for (size_t length : {12, 100}) {
        for (size_t misalign : {0, 1}) {
            std::string name = "strcpy_s/" + std::to_string(length) + (misalign == 0 ? "" : "/unaligned");
            char* src = g_text[slot] + misalign;
            char* dest = g_textDest[slot] + misalign;
            ++slot;
            memset(src, 'x', length);
            src[length] = '\0';
            RegisterPair(
                name, [src, dest] { return strcpy_s(Opaque(dest), kStringCapacity, Opaque(src)); },
                [src, dest] {
                    const char* from = Opaque(src);
                    memcpy(Opaque(dest), from, strlen(from) + 1);
                    return 0;
                });
        }
    }
}

const bool kRegistered = [] {
    RegisterAgainstTheCLibrary();
    RegisterSweep();
    RegisterFastPaths();
    RegisterStringCopies();
    return true;
}();

}  // namespace
