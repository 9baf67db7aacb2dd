// Helpers shared by the harnesses: argument slots that are valid for any conversion, the byte-to-wide mapping of
// fuzz input, the locale switch, and a private simulated device root.
#ifndef OTP_FUZZ_SUPPORT_H
#define OTP_FUZZ_SUPPORT_H

#include <sys/mman.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

// Stops the run with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "harness check failed: %s\n", what);
    std::abort();
}

// Sets the "C" locale or C.UTF-8 (the multibyte conversions differ between them); setlocale is called only when
// the choice differs from the last input's.
inline void SetLocale(bool utf8) {
    static int current = -1;
    if (current != static_cast<int>(utf8)) {
        std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
        current = utf8;
    }
}

// A variadic function walks its arguments by the format alone, so every slot a format may read must be valid as
// an int, an unsigned int, a size, a pointer and (past the registers) a double. A slot here is a pointer into a
// region mapped at an address whose low 32 bits are chosen: read as an int it is a small, negative or huge value
// we picked, read as a pointer it reaches memory the slot's owner has prepared.
class PinnedSlots {
public:
    static constexpr size_t kRegionBytes = 64 * 1024;

    // `lowWords` are the wanted low 32 bits of each region's address (multiples of 16).
    explicit PinnedSlots(const std::vector<uint32_t>& lowWords) {
        uintptr_t high = uintptr_t{0x3000} << 32;
        for (uint32_t low : lowWords) {
            void* region = MapAt(high | low);
            regions_.push_back(static_cast<unsigned char*>(region));
            high += uintptr_t{1} << 33;
        }
    }

    size_t Count() const { return regions_.size(); }
    unsigned char* Region(size_t i) const { return regions_[i]; }

private:
    static void* MapAt(uintptr_t address) {
        // mmap wants a page-aligned address: map from the page below and hand out the exact address.
        uintptr_t page = address & ~uintptr_t{0xFFF};
        size_t length = kRegionBytes + (address - page);
        void* got = mmap(reinterpret_cast<void*>(page), length, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got != reinterpret_cast<void*>(page)) {
            Fail("cannot map an argument region at its pinned address");
        }
        return reinterpret_cast<void*>(address);
    }

    std::vector<unsigned char*> regions_;
};

// A terminated copy of `text` in a heap block of exactly its length plus the terminator, so a read past the
// terminator is caught (a std::string's spare capacity would hide it).
template <typename Char>
class ExactText {
public:
    // Takes `text` up to its first terminator.
    explicit ExactText(const std::basic_string<Char>& text) {
        size_t length = std::char_traits<Char>::length(text.c_str());
        data_ = static_cast<Char*>(std::malloc((length + 1) * sizeof(Char)));
        if (data_ == nullptr) {
            Fail("out of memory");
        }
        std::memcpy(data_, text.c_str(), (length + 1) * sizeof(Char));
    }
    ~ExactText() { std::free(data_); }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
    const Char* get() const { return data_; }

private:
    Char* data_;
};

// Fuzz bytes as wide characters: most bytes stand for themselves; the top sixteen stand for characters a byte
// cannot spell (negative, above the Unicode range, beyond the class tables, or whose low byte is a format
// character).
inline wchar_t WideFromByte(unsigned char b) {
    static const wchar_t kSpecial[16] = {static_cast<wchar_t>(-1),
                                         static_cast<wchar_t>(INT32_MIN),
                                         0x7F,
                                         0x80,
                                         0xE9,
                                         0x20AC,
                                         0x3000,
                                         0xFFFF,
                                         0x10000,
                                         0x10FFFF,
                                         0x110000,
                                         0x7FFFFFFF,
                                         0x125 /* low byte '%' */,
                                         0x164 /* 'd' */,
                                         0x173 /* 's' */,
                                         0x15B /* '[' */};
    return b >= 0xF0 ? kSpecial[b - 0xF0] : static_cast<wchar_t>(b);
}

inline std::wstring WideFromBytes(const unsigned char* data, size_t size) {
    std::wstring out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(WideFromByte(data[i]));
    }
    return out;
}

// The value of a hex digit of either case, or -1.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads fuzz input front to back; past the end every value is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    bool Empty() const { return pos_ >= size_; }
    size_t Left() const { return size_ - pos_; }
    const uint8_t* Rest() const { return data_ + pos_; }
    // Takes up to `n` bytes.
    std::string Take(size_t n) {
        n = n < Left() ? n : Left();
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string TakeRest() { return Take(Left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz

#endif  // OTP_FUZZ_SUPPORT_H
