// The formatting engine shared by the narrow and the wide entry points: a table-driven parser over the format,
// the integer, character, string and pointer conversions done here, floating point handed to the platform, and
// field emission into a bounded sink.
#ifndef BOUNDS_CHECKED_FMT_ENGINE_H
#define BOUNDS_CHECKED_FMT_ENGINE_H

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

// The parser's per-character steps are forced inline so the format cursor and the state stay in registers.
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
class Engine {
public:
    static constexpr bool kNarrow = std::is_same_v<CharT, char>;

    // count is at least 1 and the output has room for count units; args is walked in place.
    Engine(CharT* out, size_t count, va_list& args) : out_(out), count_(count), sink_(out, count), args_(args) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int Run(const CharT* format) {
        if (format[0] == CharT{0}) {
            out_[0] = CharT{0};
            return 0;
        }
        uint8_t state = ST_TEXT;
        Outcome outcome = Outcome::kOk;
        const CharT* p = format;
        while (*p != CharT{0}) {
            if (*p != CharT('%')) {
                // Outside a specification (ST_TEXT or ST_CONVERSION) every character but "%" leads to ST_TEXT and
                // is emitted: copy the whole run at once.
                const CharT* end = TextRunEnd(p + 1);
                state = ST_TEXT;
                if (!sink_.Write(p, static_cast<size_t>(end - p))) {
                    outcome = Outcome::kTruncated;
                    break;
                }
                p = end;
                continue;
            }
            outcome = Specification(p, state);
            if (outcome != Outcome::kOk)
                break;
        }
        if (outcome == Outcome::kOk && state != ST_TEXT && state != ST_CONVERSION)
            outcome = Outcome::kError;
        return Finish(outcome);
    }

private:
    // First "%" or terminator at or after p.
    static const CharT* TextRunEnd(const CharT* p) {
        if constexpr (kNarrow) {
            return strchrnul(p, '%');
        } else {
            while (*p != L'\0' && *p != L'%')
                ++p;
            return p;
        }
    }

    // Runs the state machine from the "%" at p until it leaves the specification (a conversion, "%%" or a
    // dropped "I") or the format ends; p is left after the last character read.
    INLINE_STEP Outcome Specification(const CharT*& p, uint8_t& state) {
        uint8_t current = NEXT_STATE[CL_PERCENT][state];
        ResetSpec(p);
        for (++p; *p != CharT{0}; ++p) {
            uint8_t next = NEXT_STATE[ClassOf(*p)][current];
            if (next == ST_INVALID) {
                state = current;
                return Outcome::kError;
            }
            uint8_t previous = current;
            current = next;
            Outcome outcome = Act(previous, p, current);
            if (outcome != Outcome::kOk || current == ST_TEXT || current == ST_CONVERSION) {
                ++p;
                state = current;
                return outcome;
            }
        }
        state = current;
        return Outcome::kOk;
    }

    int Finish(Outcome outcome) {
        if (outcome == Outcome::kOk && sink_.Remaining() > 0) {
            sink_.TerminateHere();
            return sink_.Written();
        }
        if (outcome == Outcome::kError && sink_.Remaining() > 0) {
            out_[0] = CharT{0};
            return FMT_ERROR;
        }
        // The output is exhausted: keep the first count - 1 units.
        out_[count_ - 1] = CharT{0};
        return FMT_TRUNCATED;
    }

    // Performs the action of the state just entered on the character at p; may consume characters after it and
    // may send the parser back to text.
    INLINE_STEP Outcome Act(uint8_t previous, const CharT*& p, uint8_t& state) {
        switch (state) {
            case ST_TEXT:
                return ToOutcome(sink_.Put(*p));
            case ST_PERCENT:
                ResetSpec(p);
                return Outcome::kOk;
            case ST_FLAGS:
                AddFlag(*p);
                return Outcome::kOk;
            case ST_WIDTH:
                return TakeWidth(*p, previous);
            case ST_DOT:
                spec_.precision = 0;
                return Outcome::kOk;
            case ST_PRECISION:
                return TakePrecision(*p);
            case ST_MODIFIER:
                return TakeModifier(p, state);
            default:
                return Convert(p);
        }
    }

    INLINE_STEP void ResetSpec(const CharT* at) {
        spec_.flags = 0;
        spec_.width = 0;
        spec_.precision = -1;
        spec_.widthFromArg = 0;
        spec_.precisionFromArg = 0;
        spec_.textLen = 0;
        spec_.textIsWide = 0;
        spec_.prefixLen = 0;
        specStart_ = at;
        modifierStart_ = nullptr;
    }

    INLINE_STEP void AddFlag(CharT c) {
        switch (c) {
            case CharT(' '):
                spec_.flags |= F_SPACE;
                break;
            case CharT('#'):
                spec_.flags |= F_HASH;
                break;
            case CharT('+'):
                spec_.flags |= F_PLUS;
                break;
            case CharT('-'):
                spec_.flags |= F_MINUS;
                break;
            default:
                spec_.flags |= F_ZERO;
                break;
        }
    }

