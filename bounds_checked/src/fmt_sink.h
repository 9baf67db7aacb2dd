// The engines' output sink and the conversions of narrow and wide text into either kind of output.
//
// The sink never stores at or past the unit count it was given: a unit that finds no room ends the call with
// a truncation, so a cut result always holds exactly the leading units of the full output.
#ifndef BOUNDS_CHECKED_FMT_SINK_H
#define BOUNDS_CHECKED_FMT_SINK_H

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace otp::fmt {

enum class Outcome { kOk, kTruncated, kError };

constexpr size_t SHORT_COPY = 11;

template <typename CharT>
class Sink {
public:
    Sink(CharT* out, size_t count) : start_(out), pos_(out), remaining_(count) {}

    bool Put(CharT c) {
        if (remaining_ == 0)
            return false;
        *pos_++ = c;
        --remaining_;
        return true;
    }

    // Stores as many of the n units as fit; false when not all of them did. Short texts (digits, prefixes,
    // most literal runs) are cheaper to copy unit by unit than through a library call.
    bool Write(const CharT* text, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        if (fit > SHORT_COPY) {
            std::memcpy(pos_, text, fit * sizeof(CharT));
        } else {
            for (size_t i = 0; i < fit; ++i)
                pos_[i] = text[i];
        }
        pos_ += fit;
        remaining_ -= fit;
        return fit == n;
    }

    bool Fill(CharT c, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        for (size_t i = 0; i < fit; ++i)
            pos_[i] = c;
        pos_ += fit;
        remaining_ -= fit;
        return fit == n;
    }

    // Widens ASCII bytes; callers pass only bytes below 0x80, which every supported locale maps to themselves.
    bool WriteAscii(const char* text, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        for (size_t i = 0; i < fit; ++i)
            pos_[i] = static_cast<CharT>(static_cast<unsigned char>(text[i]));
        pos_ += fit;
        remaining_ -= fit;
        return fit == n;
    }

    size_t Remaining() const { return remaining_; }
    int Written() const { return static_cast<int>(pos_ - start_); }
    void TerminateHere() { *pos_ = CharT{0}; }

private:
    CharT* start_;
    CharT* pos_;
    size_t remaining_;
};

inline Outcome ToOutcome(bool allStored) {
    return allStored ? Outcome::kOk : Outcome::kTruncated;
}

// Narrow text into narrow output: copied.
inline Outcome EmitNarrow(Sink<char>& sink, const char* text, size_t len) {
    return ToOutcome(sink.Write(text, len));
}

// Wide text into wide output: copied.
inline Outcome EmitWide(Sink<wchar_t>& sink, const wchar_t* text, size_t len) {
    return ToOutcome(sink.Write(text, len));
}

// Wide text into narrow output: each character as its multibyte form in the current locale. A local conversion
// state keeps concurrent calls apart.
inline Outcome EmitWide(Sink<char>& sink, const wchar_t* text, size_t len) {
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (size_t i = 0; i < len; ++i) {
        wchar_t wc = text[i];
        if (wc >= 0 && wc < 0x80) {
            if (!sink.Put(static_cast<char>(wc)))
                return Outcome::kTruncated;
            continue;
        }
        size_t n = std::wcrtomb(bytes, wc, &state);
        if (n == static_cast<size_t>(-1))
            return Outcome::kError;
        if (!sink.Write(bytes, n))
            return Outcome::kTruncated;
    }
    return Outcome::kOk;
}

// Narrow text into wide output: one wide character per multibyte character of the current locale, never
// looking past the len bytes of the text; a byte sequence the locale rejects (or a NUL) is an error.
inline Outcome EmitNarrow(Sink<wchar_t>& sink, const char* text, size_t len) {
    std::mbstate_t state{};
    size_t maxBytes = 0;
    size_t i = 0;
    while (i < len) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte != 0 && byte < 0x80) {
            if (!sink.Put(static_cast<wchar_t>(byte)))
                return Outcome::kTruncated;
            ++i;
            continue;
        }
        if (maxBytes == 0)
            maxBytes = MB_CUR_MAX;
        size_t avail = len - i < maxBytes ? len - i : maxBytes;
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, text + i, avail, &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
            return Outcome::kError;
        if (!sink.Put(wc))
            return Outcome::kTruncated;
        i += n;
    }
    return Outcome::kOk;
}

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_SINK_H
