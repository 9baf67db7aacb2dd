// Bounded scanning beside the platform's scanf family: the same input and format (with a buffer size for ours,
// a width for the platform), in the same binary and run. How to measure, and the figures: format_input_notes.md.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bounds_checked.h"

namespace {

// Times bounded scans against the platform's own on four in-memory strings and one file of
// integers, pairing the two sides by case name. The string cases parse a literal once per
// iteration and hand both the return value and the parsed result to DoNotOptimize, so the scan
// can't be dropped as unused. The file cases share ReadIntegers, which takes the scanning call as
// a parameter and gets its stream from IntegerFile.
void BM_IntSpaces_Ours(benchmark::State& state) {
    for (auto _ : state) {
        int value = 0;
        benchmark::DoNotOptimize(sscanf_s("  42", "%d", &value));
        benchmark::DoNotOptimize(value);
    }
}
void BM_IntSpaces_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        int value = 0;
        benchmark::DoNotOptimize(sscanf("  42", "%d", &value));
        benchmark::DoNotOptimize(value);
    }
}

void BM_IntString_Ours(benchmark::State& state) {
    for (auto _ : state) {
        int value = 0;
        char word[16];
        // The bounded "%s" reads its size as an unsigned int from the variable arguments, straight
        // after the pointer. sizeof yields a size_t, which gets no conversion there, hence the
        // cast.
        benchmark::DoNotOptimize(sscanf_s("12 hello", "%d %s", &value, word, static_cast<unsigned>(sizeof(word))));
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(word);
    }
}
void BM_IntString_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        int value = 0;
        char word[16];
        // Width 15 leaves one of the 16 units for the terminator, the same limit the size argument
        // sets on the bounded side.
        benchmark::DoNotOptimize(sscanf("12 hello", "%d %15s", &value, word));
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(word);
    }
}

void BM_Hex_Ours(benchmark::State& state) {
    for (auto _ : state) {
        unsigned value = 0;
        // "%x" accepts the "0x" prefix, so this stores 26.
        benchmark::DoNotOptimize(sscanf_s("0x1A", "%x", &value));
        benchmark::DoNotOptimize(value);
    }
}
void BM_Hex_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        unsigned value = 0;
        benchmark::DoNotOptimize(sscanf("0x1A", "%x", &value));
        benchmark::DoNotOptimize(value);
    }
}

void BM_Double_Ours(benchmark::State& state) {
    for (auto _ : state) {
        double value = 0;
        benchmark::DoNotOptimize(sscanf_s("1.5e3", "%lf", &value));
        benchmark::DoNotOptimize(value);
    }
}
void BM_Double_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        double value = 0;
        benchmark::DoNotOptimize(sscanf("1.5e3", "%lf", &value));
        benchmark::DoNotOptimize(value);
    }
}

// The registered names below spell out 10000, so change them together with this value.
constexpr int FILE_INTEGERS = 10000;

// A temporary file of FILE_INTEGERS integers separated by single spaces, removed when the process ends.
FILE* IntegerFile() {
    // Filled on the first call and kept, so later calls skip creation and reopen the same file.
    static std::string path;
    if (path.empty()) {
        // A writable array because mkstemp replaces the X's in place; the resulting name is then
        // reopened through stdio.
        char name[] = "/tmp/format_input_bench_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            return nullptr;
        close(fd);
        path = name;
        FILE* out = fopen(name, "w");
        if (out == nullptr)
            return nullptr;
        // The product peaks at 9999 * 7919 = 79182081, within int. Values vary in length: i = 126
        // gives 997794, while i = 127 gives 1005713 - 1000003 = 5710.
        for (int i = 0; i < FILE_INTEGERS; ++i)
            fprintf(out, "%d ", i * 7919 % 1000003);
        fclose(out);
        // The lambda needs no capture because path is static. path was constructed before this
        // registration, so the handler runs before its destructor.
        atexit([] { unlink(path.c_str()); });
    }
    return fopen(path.c_str(), "re");
}

// Taking the callable by its own type lets both sides run the same loop without a function pointer
// between them. The caller's lambda must return the number of fields assigned.
template <typename ReadOne>
void ReadIntegers(benchmark::State& state, ReadOne readOne) {
    FILE* file = IntegerFile();
    if (file == nullptr) {
        state.SkipWithError("cannot create the integer file");
        return;
    }
    for (auto _ : state) {
        // Every iteration starts again at the first integer; the rewind is inside the timed region
        // for both sides.
        rewind(file);
        long sum = 0;
        int value = 0;
        // Each call takes one integer and relies on the stream being left right after it; "%d"
        // then skips the separating space. Any result other than 1 ends the pass early without
        // reporting an error.
        for (int i = 0; i < FILE_INTEGERS && readOne(file, &value) == 1; ++i)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    fclose(file);
}

void BM_FileIntegers_Ours(benchmark::State& state) {
    ReadIntegers(state, [](FILE* file, int* value) { return fscanf_s(file, "%d", value); });
}
void BM_FileIntegers_Baseline(benchmark::State& state) {
    ReadIntegers(state, [](FILE* file, int* value) { return fscanf(file, "%d", value); });
}

}  // namespace

BENCHMARK(BM_IntSpaces_Ours)->Name("sscanf_int_spaces/ours");
BENCHMARK(BM_IntSpaces_Baseline)->Name("sscanf_int_spaces/baseline");
BENCHMARK(BM_IntString_Ours)->Name("sscanf_int_string/ours");
BENCHMARK(BM_IntString_Baseline)->Name("sscanf_int_string/baseline");
BENCHMARK(BM_Hex_Ours)->Name("sscanf_hex/ours");
BENCHMARK(BM_Hex_Baseline)->Name("sscanf_hex/baseline");
BENCHMARK(BM_Double_Ours)->Name("sscanf_double/ours");
BENCHMARK(BM_Double_Baseline)->Name("sscanf_double/baseline");
BENCHMARK(BM_FileIntegers_Ours)->Name("fscanf_10000_ints/ours");
BENCHMARK(BM_FileIntegers_Baseline)->Name("fscanf_10000_ints/baseline");
