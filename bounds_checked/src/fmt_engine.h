// The formatting engine shared by the narrow and the wide entry points: the transition table reads the format,
// fills one ConvSpec per specification and hands it to the conversions of fmt_convert.h.
#ifndef BOUNDS_CHECKED_FMT_ENGINE_H
#define BOUNDS_CHECKED_FMT_ENGINE_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "fmt_convert.h"
#include "fmt_sink.h"
#include "fmt_tables.h"

namespace otp::fmt {

template <typename CharT>
class Engine {
public:
    // count is at least 1 and the output has room for count units; args is walked in place.
    Engine(CharT* out, size_t count, va_list& args) : output_(out, count, args) {}

    __attribute__((always_inline)) int Run(const CharT* format) {
        const CharT* p = format;
        while (*p != CharT{0}) {
            Outcome outcome = *p == CharT('%') ? Specification(p) : Text(p);
            if (outcome != Outcome::kOk)
                return output_.sink.Finish(outcome);
        }
        return output_.sink.Finish(Outcome::kOk);
    }

private:
    // Characters outside a specification are emitted as they are, the whole run up to the next "%" at once.
    inline Outcome Text(const CharT*& p) {
        const CharT* end = TextRunEnd(p + 1);
        bool stored = output_.sink.Write(p, static_cast<size_t>(end - p));
        p = end;
        return ToOutcome(stored);
    }

    // First "%" or terminator at or after p.
    static const CharT* TextRunEnd(const CharT* p) {
        if constexpr (std::is_same_v<CharT, char>) {
            // Most runs between conversions are a character or two: look at those before calling the library.
            for (int i = 0; i < 2; ++i, ++p) {
                if (*p == '\0' || *p == '%')
                    return p;
            }
            return strchrnul(p, '%');
        } else {
            while (*p != L'\0' && *p != L'%')
                ++p;
            return p;
        }
    }

    static_assert(STEPS[ST_WIDTH][static_cast<unsigned char>('.')] == ST_DOT, "a width's point leads to ST_DOT");

    // Runs the table from the "%" at p until it leaves the specification: a conversion, "%%", a dropped "I",
    // or a character it refuses (the terminator among them); p is left after the last character used.
    __attribute__((always_inline)) inline Outcome Specification(const CharT*& p) {
        ConvSpec<CharT> s;
        Reset(s, p);
        uint8_t state = ST_PERCENT;
        for (;;) {
            ++p;
            state = NextState(state, *p);
            // Tested first: most specifications are a bare conversion letter.
            if (state == ST_CONVERSION) {
                Outcome outcome = Convert(output_, s, p);
                ++p;
                return outcome;
            }
            switch (state) {
                case ST_FLAGS:
                    s.flags |= FlagOf(*p);
                    break;
                case ST_WIDTH:
                    if (!TakeWidth(s, p))
                        return Outcome::kError;
                    // A width is often followed by a precision: its point is taken here, a step of the table
                    // fewer.
                    if (p[1] != CharT('.'))
                        break;
                    ++p;
                    state = ST_DOT;
                    [[fallthrough]];
                case ST_DOT:
                    s.precision = 0;
                    // Written digits after the point are taken here, a step of the table fewer; they lead to
                    // ST_PRECISION, and no "*" can have come before them.
                    if (p[1] >= CharT('0') && p[1] <= CharT('9')) {
                        ++p;
                        if (!TakeDigits(s.precision, p))
                            return Outcome::kError;
                        state = ST_PRECISION;
                    }
                    break;
                case ST_PRECISION:
                    if (!TakePrecision(s, p))
                        return Outcome::kError;
                    break;
                case ST_MODIFIER:
                    if (!TakeModifier(s, p))
                        return Emit(p);  // an "I" that is no size
                    break;
                case ST_TEXT:  // "%%"
                    return Emit(p);
                default:
                    return Outcome::kError;
            }
        }
    }

    Outcome Emit(const CharT*& p) {
        bool stored = output_.sink.Put(*p);
        ++p;
        return ToOutcome(stored);
    }

