// Scan formats built from fuzz bytes, token by token, so that the harness knows which argument every conversion
// takes: each destination is a heap block of exactly the size the conversion stores (or the size passed after it),
// so a write past it is caught. Shared by the sscanf_s/swscanf_s and fscanf_s harnesses.
#ifndef OTP_FUZZ_SCAN_FORMAT_H
#define OTP_FUZZ_SCAN_FORMAT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bounds_checked.h"
#include "fuzz_support.h"

namespace fuzz {

// Tokens per format: at most two slots each, within kScanSlots.
constexpr size_t kMaxScanTokens = 16;
constexpr size_t kScanSlots = 34;

struct ScanDest {
    bool text = false;     // %c %s %[ (pointer and size) rather than a number (pointer)
    bool wide = false;     // text into wchar_t units
    bool isNull = false;   // a null pointer on purpose
    size_t units = 0;      // text: the size passed; numbers: bytes stored
    size_t allocated = 0;  // bytes of the block
    unsigned char* block = nullptr;
};

class ScanFormat {
public:
    static constexpr unsigned char kSentinel = 0xA5;

    ScanFormat() = default;
    ScanFormat(const ScanFormat&) = delete;
    ScanFormat& operator=(const ScanFormat&) = delete;
    ~ScanFormat() {
        for (ScanDest& d : dests_) {
            std::free(d.block);
        }
    }

    // Builds the format from `in`, up to kMaxScanTokens tokens.
    void Build(Reader& in) {
        for (size_t t = 0; t < kMaxScanTokens && !in.Empty(); ++t) {
            if (!AddToken(in)) {
                break;
            }
        }
    }

    // Appends "%n" with a 4-byte destination (used to learn how much input a call consumed).
    void AddCount() {
        text_ += "%n";
        AddNumber(4, false);
    }

    const std::string& Text() const { return text_; }
    std::vector<ScanDest>& Dests() { return dests_; }
    // Conversions that store (and so may be counted in the result).
    size_t Assigning() const { return dests_.size(); }

    // The argument slots in call order; unused slots are null, so a conversion read beyond the model fails
    // cleanly instead of writing somewhere.
    void Slots(uintptr_t (&slots)[kScanSlots]) const {
        size_t n = 0;
        for (const ScanDest& d : dests_) {
            slots[n++] = d.isNull ? 0 : reinterpret_cast<uintptr_t>(d.block);
            if (d.text) {
                slots[n++] = d.units;
            }
        }
        while (n < kScanSlots) {
            slots[n++] = 0;
        }
    }

    // The bytes of every destination, to compare two runs.
    std::vector<std::vector<unsigned char>> Snapshot() const {
        std::vector<std::vector<unsigned char>> out;
        for (const ScanDest& d : dests_) {
            out.emplace_back(d.block, d.block + (d.block != nullptr ? d.allocated : 0));
        }
        return out;
    }

    // The value the last conversion, a "%n" added by AddCount, stored; -1 when the scan ended before it.
    long Count() const {
        const ScanDest& last = dests_.back();
        unsigned char untouched[sizeof(int)];
        std::memset(untouched, kSentinel, sizeof untouched);
        if (std::memcmp(last.block, untouched, sizeof untouched) == 0) {
            return -1;
        }
        int value;
        std::memcpy(&value, last.block, sizeof value);
        return value;
    }

    // Fresh sentinel bytes in every destination, so two runs can be compared.
    void Reset() {
        for (ScanDest& d : dests_) {
            if (d.block != nullptr) {
                std::memset(d.block, kSentinel, d.allocated);
            }
        }
    }

private:
    bool AddToken(Reader& in) {
        uint8_t kind = in.Byte();
        switch (kind % 8) {
            case 0: {
                static const char* const kSpaces[] = {" ", "\t", "\n", "  ", "\v\f\r "};
                text_ += kSpaces[in.Byte() % 5];
                return true;
            }
            case 1: {
                size_t n = 1 + in.Byte() % 3;
                for (size_t i = 0; i < n; ++i) {
                    char c = static_cast<char>(in.Byte());
                    if (c == '\0') {
                        c = 'z';
                    }
                    text_ += c;
                    if (c == '%') {
                        text_ += '%';
                    }
                }
                return true;
            }
            case 2: {
                // "%" and a letter no procedure takes: matched literally.
                static const char kLetters[] = "%abkmryAKMRYB!#&";
                text_ += '%';
                text_ += kLetters[in.Byte() % (sizeof kLetters - 1)];
                return true;
            }
            default:
                return AddConversion(in);
        }
    }

    struct Modifier {
        const char* text;
        int intBytes;    // integer store size (0: "I" becomes the letter itself, an 8-byte integer)
        int nBytes;      // %n store size
        int floatBytes;  // floating-point store size
        int wide;        // text destination width: -1 narrow, 1 wide, 0 the letter's default
    };

    static const Modifier& PickModifier(uint8_t b) {
        static const Modifier kModifiers[] = {
            {"", 4, 4, 4, 0},   {"", 4, 4, 4, 0},    {"hh", 1, 1, 4, -1}, {"h", 2, 2, 4, -1}, {"l", 8, 8, 8, 1},
            {"ll", 8, 8, 8, 0}, {"L", 8, 8, 8, 0},   {"j", 8, 8, 8, 0},   {"q", 8, 8, 8, 0},  {"t", 8, 8, 8, 0},
            {"z", 8, 8, 8, 0},  {"I64", 8, 4, 4, 0}, {"I32", 4, 4, 4, 0}, {"w", 4, 4, 4, 1},  {"N", 4, 4, 4, 0},
            {"F", 4, 4, 4, 0},  {"hl", 8, 8, 8, 1},  {"lh", 8, 4, 4, -1}, {"I", 0, 0, 0, 0},
        };
        return kModifiers[b % (sizeof kModifiers / sizeof kModifiers[0])];
    }

