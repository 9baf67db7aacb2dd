// The engines' output sink and the conversions of narrow and wide text into either kind of output.
//
// The sink never stores at or past the unit count it was given: a unit that finds no room ends the call with
// a truncation, so a cut result always holds exactly the leading units of the full output.
#ifndef BOUNDS_CHECKED_FMT_SINK_H
#define BOUNDS_CHECKED_FMT_SINK_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "fmt_tables.h"
#include "small_copy.h"

namespace otp::fmt {

enum class Outcome { kOk, kTruncated, kError };

template <typename CharT>
__attribute__((always_inline)) inline void CopyUnits(CharT* to, const CharT* from, size_t n) {
    size_t bytes = n * sizeof(CharT);
    if (bytes <= kShortCopyMax) {
        CopyShort(reinterpret_cast<unsigned char*>(to), reinterpret_cast<const unsigned char*>(from), bytes);
    } else {
        std::memcpy(to, from, bytes);
    }
}

template <typename CharT>
inline void FillUnits(CharT* to, CharT c, size_t n) {
    if constexpr (sizeof(CharT) == 1) {
        if (n <= kShortFillMax) {
            FillShort(reinterpret_cast<unsigned char*>(to), static_cast<unsigned char>(c), n);
        } else {
            std::memset(to, c, n);
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = c;
    }
}

// Bytes below 0x80 (NUL aside) are the same character in every locale the engines meet, so such text may be
// stored into wide output unit for unit.
inline bool IsAscii(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0 || byte >= 0x80)
            return false;
    }
    return true;
}

// Text into output of either kind, unit for unit; narrow text for wide output must be ASCII.
template <typename CharT>
__attribute__((always_inline)) inline void StoreText(CharT* to, const CharT* from, size_t n) {
    CopyUnits(to, from, n);
}
inline void StoreText(wchar_t* to, const char* from, size_t n) {
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<wchar_t>(static_cast<unsigned char>(from[i]));
}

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

    // Stores as many of the n units as fit (narrow text into wide output must be ASCII); false when not all of
    // them did.
    template <typename FromT>
    bool Write(const FromT* text, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        StoreText(Claim(fit), text, fit);
        return fit == n;
    }

    bool Fill(CharT c, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        FillUnits(Claim(fit), c, fit);
        return fit == n;
    }

    // Hands out the next n units, n <= Remaining(), for the caller to store all of them. Every store goes through
    // a claim: moving the position before the units are stored spares reading it again after them (a store of
    // a character may alias it).
    CharT* Claim(size_t n) {
        CharT* at = pos_;
        pos_ += n;
        remaining_ -= n;
        return at;
    }

    size_t Remaining() const { return remaining_; }

    // The engine's result once the format has run: the units written, terminated; or a format error with an
    // empty output; or, when the output is exhausted, a truncation that keeps the first count - 1 units.
    int Finish(Outcome outcome) {
        if (outcome == Outcome::kOk && remaining_ > 0) {
            *pos_ = CharT{0};
            return static_cast<int>(pos_ - start_);
        }
        if (outcome == Outcome::kError && remaining_ > 0) {
            start_[0] = CharT{0};
            return FMT_ERROR;
        }
        start_[static_cast<size_t>(pos_ - start_) + remaining_ - 1] = CharT{0};
        return FMT_TRUNCATED;
    }

private:
    CharT* start_;
    CharT* pos_;
    size_t remaining_;
};

inline Outcome ToOutcome(bool allStored) {
    return allStored ? Outcome::kOk : Outcome::kTruncated;
}

// Wide text into narrow output: each character as its multibyte form in the current locale. A local conversion
// state keeps concurrent calls apart.
inline Outcome EmitConverted(Sink<char>& sink, const wchar_t* text, size_t len) {
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (size_t i = 0; i < len; ++i) {
        wchar_t wc = text[i];
        // Unsigned, a negative wchar_t is no ASCII character either.
        if (static_cast<uint32_t>(wc) < 0x80) {
            if (!sink.Put(static_cast<char>(wc)))
                return Outcome::kTruncated;
            continue;
        }
        size_t n = std::wcrtomb(bytes, wc, &state);
        if (n == static_cast<size_t>(-1))
            return Outcome::kError;
        for (size_t b = 0; b < n; ++b) {
            if (!sink.Put(bytes[b]))
                return Outcome::kTruncated;
        }
    }
    return Outcome::kOk;
}

// Narrow text into wide output: one wide character per multibyte character of the current locale, never
// looking past the len bytes of the text; a byte sequence the locale rejects (or a NUL) is an error.
inline Outcome EmitConverted(Sink<wchar_t>& sink, const char* text, size_t len) {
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
