// Bounded formatted output: random formats and destination sizes through snprintf_s / vsnprintf_s, sprintf_s,
// snprintf_truncated_s and swprintf_s / vswprintf_s, with one argument pack that every conversion can read.
//
// Input: byte 0 picks the function (bits 0-1; bit 3 the va_list entry) and the locale (bit 2), byte 1 the
// destination size, byte 2 the count of snprintf_s, the rest is the format (for swprintf_s widened by
// fuzz::WideFromByte).
#include <sanitizer/asan_interface.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "bounds_checked.h"
#include "fuzz_support.h"
#include "support/va_call.h"

namespace {

// More slots than any accepted format can read: formats with more than kMaxPercents "%" are refused, and a
// specification takes at most three arguments ("*" width, "*" precision, the value) of up to three stack words
// each (a long double is two words, aligned to an even one on x86-64), so 12 * 6 words cover every format.
constexpr size_t kSlots = 72;
constexpr size_t kMaxPercents = 12;

// Low words of the slot regions: read as int they give a small width, a larger one, one past every bound, and a
// negative one (left-justified).
const uint32_t kLowWords[] = {0x10, 0x130, 0x7FFF0010, 0xFFFF0010};

const char kNarrowText[] = "fuzz narrow text \xC3\xA9 \xE2\x82\xAC end";
const wchar_t kWideText[] = L"wide text \u00E9 \u20AC \U0001F600 end";

struct ArgPack {
    fuzz::PinnedSlots regions{std::vector<uint32_t>(std::begin(kLowWords), std::end(kLowWords))};
    const void* slots[kSlots];

