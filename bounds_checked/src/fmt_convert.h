// The conversions done by the engines themselves (integers, pointers, characters, strings), the hand-over of
// floating point to the platform, and the emission of a field into the bounded sink. The parser in fmt_engine.h
// fills the ConvSpec and calls Convert at the conversion letter.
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
    INLINE_STEP Outcome Convert(const CharT* p) {
        switch (*p) {
            case CharT('d'):
            case CharT('i'):
            case CharT('o'):
            case CharT('u'):
            case CharT('x'):
            case CharT('X'):
            case CharT('p'):
                return FormatInteger(*p);
            case CharT('c'):
            case CharT('C'):
                return FormatChar(*p);
            case CharT('s'):
            case CharT('S'):
                return FormatString(*p);
            default:
                return FormatFloat(p);
        }
    }

    INLINE_STEP uint64_t TakeIntegerArg() {
        uint32_t& flags = spec_.flags;
        bool isSigned = (flags & F_SIGNED_CONV) != 0;
        uint64_t bits = 0;
        int64_t value = 0;
        if ((flags & F_PTR) != 0) {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va_arg(args_, void*)));
        } else if ((flags & (F_LL | F_I64 | F_L)) != 0) {
            if (isSigned)
                value = va_arg(args_, long long);
            else
                bits = va_arg(args_, unsigned long long);
        } else if ((flags & F_HH) != 0) {
            int arg = va_arg(args_, int);
            if (isSigned)
                value = static_cast<signed char>(arg);
            else
                bits = static_cast<unsigned char>(arg);
        } else if ((flags & F_H) != 0) {
            int arg = va_arg(args_, int);
            if (isSigned)
                value = static_cast<short>(arg);
            else
                bits = static_cast<unsigned short>(arg);
        } else if ((flags & (F_T | F_Z | F_J)) != 0) {
            if (isSigned)
                value = va_arg(args_, long long);
            else
                bits = va_arg(args_, unsigned long long);
        } else {
            if (isSigned)
                value = va_arg(args_, int);
            else
                bits = va_arg(args_, unsigned int);
        }
        if (isSigned) {
            if (value < 0) {
                flags |= F_NEG_VALUE;
                bits = 0 - static_cast<uint64_t>(value);  // two's complement: the most negative value too
            } else {
                bits = static_cast<uint64_t>(value);
            }
        }
        if ((flags & (F_L | F_LL | F_I64 | F_T | F_Z | F_J)) == 0)
            bits &= 0xFFFFFFFFU;
        return bits;
    }

    INLINE_STEP void SetHexPrefix() {
        spec_.prefix[0] = CharT('0');
        spec_.prefix[1] = static_cast<CharT>(static_cast<unsigned char>(spec_.digits[PREFIX_LETTER]));
        spec_.prefixLen = 2;
    }

    INLINE_STEP Outcome FormatInteger(CharT conv) {
        ConvSpec<CharT>& s = spec_;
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
                    SetHexPrefix();
                break;
            default:  // "p"
                s.precision = 0;
                s.flags |= F_PTR | F_I64 | F_HASH;
                s.radix = 16;
                SetHexPrefix();
                break;
        }
        uint64_t magnitude = TakeIntegerArg();
        char* end = s.buffer + SCRATCH_SIZE;
        char* first = end;
        if (magnitude == 0) {
            s.prefixLen = 0;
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
            SetSignPrefix();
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
        return EmitField();
    }

    INLINE_STEP void SetSignPrefix() {
        ConvSpec<CharT>& s = spec_;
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

    Outcome FormatChar(CharT conv) {
        ConvSpec<CharT>& s = spec_;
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
        if (wide) {
            wideChar_ = static_cast<wchar_t>(arg);
            s.text = &wideChar_;
        } else {
            s.buffer[0] = static_cast<char>(arg);
            s.text = s.buffer;
        }
        s.textIsWide = wide ? 1 : 0;
        s.textLen = 1;
        return EmitField();
    }

    INLINE_STEP Outcome FormatString(CharT conv) {
        ConvSpec<CharT>& s = spec_;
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
        return EmitField();
    }

    // Copies the specification for the platform: flags, width and precision as written, then only the size the
    // value is passed with ("L" for a long double), so the platform reads exactly the arguments it is given.
    void CopyFloatSpec(const CharT* conv, char* copy) const {
        const CharT* stop = modifierStart_ != nullptr ? modifierStart_ : conv;
        auto n = static_cast<size_t>(stop - specStart_);
        if constexpr (kNarrow) {
            CopyUnits(copy, specStart_, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                copy[i] = static_cast<char>(specStart_[i] & 0xFF);
        }
        if ((spec_.flags & F_LONG_DOUBLE) != 0)
            copy[n++] = 'L';
        copy[n++] = static_cast<char>(*conv & 0xFF);
        copy[n] = '\0';
    }

    Outcome FormatFloat(const CharT* conv) {
        // The value is taken even when it will not be shown, so later conversions get their own arguments.
        if ((spec_.flags & F_LONG_DOUBLE) != 0)
            return FormatFloatValue(conv, va_arg(args_, long double));
        return FormatFloatValue(conv, va_arg(args_, double));
    }

    template <typename V>
    Outcome FormatFloatValue(const CharT* conv, V value) {
        ConvSpec<CharT>& s = spec_;
        size_t specLen = static_cast<size_t>(conv - specStart_) + 1;
        char localSpec[LOCAL_SPEC_SIZE];
        std::unique_ptr<char[]> heapSpec;
        char* copy = localSpec;
        if (specLen >= LOCAL_SPEC_SIZE) {
            heapSpec.reset(new (std::nothrow) char[specLen + 1]);
            if (!heapSpec)
                return Outcome::kOk;
            copy = heapSpec.get();
        }
        CopyFloatSpec(conv, copy);
        FloatRequest request{s.flags, s.width, s.precision, s.widthFromArg != 0, s.precisionFromArg != 0, copy};
        std::unique_ptr<char[]> heapText;
        const char* text = nullptr;
        int len = FormatFloatText(request, value, s.buffer, heapText, &text);
        if (len <= 0)
            return Outcome::kOk;
        return EmitNarrow(sink_, text, static_cast<size_t>(len));
    }

    INLINE_STEP Outcome EmitText() {
        const ConvSpec<CharT>& s = spec_;
        auto len = static_cast<size_t>(s.textLen);
        if (s.textIsWide != 0)
            return EmitWide(sink_, static_cast<const wchar_t*>(s.text), len);
        return EmitNarrow(sink_, static_cast<const char*>(s.text), len);
    }

    INLINE_STEP Outcome EmitField() {
        ConvSpec<CharT>& s = spec_;
        long long padding = static_cast<long long>(s.width) - (static_cast<long long>(s.textLen) + s.prefixLen);
        s.padding = padding > 0 ? static_cast<int>(padding) : 0;
        auto fill = static_cast<size_t>(s.padding);
        bool left = (s.flags & F_MINUS) != 0;
        bool zero = (s.flags & F_ZERO) != 0;
        if (!left && !zero && fill > 0 && !sink_.Fill(CharT(' '), fill))
            return Outcome::kTruncated;
        if (s.prefixLen > 0 && !sink_.Write(s.prefix, static_cast<size_t>(s.prefixLen)))
            return Outcome::kTruncated;
        if (zero && !left && fill > 0 && !sink_.Fill(CharT('0'), fill))
            return Outcome::kTruncated;
        Outcome outcome = EmitText();
        if (outcome != Outcome::kOk)
            return outcome;
        if (left && fill > 0 && !sink_.Fill(CharT(' '), fill))
            return Outcome::kTruncated;
        return Outcome::kOk;
    }

    CharT* out_;
    size_t count_;
    Sink<CharT> sink_;
    va_list& args_;
    ConvSpec<CharT> spec_;
    const CharT* specStart_ = nullptr;
    const CharT* modifierStart_ = nullptr;
    wchar_t wideChar_ = 0;
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_CONVERT_H
