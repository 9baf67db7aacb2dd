// Standard input: gets_s, scanf_s and wscanf_s over random text put in place of stdin for each input (freopen
// of a file holding it). gets_s must give what the C library's fgets gives with its line end cut, call after
// call; a scan must store what sscanf_s (swscanf_s) stores from the same text, and leave stdin right after the
// last character it used.
//
// Input: byte 0 the mode (bits 0-1: gets_s, scanf_s, wscanf_s, gets_s; bit 2 UTF-8 locale for the narrow
// scan), byte 1 the gets_s buffer size (0xFE: 0, 0xFF: above the limit), bytes 2-3 the text length, the text,
// then format tokens (scan_format.h), which always end in "%n".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "device_root.h"
#include "fuzz_support.h"
#include "scan_format.h"

namespace {

std::string g_path;
constexpr int kMaxLines = 6;

// Makes `text` the whole of standard input, with a fresh stream state (no orientation, no end-of-file flag).
void SetStdin(const std::string& text) {
    FILE* f = std::fopen(g_path.c_str(), "we");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        fuzz::Fail("cannot write the input file");
    }
    if (std::freopen(g_path.c_str(), "r", stdin) == nullptr) {
        fuzz::Fail("cannot put the input file in place of stdin");
    }
}

std::string RestOfStdin() {
    std::string rest;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        rest.push_back(static_cast<char>(c));
    }
    return rest;
}

// gets_s line after line against fgets on a second stream of the same text.
void RunGets(const std::string& text, uint8_t sizeByte) {
    size_t size = sizeByte == 0xFE ? 0 : sizeByte == 0xFF ? size_t{SEC_BYTE_MAX} + 1 : 1 + sizeByte % 200;
    bool refused = size == 0 || size > SEC_BYTE_MAX;
    size_t room = refused ? 16 : size;
    SetStdin(text);
    FILE* reference = std::fopen(g_path.c_str(), "re");
    if (reference == nullptr) {
        fuzz::Fail("cannot open the reference stream");
    }
    std::vector<char> got(room, '\x5A');
    std::vector<char> want(room, '\x5A');
    for (int line = 0; line < kMaxLines; ++line) {
        char* result = gets_s(got.data(), size);
        if (refused) {
            if (result != nullptr || got != std::vector<char>(room, '\x5A')) {
                fuzz::Fail("gets_s used a refused buffer");
            }
            break;
        }
        char* expected = std::fgets(want.data(), static_cast<int>(size), reference);
        if (expected != nullptr) {
            for (size_t n = std::strlen(want.data()); n > 0 && (want[n - 1] == '\n' || want[n - 1] == '\r'); --n) {
                want[n - 1] = '\0';
            }
        }
        if ((result == nullptr) != (expected == nullptr) || (result != nullptr && result != got.data())) {
            fuzz::Fail("gets_s result differs from fgets");
        }
        if (got != want) {
            fuzz::Fail("gets_s left other bytes than fgets");
        }
        if (result == nullptr) {
            break;
        }
    }
    std::string rest = RestOfStdin();
    std::string referenceRest = text;
    if (!refused) {
        referenceRest.clear();
        for (int c; (c = std::fgetc(reference)) != EOF;) {
            referenceRest.push_back(static_cast<char>(c));
        }
    }
    std::fclose(reference);
    if (rest != referenceRest) {
        fuzz::Fail("gets_s left stdin elsewhere than fgets");
    }
}

template <typename Char>
void CheckRest(const std::basic_string<Char>& seen, const std::basic_string<Char>& rest, long count) {
    if (seen.size() < rest.size() || seen.compare(seen.size() - rest.size(), rest.size(), rest) != 0) {
        fuzz::Fail("stdin lost or invented characters");
    }
    if (count >= 0 && rest != seen.substr(std::min(static_cast<size_t>(count), seen.size()))) {
        fuzz::Fail("stdin was not left right after the last character used");
    }
}

void RunScan(const std::string& text, fuzz::ScanFormat& format) {
    SetStdin(text);
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    fuzz::ExactText<char> formatText(format.Text());
    int ret = fuzz::CallWithSlots([&](auto... a) { return scanf_s(formatText.get(), a...); }, slots);
    if (ret < -1 || ret > static_cast<int>(format.Assigning())) {
        fuzz::Fail("scanf_s result out of range");
    }
    long count = format.Count();
    CheckRest(text, RestOfStdin(), count);
    if (text.empty() || text.find('\0') != std::string::npos) {
        return;
    }
    auto fromStdin = format.Snapshot();
    format.Reset();
    fuzz::ExactText<char> input(text);
    int stringRet =
        fuzz::CallWithSlots([&](auto... a) { return sscanf_s(input.get(), formatText.get(), a...); }, slots);
    if (stringRet != ret || format.Snapshot() != fromStdin) {
        fuzz::Fail("scanf_s and sscanf_s differ");
    }
}

// Wide standard input decodes bytes under the C locale, so the text is kept to ASCII, which every locale reads
// as the same wide characters.
void RunWideScan(std::string text, fuzz::ScanFormat& format) {
    for (char& c : text) {
        c = static_cast<char>(c & 0x7F);
    }
    fuzz::SetLocale(false);
    SetStdin(text);
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    std::string narrowFormat = format.Text();
    std::wstring wideFormat =
        fuzz::WideFromBytes(reinterpret_cast<const unsigned char*>(narrowFormat.data()), narrowFormat.size());
    fuzz::ExactText<wchar_t> formatText(wideFormat);
    int ret = fuzz::CallWithSlots([&](auto... a) { return wscanf_s(formatText.get(), a...); }, slots);
    if (ret < -1 || ret > static_cast<int>(format.Assigning())) {
        fuzz::Fail("wscanf_s result out of range");
    }
    long count = format.Count();
    std::wstring seen(text.begin(), text.end());
    std::wstring rest;
    for (wint_t c; (c = std::fgetwc(stdin)) != WEOF;) {
        rest.push_back(static_cast<wchar_t>(c));
    }
    CheckRest(seen, rest, count);
    if (seen.empty() || seen.find(L'\0') != std::wstring::npos) {
        return;
    }
    auto fromStdin = format.Snapshot();
    format.Reset();
    fuzz::ExactText<wchar_t> input(seen);
    int stringRet =
        fuzz::CallWithSlots([&](auto... a) { return swscanf_s(input.get(), formatText.get(), a...); }, slots);
    if (stringRet != ret || format.Snapshot() != fromStdin) {
        fuzz::Fail("wscanf_s and swscanf_s differ");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/otp_stdin_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        fuzz::Fail("cannot make a temporary folder");
    }
    g_path = std::string(dir) + "/stdin";
    fuzz::DeviceRoot::RemoveAtExit(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    uint8_t sizeByte = in.Byte();
    std::string text = in.Take(in.Word() % 2048);
    switch (mode & 3) {
        case 1: {
            fuzz::SetLocale((mode & 4) != 0);
            fuzz::ScanFormat format;
            format.Build(in);
            format.AddCount();
            format.Reset();
            RunScan(text, format);
            break;
        }
        case 2: {
            fuzz::ScanFormat format;
            format.Build(in);
            format.AddCount();
            format.Reset();
            RunWideScan(text, format);
            break;
        }
        default:
            RunGets(text, sizeByte);
            break;
    }
    return 0;
}
