// The conversions done by the engines themselves (integers, pointers, characters, strings), the hand-over of
// floating point to the platform, and the emission of a field into the bounded sink. The parser in fmt_engine.h
// fills a ConvSpec and calls Convert at the conversion letter.
#ifndef BOUNDS_CHECKED_FMT_CONVERT_H
#define BOUNDS_CHECKED_FMT_CONVERT_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <type_traits>

#include "fmt_digits.h"
#include "fmt_float.h"
#include "fmt_sink.h"
#include "fmt_tables.h"

namespace otp::fmt {

// The hot steps are forced inline so that the engine's state stays in registers across them.
#define INLINE_STEP __attribute__((always_inline)) inline

constexpr size_t BYTE_LIMIT = 0x7FFFFFFF;   // SEC_BYTE_MAX
constexpr size_t WCHAR_LIMIT = 0x1FFFFFFF;  // SEC_WCHAR_MAX
constexpr size_t UNBOUNDED_WIDE_LENGTH = 4294967295U;

inline int NarrowLength(const char* s, int precision) {
    if (precision == 0)
        return 0;
    if (precision < 0) {
        size_t n = std::strlen(s);
        return n > BYTE_LIMIT ? 0 : static_cast<int>(n);
    }
    return static_cast<int>(strnlen(s, static_cast<size_t>(precision)));
}

inline int WideLength(const wchar_t* s, int precision) {
    if (precision == 0)
        return 0;
    size_t limit = precision < 0 ? UNBOUNDED_WIDE_LENGTH : static_cast<size_t>(precision);
    size_t n = wcsnlen(s, limit);
    return n > WCHAR_LIMIT ? 0 : static_cast<int>(n);
}

template <typename CharT>
class Conversions {
public:
    static constexpr bool kNarrow = std::is_same_v<CharT, char>;

    // count is at least 1 and the output has room for count units; args is walked in place.
    Conversions(CharT* out, size_t count, va_list& args) : out_(out), count_(count), sink_(out, count), args_(args) {}
    Conversions(const Conversions&) = delete;
    Conversions& operator=(const Conversions&) = delete;

protected:
    // p is at a character of CL_CONVERSION, all of which are ASCII.
    INLINE_STEP Outcome Convert(ConvSpec<CharT>& s, const CharT* p) {
        switch (CONVERSION_KIND[static_cast<unsigned>(*p) & 0x7F]) {
            case CK_INTEGER:
                return FormatInteger(s, *p);
            case CK_CHAR:
                return FormatChar(s, *p);
            case CK_STRING:
                return FormatString(s, *p);
            default:
                return FormatFloat(s, p);
        }
    }

    // A signed value: its magnitude, with F_NEG_VALUE for a negative one (two's complement negation, so the
    // most negative value too).
    static INLINE_STEP uint64_t Magnitude(int64_t value, uint32_t& flags) {
        if (value >= 0)
            return static_cast<uint64_t>(value);
        flags |= F_NEG_VALUE;
        return 0 - static_cast<uint64_t>(value);
    }