    void Reset(ConvSpec<CharT>& s, const CharT* at) {
        s.flags = 0;
        s.width = 0;
        s.precision = -1;
        s.textIsWide = 0;
        s.prefixLen = 0;
        s.start = at;
    }

    // false: a format error.
    bool TakeWidth(ConvSpec<CharT>& s, const CharT*& p) {
        if (*p == CharT('*')) {
            long long value = va_arg(output_.args, int);
            s.flags |= F_WIDTH_ARG;
            if (value < 0) {
                s.flags |= F_MINUS;
                value = -value;
            }
            if (value > WIDTH_ARG_MAX)
                return false;
            s.width = static_cast<int>(value);
            return true;
        }
        // A digit after a "*" width is ignored.
        if ((s.flags & F_WIDTH_ARG) != 0)
            return s.width <= WIDTH_ARG_MAX;
        return TakeDigits(s.width, p);
    }

    bool TakePrecision(ConvSpec<CharT>& s, const CharT*& p) {
        if (*p == CharT('*')) {
            int value = va_arg(output_.args, int);
            s.flags |= F_PRECISION_ARG;
            s.precision = value < 0 ? -1 : value;
            return value <= WIDTH_ARG_MAX;
        }
        return (s.flags & F_PRECISION_ARG) != 0 || TakeDigits(s.precision, p);
    }

    // The digit's value, or above 9 for any other unit. A wide unit is taken unsigned first: one near the bottom
    // of a signed wchar_t would overflow in signed arithmetic; a byte cannot.
    static unsigned DigitOf(CharT c) {
        if constexpr (sizeof(CharT) == 1) {
            return static_cast<unsigned>(c - '0');
        } else {
            return static_cast<unsigned>(c) - static_cast<unsigned>('0');
        }
    }

    // Sets value (the width or the precision) to the run of written digits at p, leaving p at its last digit:
    // every further digit would stay in the same state with the same action. A value above DIGIT_BOUND before a
    // digit is added is a format error.
    static bool TakeDigits(int& value, const CharT*& p) {
        int v = static_cast<int>(DigitOf(*p));
        for (unsigned next = DigitOf(p[1]); next <= 9; next = DigitOf(p[1])) {
            if (v > DIGIT_BOUND)
                return false;
            ++p;
            v = v * 10 + static_cast<int>(next);
        }
        value = v;
        return true;
    }

    // false: an "I" that is no size; the letter is then plain text and the specification before it is dropped.
    static __attribute__((always_inline)) bool TakeModifier(ConvSpec<CharT>& s, const CharT*& p) {
        // "hh" and "ll" are one size each.
        bool doubled = (*p == CharT('h') || *p == CharT('l')) && p[1] == *p;
        switch (*p) {
            case CharT('h'):
                s.flags |= doubled ? F_HH : F_H;
                break;
            case CharT('l'):
                s.flags |= doubled ? F_LL : F_L;
                break;
            case CharT('L'):
            case CharT('q'):
                s.flags |= F_LL | F_LONG_DOUBLE;
                break;
            case CharT('z'):
            case CharT('Z'):
                s.flags |= F_Z;
                break;
            case CharT('t'):
                s.flags |= F_T;
                break;
            case CharT('j'):
                s.flags |= F_J;
                break;
            case CharT('w'):
                s.flags |= F_WIDE;
                break;
            case CharT('I'):
                return TakeI(s, p);
            default:
                break;  // "N"
        }
        p += doubled ? 1 : 0;
        return true;
    }

    // "I" is a size only before "32", "64" or an integer conversion.
    static bool TakeI(ConvSpec<CharT>& s, const CharT*& p) {
        s.flags |= F_I64;
        bool is32 = p[1] == CharT('3') && p[2] == CharT('2');
        if (is32 || (p[1] == CharT('6') && p[2] == CharT('4'))) {
            if (is32)
                s.flags &= ~static_cast<uint32_t>(F_I64);
            p += 2;
            return true;
        }
        CharT c = p[1];
        return c == CharT('X') || c == CharT('d') || c == CharT('i') || c == CharT('o') || c == CharT('u') ||
               c == CharT('x');
    }

    Output<CharT> output_;
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_ENGINE_H