    std::string Width(uint8_t b) {
        switch (b) {
            case 0:
                return "0";
            case 1:
                return "214748370";  // past the bound
            case 2:
                return "21474836";
            case 3:
                return "00007";
            default:
                return std::to_string(b % 64);
        }
    }

    bool AddConversion(Reader& in) {
        uint8_t flags = in.Byte();
        bool suppressed = (flags & 1) != 0;
        bool hasWidth = (flags & 2) != 0;
        bool widthLast = (flags & 4) != 0;
        bool starLast = (flags & 8) != 0;
        bool nullDest = (flags & 0x30) == 0x30;
        std::string width = hasWidth ? Width(in.Byte()) : "";
        const Modifier& mod = PickModifier(in.Byte());
        if (mod.intBytes == 0) {
            // Whatever follows a lone "I" is literal text: keep the width and the "*" in front of it.
            widthLast = false;
            starLast = false;
        }
        static const char kLetters[] = "diouxXpneEfgGcsCS[[";
        char letter = kLetters[in.Byte() % (sizeof kLetters - 1)];

        std::string spec = "%";
        if (suppressed && !starLast) {
            spec += '*';
        }
        if (!widthLast) {
            spec += width;
        }
        spec += mod.text;
        if (widthLast) {
            spec += width;
        }
        if (suppressed && starLast) {
            spec += '*';
        }
        spec += letter;

        bool isText = letter == 'c' || letter == 's' || letter == 'C' || letter == 'S' || letter == '[';
        bool closed = true;
        if (letter == '[') {
            uint8_t set = in.Byte();
            if (set & 1) {
                spec += '^';
            }
            if (set & 2) {
                spec += ']';  // a member right after "[" or "[^"
            }
            size_t n = (set >> 2) % 8;
            if (n == 0 && (set & 2) == 0) {
                spec += 'a';  // a "]" right after "[" or "[^" would be a member, not the end
            }
            // Right after "[" a "^" would negate the set and turn a following "]" into a member, so the engine
            // would take the set to run past where this model ends it.
            const bool firstIsOpen = (set & 3) == 0;
            for (size_t i = 0; i < n; ++i) {
                char c = static_cast<char>(in.Byte());
                // No "]" (it would close the set early) and no "%" (after "%I" the set is literal format text).
                bool bad = c == ']' || c == '%' || c == '\0' || (i == 0 && firstIsOpen && c == '^');
                spec += bad ? '-' : c;
            }
            // An unclosed set runs to the end of the format, so it can only be the last token.
            closed = (set & 0xE0) != 0xE0;
            if (closed) {
                spec += ']';
            }
        }
        text_ += spec;

        if (mod.intBytes == 0) {
            // "I" before a letter it does not combine with is the conversion itself (an 8-byte integer), and the
            // letter that follows is literal text.
            if (!suppressed) {
                AddNumber(8, nullDest);
            }
            return closed;
        }
        if (suppressed) {
            return closed;
        }
        if (isText) {
            bool wide = mod.wide > 0 || (mod.wide == 0 && (letter == 'C' || letter == 'S'));
            AddText(wide, in.Byte());
        } else if (letter == 'n') {
            AddNumber(mod.nBytes, nullDest);
        } else if (letter == 'p') {
            AddNumber(8, nullDest);
        } else if (std::strchr("eEfgG", letter) != nullptr) {
            AddNumber(mod.floatBytes, nullDest);
        } else {
            AddNumber(mod.intBytes, nullDest);
        }
        return closed;
    }

    void AddNumber(int bytes, bool isNull) {
        ScanDest d;
        d.units = static_cast<size_t>(bytes);
        d.allocated = d.units;
        d.isNull = isNull;
        d.block = isNull ? nullptr : static_cast<unsigned char*>(std::malloc(d.allocated));
        dests_.push_back(d);
    }

    void AddText(bool wide, uint8_t sizeByte) {
        ScanDest d;
        d.text = true;
        d.wide = wide;
        size_t unit = wide ? sizeof(wchar_t) : 1;
        size_t limit = wide ? SEC_WCHAR_MAX : SEC_BYTE_MAX;
        switch (sizeByte) {
            case 0xFD:
                d.units = limit + 1;
                break;
            case 0xFE:
                d.units = 0xFFFFFFFFu;
                break;
            case 0xFF:
                d.units = 0;
                break;
            default:
                d.units = sizeByte % 48;
                break;
        }
        // Sizes past the limit promise nothing: a block of one unit shows whether anything was written.
        size_t realUnits = d.units <= limit ? d.units : 1;
        d.allocated = realUnits * unit;
        d.block = static_cast<unsigned char*>(std::malloc(d.allocated));
        dests_.push_back(d);
    }

    std::string text_;
    std::vector<ScanDest> dests_;
};

template <typename Fn, size_t... I>
int CallWithSlots(Fn&& fn, const uintptr_t (&slots)[kScanSlots], std::index_sequence<I...>) {
    return fn(slots[I]...);
}

// Calls fn(slot0, slot1, ...) with every slot.
template <typename Fn>
int CallWithSlots(Fn&& fn, const uintptr_t (&slots)[kScanSlots]) {
    return CallWithSlots(std::forward<Fn>(fn), slots, std::make_index_sequence<kScanSlots>());
}

}  // namespace fuzz

#endif  // OTP_FUZZ_SCAN_FORMAT_H
