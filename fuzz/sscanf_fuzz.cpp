// Bounded string scanning: random input under random formats through sscanf_s and swscanf_s.
//
// Input: byte 0 is the mode (bit 0 wide, bit 1 raw format text, bit 2 UTF-8 locale, bit 3 compare the narrow
// and the wide engine on ASCII), bytes 1-2 the input length, then the input, then the format: tokens (see
// scan_format.h) whose every destination is a guarded block passed with its size, or raw format text whose
// conversions all land in one large pinned region.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "fuzz_support.h"
#include "scan_format.h"

namespace {

// Raw formats are not modelled: every slot is one pointer whose low word, read as a buffer size, is 256 units,
// and the region behind it holds 256 wide characters and more.
fuzz::PinnedSlots* g_raw;
// FUZZ_VERBOSE=1 prints each built format, for reading a crash.
bool g_verbose;

std::wstring Widen(const std::string& s) {
    return fuzz::WideFromBytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

int Scan(bool wide, const std::string& input, const std::string& format, const uintptr_t (&slots)[fuzz::kScanSlots]) {
    if (wide) {
        fuzz::ExactText<wchar_t> winput(Widen(input));
        fuzz::ExactText<wchar_t> wformat(Widen(format));
        return fuzz::CallWithSlots([&](auto... a) { return swscanf_s(winput.get(), wformat.get(), a...); }, slots);
    }
    fuzz::ExactText<char> ninput(input);
    fuzz::ExactText<char> nformat(format);
    return fuzz::CallWithSlots([&](auto... a) { return sscanf_s(ninput.get(), nformat.get(), a...); }, slots);
}

void RunRaw(bool wide, const std::string& input, const std::string& format) {
    uintptr_t slots[fuzz::kScanSlots];
    for (uintptr_t& s : slots) {
        s = reinterpret_cast<uintptr_t>(g_raw->Region(0));
    }
    int ret = Scan(wide, input, format, slots);
    if (ret < -1 || ret > static_cast<int>(fuzz::kScanSlots)) {
        fuzz::Fail("result out of range");
    }
}

bool IsAscii(const std::string& s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ASCII input under an ASCII format: the narrow and the wide engine must assign the same fields with the same
// values (character classes, digits and conversions agree on ASCII in every locale).
void CompareEngines(const std::string& input, fuzz::ScanFormat& format) {
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    int narrow = Scan(false, input, format.Text(), slots);
    auto narrowStored = format.Snapshot();
    format.Reset();
    int wide = Scan(true, input, format.Text(), slots);
    if (narrow != wide || format.Snapshot() != narrowStored) {
        fuzz::Fail("sscanf_s and swscanf_s differ on ASCII text");
    }
}

void RunTokens(bool wide, bool compare, const std::string& input, fuzz::Reader& in) {
    fuzz::ScanFormat format;
    format.Build(in);
    format.Reset();
    if (g_verbose) {
        std::fprintf(stderr, "input [%s]\nformat [%s]\n", input.c_str(), format.Text().c_str());
        for (const fuzz::ScanDest& d : format.Dests()) {
            std::fprintf(stderr, "  %s%s units %zu bytes %zu\n", d.text ? "text" : "number", d.wide ? " wide" : "",
                         d.units, d.allocated);
        }
    }
    if (compare && IsAscii(input) && IsAscii(format.Text())) {
        CompareEngines(input.c_str(), format);
        format.Reset();
    }
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    int ret = Scan(wide, input, format.Text(), slots);
    if (ret < -1 || ret > static_cast<int>(format.Assigning())) {
        fuzz::Fail("result out of range");
    }
    // A size past the limit of its destination's width ends the scan with nothing written. (An input that cannot
    // start a scan clears the first conversion's first unit whatever its size.)
    bool emptyInput = wide ? Widen(input).c_str()[0] == 0 : input.c_str()[0] == 0;
    if (emptyInput) {
        return;
    }
    for (const fuzz::ScanDest& d : format.Dests()) {
        size_t limit = d.wide ? SEC_WCHAR_MAX : SEC_BYTE_MAX;
        if (!d.text || d.units <= limit) {
            continue;
        }
        for (size_t i = 0; i < d.allocated; ++i) {
            if (d.block[i] != fuzz::ScanFormat::kSentinel) {
                fuzz::Fail("a destination whose size is past the limit was written");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_raw = new fuzz::PinnedSlots({0x100});
    g_verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    size_t inputLength = in.Word() % 1024;
    std::string input = in.Take(inputLength);
    fuzz::SetLocale((mode & 4) != 0);
    bool wide = (mode & 1) != 0;
    if (mode & 2) {
        RunRaw(wide, input, in.TakeRest());
    } else {
        RunTokens(wide, (mode & 8) != 0, input, in);
    }
    return 0;
}
