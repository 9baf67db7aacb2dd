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
    using Base::modifierStart_;
    using Base::out_;
    using Base::sink_;
    using Base::spec_;
    using Base::specStart_;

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
            if (SimpleSpecification(p, outcome))
                state = ST_CONVERSION;
            else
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
    INLINE_STEP bool SimpleSpecification(const CharT*& p, Outcome& outcome) {
        ResetSpec(p);
        const CharT* q = p + 1;
        uint8_t cls = ClassOf(*q);
        while (cls == CL_FLAG || cls == CL_ZERO) {
            AddFlag(*q);
            cls = ClassOf(*++q);
        }
        if (cls == CL_DIGIT) {
            if (TakeWidth(q, ST_FLAGS) != Outcome::kOk) {
                outcome = Outcome::kError;
                return true;
            }
            cls = ClassOf(*++q);
        }
        if (cls == CL_DOT) {
            spec_.precision = 0;
            cls = ClassOf(*++q);
            if (cls == CL_DIGIT || cls == CL_ZERO) {
                if (TakePrecision(q) != Outcome::kOk) {
                    outcome = Outcome::kError;
                    return true;
                }
                cls = ClassOf(*++q);
            }
        }
        while (cls == CL_MODIFIER) {
            if (*q == CharT('I'))
                return false;
            uint8_t unused = ST_MODIFIER;
            TakeModifier(q, unused);
            cls = ClassOf(*++q);
        }
        if (cls != CL_CONVERSION)
            return false;
        outcome = this->Convert(q);
        p = q + 1;
        return true;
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
                return TakeWidth(p, previous);
            case ST_DOT:
                spec_.precision = 0;
                return Outcome::kOk;
            case ST_PRECISION:
                return TakePrecision(p);
            case ST_MODIFIER:
                return TakeModifier(p, state);
            default:
                return this->Convert(p);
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

    INLINE_STEP Outcome TakeWidth(const CharT*& p, uint8_t previous) {
        CharT c = *p;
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
        // Every further digit would stay in ST_WIDTH with the same action: take the whole run here.
        int width = previous == ST_WIDTH ? spec_.width : 0;
        for (;;) {
            if (width > DIGIT_BOUND)
                return Outcome::kError;
            width = width * 10 + static_cast<int>(c - CharT('0'));
            if (!IsDigit(p[1]))
                break;
            c = *++p;
        }
        spec_.width = width;
        return Outcome::kOk;
    }

    INLINE_STEP Outcome TakePrecision(const CharT*& p) {
        CharT c = *p;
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
        int precision = spec_.precision;
        for (;;) {
            if (precision > DIGIT_BOUND)
                return Outcome::kError;
            precision = precision * 10 + static_cast<int>(c - CharT('0'));
            if (!IsDigit(p[1]))
                break;
            c = *++p;
        }
        spec_.precision = precision;
        return Outcome::kOk;
    }

    static bool IsDigit(CharT c) { return c >= CharT('0') && c <= CharT('9'); }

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
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_ENGINE_H
