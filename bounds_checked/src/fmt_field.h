// The one emitter of a conversion's field: fill, prefix, zeros, text and trailing fill by the record's width and
// flags, stored into room asked of the sink once. A field cut by the end of the output keeps its leading units.
#ifndef BOUNDS_CHECKED_FMT_FIELD_H
#define BOUNDS_CHECKED_FMT_FIELD_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fmt_sink.h"
#include "fmt_tables.h"

namespace otp::fmt {

// What one engine call works with: the bounded output, the caller's arguments (walked in place) and the
// scratch space for digits and single characters.
template <typename CharT>
struct Output {
    Output(CharT* out, size_t count, va_list& arguments) : sink(out, count), args(arguments) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Sink<CharT> sink;
    va_list& args;
    char scratch[SCRATCH_SIZE];
};

// The sign of a signed value: "-" for a negative one, else "+" or " " by the flags, else none.
inline char SignOf(uint32_t flags, bool negative) {
    return negative ? '-' : (flags & F_PLUS) != 0 ? '+' : (flags & F_SPACE) != 0 ? ' ' : '\0';
}

template <typename CharT>
void SetSignPrefix(ConvSpec<CharT>& s) {
    char sign = SignOf(s.flags, (s.flags & F_NEG_VALUE) != 0);
    s.prefix[0] = CharT(sign);
    s.prefixLen = sign != '\0' ? 1 : 0;
}

// Whether the text can be stored unit for unit: text of the output's own kind, or ASCII text (integer digits,
// "(nil)", floating-point digits, most strings) in the wide engine.
template <typename CharT>
bool TextStoresDirectly(const ConvSpec<CharT>& s, bool asciiText) {
    if constexpr (std::is_same_v<CharT, char>) {
        return s.textIsWide == 0;
    } else {
        return s.textIsWide != 0 || asciiText ||
               IsAscii(static_cast<const char*>(s.text), static_cast<size_t>(s.textLen));
    }
}

// asciiText: the text is known to be ASCII.
template <typename CharT>
__attribute__((always_inline)) inline Outcome EmitField(Sink<CharT>& sink, const ConvSpec<CharT>& s, bool asciiText) {
    auto textLen = static_cast<size_t>(s.textLen);
    auto prefixLen = static_cast<size_t>(s.prefixLen);
    auto width = static_cast<size_t>(s.width);
    size_t fill = width > textLen + prefixLen ? width - textLen - prefixLen : 0;
    // "-" puts the fill after the text; else "0" puts it after the prefix; else it goes first.
    size_t lead = 0;
    size_t zeros = 0;
    size_t trail = 0;
    if (fill != 0) {
        if ((s.flags & F_MINUS) != 0)
            trail = fill;
        else if ((s.flags & F_ZERO) != 0)
            zeros = fill;
        else
            lead = fill;
    }
    bool direct = TextStoresDirectly(s, asciiText);
    // Text to be converted goes through the sink after the leading part: the room asked for stops before it.
    size_t want = direct ? fill + prefixLen + textLen : lead + prefixLen + zeros;
    size_t room = want <= sink.Remaining() ? want : sink.Remaining();
    Sink<CharT> to(sink.Claim(room), room);
    if (lead != 0)
        to.Fill(CharT(' '), lead);
    for (size_t i = 0; i < prefixLen; ++i)
        to.Put(s.prefix[i]);
    if (zeros != 0)
        to.Fill(CharT('0'), zeros);
    if (direct) {
        if (sizeof(CharT) > 1 && s.textIsWide != 0)
            to.Write(static_cast<const CharT*>(s.text), textLen);
        else
            to.Write(static_cast<const char*>(s.text), textLen);
        if (trail != 0)
            to.Fill(CharT(' '), trail);
        return ToOutcome(room == want);
    }
    if (room < want)
        return Outcome::kTruncated;
    // Text the locale must convert goes through the sink character by character.
    using OtherT = std::conditional_t<std::is_same_v<CharT, char>, wchar_t, char>;
    Outcome outcome = EmitConverted(sink, static_cast<const OtherT*>(s.text), textLen);
    if (outcome != Outcome::kOk || trail == 0)
        return outcome;
    return ToOutcome(sink.Fill(CharT(' '), trail));
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_FIELD_H
