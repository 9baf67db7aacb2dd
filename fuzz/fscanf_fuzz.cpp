// Bounded stream scanning: fscanf_s over random file contents, read in 1024-byte blocks from a seekable file or
// character by character from a pipe, with and without byte-order marks and starting offsets. Whatever the
// source, a scan must store what sscanf_s stores from the same text, and leave the stream right after the last
// character it used.
//
// Input: byte 0 is the mode (bits 0-1 the byte-order mark: none, EF BB BF, EF BB, FE FF; bit 2 a starting
// offset; bit 3 a pipe; bit 4 UTF-8 locale; bits 5-6 the stream's buffering: its own, none, 16 or 1500 bytes;
// bit 7 a character pushed back with ungetc before the scan), byte 1 the starting offset (bit 7: fwscanf_s over raw
// wide units instead, from a file), byte 2 the spaces put in front of the content (x5, to move fields across block
// boundaries), bytes 3-4 the content length, the content, then format tokens (scan_format.h). The format always
// ends in "%n", which tells how much input the call used.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "device_root.h"
#include "fuzz_support.h"
#include "scan_format.h"

namespace {

std::string g_path;

int ScanFile(FILE* f, fuzz::ScanFormat& format) {
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    fuzz::ExactText<char> text(format.Text());
    return fuzz::CallWithSlots([&](auto... a) { return fscanf_s(f, text.get(), a...); }, slots);
}

int ScanString(const std::string& text, fuzz::ScanFormat& format) {
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    fuzz::ExactText<char> input(text);
    fuzz::ExactText<char> formatText(format.Text());
    return fuzz::CallWithSlots([&](auto... a) { return sscanf_s(input.get(), formatText.get(), a...); }, slots);
}

std::wstring Widen(const std::string& s) {
    return fuzz::WideFromBytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

int ScanWideFile(FILE* f, fuzz::ScanFormat& format) {
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    fuzz::ExactText<wchar_t> text(Widen(format.Text()));
    return fuzz::CallWithSlots([&](auto... a) { return fwscanf_s(f, text.get(), a...); }, slots);
}

int ScanWideString(const std::wstring& input, fuzz::ScanFormat& format) {
    uintptr_t slots[fuzz::kScanSlots];
    format.Slots(slots);
    fuzz::ExactText<wchar_t> inputText(input);
    fuzz::ExactText<wchar_t> formatText(Widen(format.Text()));
    return fuzz::CallWithSlots([&](auto... a) { return swscanf_s(inputText.get(), formatText.get(), a...); }, slots);
}

FILE* OpenPipe(const std::string& bytes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    // The whole text fits the pipe's buffer (inputs are a few kilobytes), so it can be written before reading.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    if (f == nullptr) {
        close(fds[0]);
    }
    return f;
}

// Buffers outlive their streams: each input closes its stream before the next one takes the buffer again.
void SetBuffering(FILE* f, int kind) {
    static char tiny[16];
    static char odd[1500];
    switch (kind) {
        case 1:
            std::setvbuf(f, nullptr, _IONBF, 0);
            break;
        case 2:
            std::setvbuf(f, tiny, _IOFBF, sizeof tiny);
            break;
        case 3:
            std::setvbuf(f, odd, _IOFBF, sizeof odd);
            break;
        default:
            break;
    }
}

std::string ReadRest(FILE* f) {
    std::string rest;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        rest.append(buf, n);
    }
    return rest;
}

