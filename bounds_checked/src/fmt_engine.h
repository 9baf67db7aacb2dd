// The formatting engine shared by the narrow and the wide entry points: a table-driven parser over the format
// that fills one ConvSpec per specification and hands it to the conversions of fmt_convert.h.
#ifndef BOUNDS_CHECKED_FMT_ENGINE_H
#define BOUNDS_CHECKED_FMT_ENGINE_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "fmt_convert.h"
#include "fmt_sink.h"
#include "fmt_tables.h"

namespace otp::fmt {

constexpr int SHORT_RUN = 2;

template <typename CharT>
class Engine : private Conversions<CharT> {
    using Base = Conversions<CharT>;
    using Base::args_;
    using Base::count_;
    using Base::kNarrow;
    using Base::out_;
    using Base::scratch_;
    using Base::sink_;

public:
    Engine(CharT* out, size_t count, va_list& args) : Base(out, count, args) {}

    INLINE_STEP int Run(const CharT* format) {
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
            ConvSpec<CharT> spec;
            if (SimpleSpecification(p, spec, outcome))
                state = ST_CONVERSION;
            else
                outcome = Specification(p, spec, state);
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
        // Most runs between conversions are a few characters: look at those before calling the library.
        for (int i = 0; i < SHORT_RUN; ++i, ++p) {
            if (*p == CharT{0} || *p == CharT('%'))
                return p;
        }
        if constexpr (kNarrow) {
            return strchrnul(p, '%');
        } else {
            while (*p != L'\0' && *p != L'%')
                ++p;
            return p;
        }
    }

    // Reads the common specification "%" [flags] [width] ["." [precision]] [sizes] conversion, written digits
    // only and no "I" size, in one pass with the actions the table chooses for it (SimplePathFollowsTable holds
    // the grammar to the table). Returns false, having consumed nothing, for anything else: a "*", an "I", a
    // flag after the width, any character the table refuses, the end of the format. The machine then reads
    // the specification from its "%".
    INLINE_STEP bool SimpleSpecification(const CharT*& p, ConvSpec<CharT>& s, Outcome& outcome) {
        ResetSpec(s, p);
        const CharT* q = p + 1;
        // Most specifications are a bare conversion letter.
        if (ClassOf(*q) != CL_CONVERSION) {
            Reading reading = ReadSimpleParts(s, q);
            if (reading == Reading::kOther)
                return false;
            if (reading == Reading::kError) {
                outcome = Outcome::kError;
                return true;
            }
        }
        outcome = this->Convert(s, q);
        p = q + 1;
        return true;
    }

    enum class Reading { kConversion, kOther, kError };

    // Reads flags, width, precision and sizes from q on, leaving q at the first character that is none of them.
    INLINE_STEP Reading ReadSimpleParts(ConvSpec<CharT>& s, const CharT*& q) {
        uint8_t cls = ClassOf(*q);
        while (cls == CL_FLAG || cls == CL_ZERO) {
            AddFlag(s, *q);
            cls = ClassOf(*++q);
        }
        // Written digits only here: the width and precision do not come from arguments.
        if (cls == CL_DIGIT) {
            if (TakeDigits(s.width, q) != Outcome::kOk)
                return Reading::kError;
            cls = ClassOf(*++q);
        }
        if (cls == CL_DOT) {
            s.precision = 0;
            cls = ClassOf(*++q);
            if (cls == CL_DIGIT || cls == CL_ZERO) {
                if (TakeDigits(s.precision, q) != Outcome::kOk)
                    return Reading::kError;
                cls = ClassOf(*++q);
            }
        }
        while (cls == CL_MODIFIER) {
            if (*q == CharT('I'))
                return Reading::kOther;
            uint8_t unused = ST_MODIFIER;
            TakeModifier(s, q, unused);
            cls = ClassOf(*++q);
        }
        return cls == CL_CONVERSION ? Reading::kConversion : Reading::kOther;
    }