    ArgPack() {
        // Each region holds a terminated narrow text or a terminated wide text, followed by zeros: read either
        // way, every pointer is a terminated string of both widths.
        for (size_t i = 0; i < regions.Count(); ++i) {
            unsigned char* r = regions.Region(i);
            size_t used;
            if (i % 2 == 0) {
                std::memcpy(r, kNarrowText, sizeof kNarrowText);
                // Zeros up to a whole wide terminator, for a wide read of the narrow text.
                used = (sizeof kNarrowText + 3) / 4 * 4 + sizeof(wchar_t);
            } else {
                std::memcpy(r, kWideText, sizeof kWideText);
                used = sizeof kWideText;
            }
            // Whatever lies past the terminators is off limits: a read there is reported.
            ASAN_POISON_MEMORY_REGION(r + used, fuzz::PinnedSlots::kRegionBytes - used);
        }
        for (size_t i = 0; i < kSlots; ++i) {
            slots[i] = regions.Region(i % regions.Count());
        }
    }
};

ArgPack* g_pack;

// Exactly eight doubles fill the vector registers, so every double read past them comes from the same stack
// slots as the pointers.
#define OTP_FUZZ_DOUBLES 3.14159, -0.0, 1e308, NAN, -INFINITY, 5e-324, 123456789.125, -2.5e-7

// Bit 3 of the mode: the va_list entries, reached the way a caller's own variadic function reaches them.
bool g_throughVaList;

constexpr auto VsnprintfThroughVaList = otp_test::VaCall<vsnprintf_s>;
constexpr auto VswprintfThroughVaList = otp_test::VaCall<vswprintf_s>;

template <size_t... I>
int CallSnprintf(char* dest, size_t destSize, size_t count, const char* format, std::index_sequence<I...>) {
    if (g_throughVaList) {
        return VsnprintfThroughVaList(dest, destSize, count, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
    }
    return snprintf_s(dest, destSize, count, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
}
template <size_t... I>
int CallSprintf(char* dest, size_t destSize, const char* format, std::index_sequence<I...>) {
    return sprintf_s(dest, destSize, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
}
template <size_t... I>
int CallTruncated(char* dest, size_t destSize, const char* format, std::index_sequence<I...>) {
    return snprintf_truncated_s(dest, destSize, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
}
template <size_t... I>
int CallSwprintf(wchar_t* dest, size_t destSize, const wchar_t* format, std::index_sequence<I...>) {
    if (g_throughVaList) {
        return VswprintfThroughVaList(dest, destSize, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
    }
    return swprintf_s(dest, destSize, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
}

template <size_t... I>
int CallPlatform(char* dest, size_t destSize, const char* format, std::index_sequence<I...>) {
    return std::snprintf(dest, destSize, format, g_pack->slots[I]..., OTP_FUZZ_DOUBLES);
}

// Formats the platform's printf reads exactly as the engine does: literal text and "%%", flags before a width of
// at most four digits, a precision up to 512, "hh" "h" "l" "ll" on the integer conversions, and "c", "s",
// "p" (without flags or precision) and "e" "f" "g" without size. Anything else is left to the checks above.
bool IsPlainFormat(const std::string& format) {
    size_t i = 0;
    auto digits = [&](size_t most) {
        size_t start = i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            ++i;
        }
        return i - start <= most;
    };
    while (i < format.size()) {
        if (format[i] == '\0') {
            return true;
        }
        if (format[i++] != '%') {
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        std::string flags;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr && format[i] != '\0') {
            flags += format[i++];
        }
        if (!digits(4)) {
            return false;
        }
        bool precision = i < format.size() && format[i] == '.';
        if (precision) {
            ++i;
            size_t start = i;
            if (!digits(3) || std::atoi(format.substr(start, i - start).c_str()) > 512) {
                return false;
            }
        }
        std::string size;
        while (i < format.size() && (format[i] == 'h' || format[i] == 'l') && size.size() < 2) {
            size += format[i++];
        }
        if (i >= format.size() || format[i] == '\0') {
            return false;
        }
        char conv = format[i++];
        bool sized = size.empty() || size == "h" || size == "hh" || size == "l" || size == "ll";
        if (std::strchr("diouxX", conv) != nullptr) {
            if (!sized) {
                return false;
            }
        } else if (conv == 'c' || conv == 's') {
            if (!size.empty() || flags.find('0') != std::string::npos) {
                return false;
            }
        } else if (conv == 'p') {
            if (!size.empty() || precision || flags.find_first_not_of('-') != std::string::npos) {
                return false;
            }
        } else if (std::strchr("efgEG", conv) != nullptr) {
            if (!size.empty()) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Refuses formats that would read more slots than there are, and widths or precisions that make the platform
// render hundreds of megabytes of floating-point text (values past every bound are kept: they are format errors).
template <typename Char>
bool Acceptable(const std::basic_string<Char>& format) {
    size_t percents = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '%') {
            ++percents;
        }
        if (format[i] < '0' || format[i] > '9') {
            ++i;
            continue;
        }
        size_t start = i;
        uint64_t value = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            value = value > UINT32_MAX ? value : value * 10 + static_cast<uint64_t>(format[i] - '0');
            ++i;
        }
        if (i - start > 5 && value <= 214748369) {
            return false;
        }
    }
    return percents <= kMaxPercents;
}

size_t PickSize(uint8_t b, size_t limit) {
    if (b < 0xF8) {
        return b;
    }
    return b & 1 ? SIZE_MAX : limit + 1;
}

size_t PickCount(uint8_t b, size_t destSize) {
    switch (b) {
        case 0xF8:
            return 0x7FFFFFFE;
        case 0xF9:
            return 0x7FFFFFFF;
        case 0xFA:
            return SIZE_MAX;
        case 0xFB:
            return destSize;
        case 0xFC:
            return destSize - 1;
        case 0xFD:
            return destSize + 1;
        default:
            return b;
    }
}

void SetLocale(bool utf8) {
    static int current = -1;
    if (current != static_cast<int>(utf8)) {
        std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
        current = utf8;
    }
}

// What every wrapper promises about its destination. `limitOk` tells whether destSize is within the wrapper's
// limit; above it the destination must not be touched at all.
template <typename Char>
void CheckResult(const Char* dest, size_t destSize, size_t allocated, bool limitOk, Char sentinel, int ret,
                 size_t maxResult) {
    if (ret < -1) {
        fuzz::Fail("result below -1");
    }
    if (!limitOk) {
        for (size_t i = 0; i < allocated; ++i) {
            if (dest[i] != sentinel) {
                fuzz::Fail("destination above the size limit was written");
            }
        }
        if (ret != -1) {
            fuzz::Fail("size above the limit accepted");
        }
        return;
    }
    bool terminated = false;
    for (size_t i = 0; i < destSize && !terminated; ++i) {
        terminated = dest[i] == 0;
    }
    if (!terminated) {
        fuzz::Fail("usable destination left without a terminator");
    }
    if (ret >= 0) {
        if (static_cast<size_t>(ret) >= destSize || static_cast<size_t>(ret) > maxResult || dest[ret] != 0) {
            fuzz::Fail("length out of range or not followed by the terminator");
        }
    }
}

void RunNarrow(int which, uint8_t sizeByte, uint8_t countByte, const std::string& format) {
    size_t destSize = PickSize(sizeByte, SEC_BYTE_MAX);
    bool limitOk = destSize >= 1 && destSize <= SEC_BYTE_MAX;
    size_t allocated = destSize <= SEC_BYTE_MAX ? destSize : 1;
    // Exactly the bytes promised (malloc(0) included), so any write past them is an overrun.
    char* dest = static_cast<char*>(std::malloc(allocated));
    if (dest == nullptr && allocated != 0) {
        return;
    }
    const char sentinel = '\x5A';
    std::memset(dest, sentinel, allocated);
    auto seq = std::make_index_sequence<kSlots>();
    fuzz::ExactText<char> exact(format);
    int ret = -1;
    size_t maxResult = destSize;
    if (which == 0) {
        size_t count = PickCount(countByte, destSize);
        ret = CallSnprintf(dest, destSize, count, exact.get(), seq);
        bool countOk = count <= 0x7FFFFFFE;
        if (limitOk && !countOk && ret != -1) {
            fuzz::Fail("snprintf_s accepted a count above its limit");
        }
        maxResult = count;
    } else if (which == 1) {
        ret = CallSprintf(dest, destSize, exact.get(), seq);
    } else {
        ret = CallTruncated(dest, destSize, exact.get(), seq);
        if (limitOk && ret == -1 && dest[0] != 0) {
            fuzz::Fail("snprintf_truncated_s failed without clearing");
        }
    }
    CheckResult(dest, destSize, allocated, limitOk, sentinel, ret, maxResult);
    std::free(dest);

    if (IsPlainFormat(format)) {
        static char ours[16384];
        static char theirs[16384];
        int platform = CallPlatform(theirs, sizeof theirs, format.c_str(), seq);
        int mine = CallSprintf(ours, sizeof ours, exact.get(), seq);
        if (platform >= 0 && static_cast<size_t>(platform) < sizeof theirs &&
            (mine != platform || std::memcmp(ours, theirs, static_cast<size_t>(platform) + 1) != 0)) {
            fuzz::Fail("sprintf_s and the platform's printf disagree on a plain format");
        }
    }
}

void RunWide(uint8_t sizeByte, const std::wstring& format) {
    size_t destSize = PickSize(sizeByte, SEC_WCHAR_MAX);
    bool limitOk = destSize >= 1 && destSize <= SEC_WCHAR_MAX;
    size_t allocated = destSize <= SEC_WCHAR_MAX ? destSize : 1;
    wchar_t* dest = static_cast<wchar_t*>(std::malloc(allocated * sizeof(wchar_t)));
    if (dest == nullptr && allocated != 0) {
        return;
    }
    const wchar_t sentinel = 0x5A5A;
    for (size_t i = 0; i < allocated; ++i) {
        dest[i] = sentinel;
    }
    int ret = CallSwprintf(dest, destSize, fuzz::ExactText<wchar_t>(format).get(), std::make_index_sequence<kSlots>());
    CheckResult(dest, destSize, allocated, limitOk, sentinel, ret, destSize);
    std::free(dest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_pack = new ArgPack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t mode = in.Byte();
    uint8_t sizeByte = in.Byte();
    uint8_t countByte = in.Byte();
    SetLocale((mode & 4) != 0);
    g_throughVaList = (mode & 8) != 0;
    int which = mode & 3;
    if (which == 3) {
        std::wstring format = fuzz::WideFromBytes(in.Rest(), in.Left());
        if (!Acceptable(format)) {
            return -1;
        }
        RunWide(sizeByte, format);
    } else {
        std::string format = in.TakeRest();
        if (!Acceptable(format)) {
            return -1;
        }
        RunNarrow(which, sizeByte, countByte, format);
    }
    return 0;
}