    INLINE_STEP Outcome TakeWidth(CharT c, uint8_t previous) {
        if (c == CharT('*')) {
            long long value = va_arg(args_, int);
            spec_.widthFromArg = 1;
            if (value < 0) {
                spec_.flags |= F_MINUS;
                value = -value;
            }
            if (value > WIDTH_ARG_MAX)
                return Outcome::kError;
            spec_.width = static_cast<int>(value);
            return Outcome::kOk;
        }
        if (spec_.widthFromArg != 0)
            return spec_.width > WIDTH_ARG_MAX ? Outcome::kError : Outcome::kOk;
        if (previous != ST_WIDTH)
            spec_.width = 0;
        if (spec_.width > DIGIT_BOUND)
            return Outcome::kError;
        spec_.width = spec_.width * 10 + static_cast<int>(c - CharT('0'));
        return Outcome::kOk;
    }

    INLINE_STEP Outcome TakePrecision(CharT c) {
        if (c == CharT('*')) {
            int value = va_arg(args_, int);
            spec_.precisionFromArg = 1;
            if (value > WIDTH_ARG_MAX)
                return Outcome::kError;
            spec_.precision = value < 0 ? -1 : value;
            return Outcome::kOk;
        }
        if (spec_.precisionFromArg != 0)
            return Outcome::kOk;
        if (spec_.precision > DIGIT_BOUND)
            return Outcome::kError;
        spec_.precision = spec_.precision * 10 + static_cast<int>(c - CharT('0'));
        return Outcome::kOk;
    }

    static bool IsI64Conversion(CharT c) {
        return c == CharT('X') || c == CharT('d') || c == CharT('i') || c == CharT('o') || c == CharT('u') ||
               c == CharT('x');
    }

    INLINE_STEP Outcome TakeModifier(const CharT*& p, uint8_t& state) {
        if (modifierStart_ == nullptr)
            modifierStart_ = p;
        uint32_t& flags = spec_.flags;
        switch (*p) {
            case CharT('h'):
                if (p[1] == CharT('h')) {
                    flags |= F_HH;
                    ++p;
                } else {
                    flags |= F_H;
                }
                break;
            case CharT('l'):
                if (p[1] == CharT('l')) {
                    flags |= F_LL;
                    ++p;
                } else {
                    flags |= F_L;
                }
                break;
            case CharT('L'):
            case CharT('q'):
                flags |= F_LL | F_LONG_DOUBLE;
                break;
            case CharT('z'):
            case CharT('Z'):
                flags |= F_Z;
                break;
            case CharT('t'):
                flags |= F_T;
                break;
            case CharT('j'):
                flags |= F_J;
                break;
            case CharT('w'):
                flags |= F_WIDE;
                break;
            case CharT('I'):
                return TakeI(p, state);
            default:
                break;  // "N"
        }
        return Outcome::kOk;
    }

    // "I" is a size only before "32", "64" or an integer conversion; anywhere else the letter is plain text and
    // the specification before it is dropped.
    INLINE_STEP Outcome TakeI(const CharT*& p, uint8_t& state) {
        spec_.flags |= F_I64;
        if (p[1] == CharT('3') && p[2] == CharT('2')) {
            spec_.flags &= ~static_cast<uint32_t>(F_I64);
            p += 2;
        } else if (p[1] == CharT('6') && p[2] == CharT('4')) {
            p += 2;
        } else if (!IsI64Conversion(p[1])) {
            state = ST_TEXT;
            return ToOutcome(sink_.Put(CharT('I')));
        }
        return Outcome::kOk;
    }

    Outcome Convert(const CharT* p) {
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

    uint64_t TakeIntegerArg() {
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

    void SetHexPrefix() {
        spec_.prefix[0] = CharT('0');
        spec_.prefix[1] = static_cast<CharT>(static_cast<unsigned char>(spec_.digits[PREFIX_LETTER]));
        spec_.prefixLen = 2;
    }

    Outcome FormatInteger(CharT conv) {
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

    void SetSignPrefix() {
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

    Outcome FormatString(CharT conv) {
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
        size_t n = 0;
        for (const CharT* c = specStart_; c < stop; ++c)
            copy[n++] = static_cast<char>(*c & 0xFF);
        if ((spec_.flags & F_LONG_DOUBLE) != 0)
            copy[n++] = 'L';
        copy[n++] = static_cast<char>(*conv & 0xFF);
        copy[n] = '\0';
    }

    Outcome FormatFloat(const CharT* conv) {
        ConvSpec<CharT>& s = spec_;
        FloatValue value{};
        // The value is taken even when it will not be shown, so later conversions get their own arguments.
        if ((s.flags & F_LONG_DOUBLE) != 0) {
            value.extended = va_arg(args_, long double);
        } else {
            value.plain = va_arg(args_, double);
        }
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

    Outcome EmitText() {
        const ConvSpec<CharT>& s = spec_;
        auto len = static_cast<size_t>(s.textLen);
        if (s.textIsWide != 0)
            return EmitWide(sink_, static_cast<const wchar_t*>(s.text), len);
        return EmitNarrow(sink_, static_cast<const char*>(s.text), len);
    }

    Outcome EmitField() {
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

#endif  // BOUNDS_CHECKED_FMT_ENGINE_H