    // Runs the state machine from the "%" at p until it leaves the specification (a conversion, "%%" or a
    // dropped "I") or the format ends; p is left after the last character read.
    INLINE_STEP Outcome Specification(const CharT*& p, ConvSpec<CharT>& s, uint8_t& state) {
        uint8_t current = NEXT_STATE[CL_PERCENT][state];
        ResetSpec(s, p);
        for (++p; *p != CharT{0}; ++p) {
            uint8_t next = NEXT_STATE[ClassOf(*p)][current];
            if (next == ST_INVALID) {
                state = current;
                return Outcome::kError;
            }
            uint8_t previous = current;
            current = next;
            Outcome outcome = Act(s, previous, p, current);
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
    INLINE_STEP Outcome Act(ConvSpec<CharT>& s, uint8_t previous, const CharT*& p, uint8_t& state) {
        switch (state) {
            case ST_TEXT:
                return ToOutcome(sink_.Put(*p));
            case ST_PERCENT:
                ResetSpec(s, p);
                return Outcome::kOk;
            case ST_FLAGS:
                AddFlag(s, *p);
                return Outcome::kOk;
            case ST_WIDTH:
                return TakeWidth(s, p, previous);
            case ST_DOT:
                s.precision = 0;
                return Outcome::kOk;
            case ST_PRECISION:
                return TakePrecision(s, p);
            case ST_MODIFIER:
                return TakeModifier(s, p, state);
            default:
                return this->Convert(s, p);
        }
    }

    INLINE_STEP void ResetSpec(ConvSpec<CharT>& s, const CharT* at) {
        s.flags = 0;
        s.width = 0;
        s.precision = -1;
        s.widthFromArg = 0;
        s.precisionFromArg = 0;
        s.textLen = 0;
        s.textIsWide = 0;
        s.prefixLen = 0;
        s.buffer = scratch_;
        s.start = at;
        s.sizeStart = nullptr;
    }

    static INLINE_STEP void AddFlag(ConvSpec<CharT>& s, CharT c) {
        switch (c) {
            case CharT(' '):
                s.flags |= F_SPACE;
                break;
            case CharT('#'):
                s.flags |= F_HASH;
                break;
            case CharT('+'):
                s.flags |= F_PLUS;
                break;
            case CharT('-'):
                s.flags |= F_MINUS;
                break;
            default:
                s.flags |= F_ZERO;
                break;
        }
    }

    INLINE_STEP Outcome TakeWidth(ConvSpec<CharT>& s, const CharT*& p, uint8_t previous) {
        if (*p == CharT('*')) {
            long long value = va_arg(args_, int);
            s.widthFromArg = 1;
            if (value < 0) {
                s.flags |= F_MINUS;
                value = -value;
            }
            if (value > WIDTH_ARG_MAX)
                return Outcome::kError;
            s.width = static_cast<int>(value);
            return Outcome::kOk;
        }
        if (s.widthFromArg != 0)
            return s.width > WIDTH_ARG_MAX ? Outcome::kError : Outcome::kOk;
        // Every further digit would stay in ST_WIDTH with the same action: take the whole run here.
        if (previous != ST_WIDTH)
            s.width = 0;
        return TakeDigits(s.width, p);
    }

    INLINE_STEP Outcome TakePrecision(ConvSpec<CharT>& s, const CharT*& p) {
        if (*p == CharT('*')) {
            int value = va_arg(args_, int);
            s.precisionFromArg = 1;
            if (value > WIDTH_ARG_MAX)
                return Outcome::kError;
            s.precision = value < 0 ? -1 : value;
            return Outcome::kOk;
        }
        if (s.precisionFromArg != 0)
            return Outcome::kOk;
        return TakeDigits(s.precision, p);
    }

    // Adds the run of written digits at p to value (the width or the precision), leaving p at its last digit;
    // a value above DIGIT_BOUND before a digit is added is a format error.
    static INLINE_STEP Outcome TakeDigits(int& value, const CharT*& p) {
        int v = value;
        for (;;) {
            if (v > DIGIT_BOUND)
                return Outcome::kError;
            v = v * 10 + static_cast<int>(*p - CharT('0'));
            if (!IsDigit(p[1]))
                break;
            ++p;
        }
        value = v;
        return Outcome::kOk;
    }

    static bool IsDigit(CharT c) { return c >= CharT('0') && c <= CharT('9'); }

    static bool IsI64Conversion(CharT c) {
        return c == CharT('X') || c == CharT('d') || c == CharT('i') || c == CharT('o') || c == CharT('u') ||
               c == CharT('x');
    }

    INLINE_STEP Outcome TakeModifier(ConvSpec<CharT>& s, const CharT*& p, uint8_t& state) {
        if (s.sizeStart == nullptr)
            s.sizeStart = p;
        uint32_t& flags = s.flags;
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
                return TakeI(s, p, state);
            default:
                break;  // "N"
        }
        return Outcome::kOk;
    }

    // "I" is a size only before "32", "64" or an integer conversion; anywhere else the letter is plain text and
    // the specification before it is dropped.
    INLINE_STEP Outcome TakeI(ConvSpec<CharT>& s, const CharT*& p, uint8_t& state) {
        s.flags |= F_I64;
        if (p[1] == CharT('3') && p[2] == CharT('2')) {
            s.flags &= ~static_cast<uint32_t>(F_I64);
            p += 2;
        } else if (p[1] == CharT('6') && p[2] == CharT('4')) {
            p += 2;
        } else if (!IsI64Conversion(p[1])) {
            state = ST_TEXT;
            return ToOutcome(sink_.Put(CharT('I')));
        }
        return Outcome::kOk;
    }
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_ENGINE_H