    INLINE_STEP uint64_t TakeIntegerArg(uint32_t& flags) {
        constexpr uint32_t SIZES = F_PTR | F_LL | F_I64 | F_L | F_HH | F_H | F_T | F_Z | F_J;
        bool isSigned = (flags & F_SIGNED_CONV) != 0;
        if ((flags & SIZES) == 0) {
            // 32 bits, by far the most common size.
            if (isSigned)
                return Magnitude(va_arg(args_, int), flags);
            return va_arg(args_, unsigned int);
        }
        if ((flags & F_PTR) != 0)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va_arg(args_, void*)));
        uint64_t bits;
        if ((flags & (F_LL | F_I64 | F_L)) != 0) {
            if (isSigned)
                return Magnitude(va_arg(args_, long long), flags);
            bits = va_arg(args_, unsigned long long);
        } else if ((flags & F_HH) != 0) {
            int arg = va_arg(args_, int);
            if (isSigned)
                return Magnitude(static_cast<signed char>(arg), flags);
            bits = static_cast<unsigned char>(arg);
        } else if ((flags & F_H) != 0) {
            int arg = va_arg(args_, int);
            if (isSigned)
                return Magnitude(static_cast<short>(arg), flags);
            bits = static_cast<unsigned short>(arg);
        } else {  // F_T, F_Z, F_J
            if (isSigned)
                return Magnitude(va_arg(args_, long long), flags);
            bits = va_arg(args_, unsigned long long);
        }
        // No cut to the low 32 bits is needed: every size without F_L, F_LL, F_I64, F_T, F_Z or F_J is 32 bits
        // or narrower.
        return bits;
    }

    INLINE_STEP void SetHexPrefix(ConvSpec<CharT>& s) {
        s.prefix[0] = CharT('0');
        s.prefix[1] = static_cast<CharT>(static_cast<unsigned char>(s.digits[PREFIX_LETTER]));
        s.prefixLen = 2;
    }

    INLINE_STEP Outcome FormatInteger(ConvSpec<CharT>& s, CharT conv) {
        s.radix = 10;
        s.digits = LOWER_DIGITS;
        switch (conv) {
            case CharT('d'):
            case CharT('i'):
                s.flags |= F_SIGNED_CONV;
                break;
            case CharT('u'):
                break;
            case CharT('o'):
                s.radix = 8;
                if ((s.flags & F_HASH) != 0)
                    s.flags |= F_OCTAL_ZERO;
                break;
            case CharT('X'):
            case CharT('x'):
                s.radix = 16;
                if (conv == CharT('X'))
                    s.digits = UPPER_DIGITS;
                if ((s.flags & F_HASH) != 0)
                    SetHexPrefix(s);
                break;
            default:  // "p"
                s.precision = 0;
                s.flags |= F_PTR | F_I64 | F_HASH;
                s.radix = 16;
                SetHexPrefix(s);
                break;
        }
        uint64_t magnitude = TakeIntegerArg(s.flags);
        char* end = s.buffer + SCRATCH_SIZE;
        char* first = end;
        if (magnitude == 0) {
            s.prefixLen = 0;
        } else if (s.radix == 10 && magnitude <= UINT32_MAX) {
            first = DecimalBefore(end, static_cast<uint32_t>(magnitude));  // the common case, inline
        } else {
            first = DigitsBefore(end, magnitude, s.radix, s.digits);
        }
        if (s.precision < 0) {
            if (first == end)
                *--first = '0';
        } else {
            if ((s.flags & F_PTR) == 0)
                s.flags &= ~static_cast<uint32_t>(F_ZERO);
            long precision = s.precision < INT_PRECISION_CAP ? s.precision : INT_PRECISION_CAP;
            long have = end - first;
            if (have < precision) {
                first -= precision - have;
                std::memset(first, '0', static_cast<size_t>(precision - have));
            }
        }
        if ((s.flags & F_OCTAL_ZERO) != 0 && (first == end || *first != '0') && first > s.buffer)
            *--first = '0';
        if ((s.flags & F_SIGNED_CONV) != 0)
            SetSignPrefix(s);
        if ((s.flags & F_PTR) != 0 && magnitude == 0) {
            static constexpr char NIL_TEXT[] = "(nil)";
            s.flags &= ~static_cast<uint32_t>(F_ZERO);
            s.text = NIL_TEXT;
            s.textLen = 5;
        } else {
            s.text = first;
            s.textLen = static_cast<int>(end - first);
        }
        s.textIsWide = 0;
        return EmitField(s, true);
    }

    static INLINE_STEP void SetSignPrefix(ConvSpec<CharT>& s) {
        if ((s.flags & F_NEG_VALUE) != 0) {
            s.prefix[0] = CharT('-');
        } else if ((s.flags & F_PLUS) != 0) {
            s.prefix[0] = CharT('+');
        } else if ((s.flags & F_SPACE) != 0) {
            s.prefix[0] = CharT(' ');
        } else {
            s.prefixLen = 0;
            return;
        }
        s.prefixLen = 1;
    }

    INLINE_STEP Outcome FormatChar(ConvSpec<CharT>& s, CharT conv) {
        s.flags &= ~static_cast<uint32_t>(F_ZERO);
        bool defaultSize = (s.flags & (F_H | F_L | F_WIDE)) == 0;
        bool wide;
        if constexpr (kNarrow) {
            if (conv == 'C' && defaultSize)
                s.flags |= F_WIDE;
            wide = (s.flags & (F_L | F_WIDE)) != 0;
        } else {
            if (conv == L'C' && defaultSize)
                s.flags |= F_H;
            wide = (s.flags & F_H) == 0;
        }
        int arg = va_arg(args_, int);
        wchar_t wideChar = static_cast<wchar_t>(arg);
        if (wide) {
            s.text = &wideChar;
        } else {
            s.buffer[0] = static_cast<char>(arg);
            s.text = s.buffer;
        }
        s.textIsWide = wide ? 1 : 0;
        s.textLen = 1;
        return EmitField(s, false);
    }

    INLINE_STEP Outcome FormatString(ConvSpec<CharT>& s, CharT conv) {
        s.flags &= ~static_cast<uint32_t>(F_ZERO);
        bool defaultSize = (s.flags & (F_H | F_L | F_WIDE)) == 0;
        bool wide;
        if constexpr (kNarrow) {
            if (conv == 'S' && defaultSize)
                s.flags |= F_WIDE;
            wide = (s.flags & (F_L | F_WIDE)) != 0;
        } else {
            if (conv == L'S' && defaultSize)
                s.flags |= F_H;
            if ((s.flags & F_L) == 0)
                s.flags |= F_H;
            wide = (s.flags & F_L) != 0 && (s.flags & F_H) == 0;
        }
        const void* arg = va_arg(args_, const void*);
        if (wide) {
            const auto* text = arg != nullptr ? static_cast<const wchar_t*>(arg) : L"(null)";
            s.textLen = WideLength(text, s.precision);
            s.text = text;
        } else {
            const auto* text = arg != nullptr ? static_cast<const char*>(arg) : "(null)";
            s.textLen = NarrowLength(text, s.precision);
            s.text = text;
        }
        s.textIsWide = wide ? 1 : 0;
        return EmitField(s, false);
    }

    INLINE_STEP Outcome FormatFloat(const ConvSpec<CharT>& s, const CharT* conv) {
        // The value is taken even when it will not be shown, so later conversions get their own arguments.
        if ((s.flags & F_LONG_DOUBLE) != 0)
            return FormatFloatValue(RequestOf(s), s.start, s.sizeStart, conv, va_arg(args_, long double));
        double value = va_arg(args_, double);
        if constexpr (kNarrow) {
            // The common case, a short specification and a short result, is done here without a call of its own.
            FloatRequest request = RequestOf(s);
            size_t capacity = FloatCapacity(request);
            if (capacity != 0 && capacity <= static_cast<size_t>(SCRATCH_SIZE) &&
                static_cast<size_t>(conv - s.start) + 1 < LOCAL_SPEC_SIZE) {
                char copy[LOCAL_SPEC_SIZE];
                request.spec = SpecForPlatform(request.flags, s.start, s.sizeStart, conv, copy);
                return FormatFloatInPlace(request, value, capacity);
            }
        }
        return FormatFloatValue(RequestOf(s), s.start, s.sizeStart, conv, value);
    }

    static INLINE_STEP FloatRequest RequestOf(const ConvSpec<CharT>& s) {
        return FloatRequest{s.flags, s.width, s.precision, s.widthFromArg != 0, s.precisionFromArg != 0, nullptr};
    }

    // A specification that ends the format and carries no size is already the terminated text the platform
    // needs; any other is copied into copy, which has room for it.
    static INLINE_STEP const char* SpecForPlatform(uint32_t flags, const CharT* start, const CharT* sizeStart,
                                                   const CharT* conv, char* copy) {
        if constexpr (kNarrow) {
            if (conv[1] == '\0' && sizeStart == nullptr)
                return start;
        }
        CopyFloatSpec(flags, start, sizeStart, conv, copy);
        return copy;
    }

    // Copies the specification for the platform: flags, width and precision as written, then only the size the
    // value is passed with ("L" for a long double), so the platform reads exactly the arguments it is given.
    static INLINE_STEP void CopyFloatSpec(uint32_t flags, const CharT* start, const CharT* sizeStart, const CharT* conv,
                                          char* copy) {
        const CharT* stop = sizeStart != nullptr ? sizeStart : conv;
        auto n = static_cast<size_t>(stop - start);
        // Specifications are a few characters; the wide engine keeps the low 8 bits of each.
        for (size_t i = 0; i < n; ++i)
            copy[i] = static_cast<char>(start[i] & 0xFF);
        if ((flags & F_LONG_DOUBLE) != 0)
            copy[n++] = 'L';
        copy[n++] = static_cast<char>(*conv & 0xFF);
        copy[n] = '\0';
    }

    template <typename V>
    Outcome FormatFloatValue(FloatRequest request, const CharT* start, const CharT* sizeStart, const CharT* conv,
                             V value) {
        size_t capacity = FloatCapacity(request);
        if (capacity == 0)
            return Outcome::kOk;
        size_t specLen = static_cast<size_t>(conv - start) + 1;
        char localSpec[LOCAL_SPEC_SIZE];
        std::unique_ptr<char[]> heapSpec;
        char* copy = localSpec;
        if (specLen >= LOCAL_SPEC_SIZE) {
            heapSpec.reset(new (std::nothrow) char[specLen + 1]);
            if (!heapSpec)
                return Outcome::kOk;
            copy = heapSpec.get();
        }
        CopyFloatSpec(request.flags, start, sizeStart, conv, copy);
        request.spec = copy;
        if constexpr (kNarrow) {
            if (capacity <= static_cast<size_t>(SCRATCH_SIZE))
                return FormatFloatInPlace(request, value, capacity);
        }
        return FormatFloatApart(request, value, capacity);
    }

    // A short result goes straight into the output. The platform stores at most the room it is given, all of it
    // inside the output, and a text cut to that room holds exactly the units the sink would have kept: the
    // leading room - 1 and a terminator where the engine puts its own. A text that fits in the room needs no
    // copy. (A result the engine would drop, which cannot occur for a capacity this small, would only leave
    // units past the terminator.)
    template <typename V>
    INLINE_STEP Outcome FormatFloatInPlace(const FloatRequest& request, V value, size_t capacity) {
        size_t room = sink_.Remaining() < capacity ? sink_.Remaining() : capacity;
        int len = PlatformFloat(request, value, sink_.Position(), room);
        if (len <= 0 || static_cast<size_t>(len) >= capacity)
            return Outcome::kOk;
        if (static_cast<size_t>(len) < room) {
            sink_.Claim(static_cast<size_t>(len));
            return Outcome::kOk;
        }
        sink_.Claim(room);
        return Outcome::kTruncated;
    }

    // The text is formatted in the scratch space of this frame or on the heap, then emitted.
    template <typename V>
    Outcome FormatFloatApart(const FloatRequest& request, V value, size_t capacity) {
        char scratch[SCRATCH_SIZE];
        std::unique_ptr<char[]> heapText;
        char* storage = scratch;
        if (capacity > static_cast<size_t>(SCRATCH_SIZE)) {
            heapText.reset(new (std::nothrow) char[capacity]);
            if (!heapText)
                return Outcome::kOk;
            storage = heapText.get();
        }
        int len = FormatFloatText(request, value, storage, capacity);
        if (len <= 0)
            return Outcome::kOk;
        return EmitNarrow(sink_, storage, static_cast<size_t>(len));
    }

    // Whether the text can be stored unit for unit: text of the output's own kind, or ASCII text (integer
    // digits, "(nil)", most strings) in the wide engine.
    static INLINE_STEP bool TextStoresDirectly(const ConvSpec<CharT>& s, bool asciiText) {
        if constexpr (kNarrow) {
            return s.textIsWide == 0;
        } else {
            return s.textIsWide != 0 || asciiText ||
                   IsAscii(static_cast<const char*>(s.text), static_cast<size_t>(s.textLen));
        }
    }

    // asciiText: the text is known to be ASCII.
    INLINE_STEP Outcome EmitField(ConvSpec<CharT>& s, bool asciiText) {
        auto body = static_cast<size_t>(s.textLen) + static_cast<size_t>(s.prefixLen);
        auto width = static_cast<size_t>(s.width);
        size_t fill = width > body ? width - body : 0;
        s.padding = static_cast<int>(fill);
        if (body + fill <= sink_.Remaining() && TextStoresDirectly(s, asciiText)) {
            StoreField(s, sink_.Claim(body + fill));
            return Outcome::kOk;
        }
        return EmitFieldBounded(s, asciiText);
    }

    // The whole field fits: stored without further checks.
    static INLINE_STEP void StoreField(const ConvSpec<CharT>& s, CharT* at) {
        bool left = (s.flags & F_MINUS) != 0;
        bool zero = (s.flags & F_ZERO) != 0;
        auto fill = static_cast<size_t>(s.padding);
        auto textLen = static_cast<size_t>(s.textLen);
        if (!left && !zero && fill > 0) {
            FillUnits(at, CharT(' '), fill);
            at += fill;
        }
        if (s.prefixLen > 0) {
            at[0] = s.prefix[0];
            if (s.prefixLen > 1)
                at[1] = s.prefix[1];
            at += s.prefixLen;
        }
        if (zero && !left && fill > 0) {
            FillUnits(at, CharT('0'), fill);
            at += fill;
        }
        if constexpr (kNarrow) {
            StoreText(at, static_cast<const char*>(s.text), textLen);
        } else if (s.textIsWide == 0) {
            StoreText(at, static_cast<const char*>(s.text), textLen);
        } else {
            StoreText(at, static_cast<const wchar_t*>(s.text), textLen);
        }
        if (left && fill > 0)
            FillUnits(at + textLen, CharT(' '), fill);
    }

    // The field may not fit, or its text needs converting: every unit goes through the sink's checks.
    INLINE_STEP Outcome EmitFieldBounded(const ConvSpec<CharT>& s, bool asciiText) {
        bool left = (s.flags & F_MINUS) != 0;
        bool zero = (s.flags & F_ZERO) != 0;
        auto fill = static_cast<size_t>(s.padding);
        if (!left && !zero && fill > 0 && !sink_.Fill(CharT(' '), fill))
            return Outcome::kTruncated;
        for (int i = 0; i < s.prefixLen; ++i) {
            if (!sink_.Put(s.prefix[i]))
                return Outcome::kTruncated;
        }
        if (zero && !left && fill > 0 && !sink_.Fill(CharT('0'), fill))
            return Outcome::kTruncated;
        Outcome outcome = EmitText(s, asciiText);
        if (outcome != Outcome::kOk)
            return outcome;
        if (left && fill > 0 && !sink_.Fill(CharT(' '), fill))
            return Outcome::kTruncated;
        return Outcome::kOk;
    }

    INLINE_STEP Outcome EmitText(const ConvSpec<CharT>& s, bool asciiText) {
        auto len = static_cast<size_t>(s.textLen);
        if (s.textIsWide != 0)
            return EmitWide(sink_, static_cast<const wchar_t*>(s.text), len);
        const auto* text = static_cast<const char*>(s.text);
        if constexpr (!kNarrow) {
            if (asciiText)
                return ToOutcome(sink_.WriteWidened(text, len));
        }
        return EmitNarrow(sink_, text, len);
    }

    CharT* out_;
    size_t count_;
    Sink<CharT> sink_;
    va_list& args_;
    char scratch_[SCRATCH_SIZE];
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_CONVERT_H