// fwscanf_s over a file of raw wchar_t units (after a FE FF or FF FE mark at position 0, which is skipped): it
// must store what swscanf_s stores from the same units and leave the stream after the last unit used.
void RunWideFile(uint8_t mode, size_t offset, size_t spaces, const std::string& content, int buffering,
                 fuzz::ScanFormat& format) {
    std::wstring units = std::wstring(spaces, L' ') + Widen(content);
    static const char* const kWideMarks[] = {"", "\xFE\xFF", "\xFF\xFE", "\xFE"};
    std::string after = std::string(kWideMarks[mode & 3]) +
                        std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    bool markDropped = offset == 0 && after.size() >= 2 &&
                       ((after[0] == '\xFE' && after[1] == '\xFF') || (after[0] == '\xFF' && after[1] == '\xFE'));
    size_t skip = markDropped ? 2 : 0;
    // Whole units only: an incomplete last unit is never delivered.
    std::wstring seen((after.size() - skip) / sizeof(wchar_t), L'\0');
    std::memcpy(&seen[0], after.data() + skip, seen.size() * sizeof(wchar_t));

    FILE* f = std::fopen(g_path.c_str(), "w+e");
    if (f == nullptr) {
        return;
    }
    SetBuffering(f, buffering);
    std::string bytes = std::string(offset, 'J') + after;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    int ret = ScanWideFile(f, format);
    if (ret < -1 || ret > static_cast<int>(format.Assigning())) {
        fuzz::Fail("result out of range");
    }
    long count = format.Count();
    long pos = std::ftell(f);
    std::fclose(f);
    long fileSize = static_cast<long>(bytes.size());
    long start = static_cast<long>(offset + skip);
    long unit = static_cast<long>(sizeof(wchar_t));
    bool untouched = count == 0 && pos == static_cast<long>(offset);
    // After an incomplete last unit the end-of-input read may or may not be in the count.
    bool afterUsed = count >= 0 && (pos == start + unit * count || pos == start + unit * (count - 1));
    if (pos < static_cast<long>(offset) || pos > fileSize ||
        (count >= 0 && !afterUsed && pos != fileSize && !untouched)) {
        fuzz::Fail("wide stream not left right after the last unit used");
    }

    if (seen.empty() || seen.find(L'\0') != std::wstring::npos) {
        return;
    }
    auto fromFile = format.Snapshot();
    format.Reset();
    int stringRet = ScanWideString(seen, format);
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "wide: units %zu, format [%s], file ret %d count %ld pos %ld, string ret %d\n",
                     seen.size(), format.Text().c_str(), ret, count, pos, stringRet);
        for (size_t i = 0; i < fromFile.size(); ++i) {
            std::fprintf(stderr, "  dest %zu: %s\n", i, fromFile[i] == format.Snapshot()[i] ? "same" : "differs");
        }
    }
    if (stringRet != ret || format.Snapshot() != fromFile) {
        fuzz::Fail("fwscanf_s and swscanf_s differ");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/otp_fscanf_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        fuzz::Fail("cannot make a temporary folder");
    }
    g_path = std::string(dir) + "/input";
    fuzz::DeviceRoot::RemoveAtExit(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    uint8_t offsetByte = in.Byte();
    size_t offset = (mode & 4) ? 1 + size_t{offsetByte & 0x7Fu} : 0;
    bool wide = (offsetByte & 0x80) != 0;
    size_t spaces = in.Byte() * size_t{5};
    std::string content = in.Take(in.Word() % 2048);
    fuzz::SetLocale((mode & 16) != 0);
    bool usePipe = (mode & 8) != 0;
    int buffering = (mode >> 5) & 3;
    // A pushed-back character needs a character before it to replace (the last of the offset, or the first
    // of a pipe).
    bool pushBack = (mode & 0x80) != 0 && (usePipe || offset > 0);
    static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xEF\xBB", "\xFE\xFF"};
    std::string mark = kMarks[mode & 3];

    fuzz::ScanFormat format;
    format.Build(in);
    format.AddCount();
    format.Reset();
    if (wide) {
        RunWideFile(mode, offset, spaces, content, buffering, format);
        return 0;
    }

    // What the scan should see: a UTF-8 mark is dropped only when a block source starts at position 0 (the mark
    // may also come from the content, after a partial one).
    std::string body = std::string(spaces, ' ') + content;
    std::string seen = mark + body;
    const std::string utf8Mark = "\xEF\xBB\xBF";
    bool markDropped = !usePipe && !pushBack && offset == 0 && seen.compare(0, 3, utf8Mark) == 0;
    if (markDropped) {
        seen.erase(0, 3);
    }
    if (pushBack && usePipe) {
        seen = "Q" + (seen.empty() ? seen : seen.substr(1));
    } else if (pushBack) {
        seen = "Q" + seen;
    }
    long startPos = static_cast<long>(pushBack ? offset - 1 : offset);

    FILE* f = nullptr;
    if (usePipe) {
        f = OpenPipe(mark + body);
        if (f != nullptr) {
            SetBuffering(f, buffering);
        }
    } else {
        f = std::fopen(g_path.c_str(), "w+e");
        if (f != nullptr) {
            SetBuffering(f, buffering);
            std::string bytes = std::string(offset, 'J') + mark + body;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fflush(f);
            std::fseek(f, startPos, SEEK_SET);
        }
    }
    if (f == nullptr) {
        return 0;
    }
    if (pushBack) {
        std::getc(f);
        std::ungetc('Q', f);
    }
    int ret = ScanFile(f, format);
    if (ret < -1 || ret > static_cast<int>(format.Assigning())) {
        fuzz::Fail("result out of range");
    }
    long count = format.Count();
    if (std::getenv("FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr,
                     "mode %#x offset %zu mark %zu dropped %d seen %zu [%s]\nformat [%s] ret %d count %ld pos %ld\n",
                     mode, offset, mark.size(), markDropped, seen.size(), seen.c_str(), format.Text().c_str(), ret,
                     count, usePipe ? -1L : std::ftell(f));
    }

    // Where the stream was left.
    if (usePipe) {
        std::string rest = ReadRest(f);
        if (seen.size() < rest.size() || seen.compare(seen.size() - rest.size(), rest.size(), rest) != 0) {
            fuzz::Fail("the pipe lost or invented characters");
        }
        if (count >= 0 && rest != seen.substr(std::min(static_cast<size_t>(count), seen.size()))) {
            fuzz::Fail("the pipe was not left right after the last character used");
        }
    } else {
        long pos = std::ftell(f);
        long fileSize = static_cast<long>(offset + mark.size() + body.size());
        long start = startPos + (markDropped ? 3 : 0);
        if (pos < startPos || pos > fileSize) {
            fuzz::Fail("stream left outside the file");
        }
        // With nothing read (count 0) no block was taken, and a mark is not even looked at.
        bool untouched = count == 0 && pos == startPos;
        if (count >= 0 && pos != start + count && pos != fileSize && !untouched) {
            fuzz::Fail("stream not left right after the last character used");
        }
    }
    std::fclose(f);

    // The same text scanned from memory stores the same (a NUL ends a string early, and an empty string is
    // refused before scanning, so those are not compared).
    if (seen.empty() || seen.find('\0') != std::string::npos) {
        return 0;
    }
    auto fromFile = format.Snapshot();
    format.Reset();
    int stringRet = ScanString(seen, format);
    if (stringRet != ret) {
        fuzz::Fail("fscanf_s and sscanf_s differ in their result");
    }
    if (format.Snapshot() != fromFile) {
        fuzz::Fail("fscanf_s and sscanf_s stored different values");
    }
    return 0;
}
