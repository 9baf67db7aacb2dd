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

namespace otp::fmt {

enum class Outcome { kOk, kTruncated, kError };

// Copies n bytes, W <= n <= 2 * W, as two overlapping blocks of W bytes.
template <size_t W>
__attribute__((always_inline)) inline void CopyOverlapping(unsigned char* to, const unsigned char* from, size_t n) {
    unsigned char head[W];
    unsigned char tail[W];
    std::memcpy(head, from, W);
    std::memcpy(tail, from + n - W, W);
    std::memcpy(to, head, W);
    std::memcpy(to + n - W, tail, W);
}

// Copies n <= 32 bytes; short copies (digits, prefixes, most literal runs and strings) use two overlapping
// loads and stores of one width instead of a library call, touching no byte outside either range.
inline void CopyShort(unsigned char* to, const unsigned char* from, size_t n) {
    if (n >= 16) {
        CopyOverlapping<16>(to, from, n);
    } else if (n >= 8) {
        CopyOverlapping<8>(to, from, n);
    } else if (n >= 4) {
        CopyOverlapping<4>(to, from, n);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

constexpr size_t SHORT_COPY_BYTES = 32;
constexpr size_t SHORT_FILL_BYTES = 16;

// Fills n <= 16 bytes with two overlapping stores of one width.
inline void FillShort(unsigned char* to, unsigned char c, size_t n) {
    if (n >= 8) {
        uint64_t word = 0x0101010101010101ULL * c;
        std::memcpy(to, &word, 8);
        std::memcpy(to + n - 8, &word, 8);
    } else if (n >= 4) {
        uint32_t word = 0x01010101U * c;
        std::memcpy(to, &word, 4);
        std::memcpy(to + n - 4, &word, 4);
    } else if (n != 0) {
        to[0] = c;
        to[n / 2] = c;
        to[n - 1] = c;
    }
}

template <typename CharT>
__attribute__((always_inline)) inline void CopyUnits(CharT* to, const CharT* from, size_t n) {
    size_t bytes = n * sizeof(CharT);
    if (bytes <= SHORT_COPY_BYTES) {
        CopyShort(reinterpret_cast<unsigned char*>(to), reinterpret_cast<const unsigned char*>(from), bytes);
    } else {
        std::memcpy(to, from, bytes);
    }
}

template <typename CharT>
__attribute__((always_inline)) inline void FillUnits(CharT* to, CharT c, size_t n) {
    if constexpr (sizeof(CharT) == 1) {
        if (n <= SHORT_FILL_BYTES) {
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

// Narrow text into output of either kind, unit for unit; for wide output the text must be ASCII.
inline void StoreText(char* to, const char* from, size_t n) {
    CopyUnits(to, from, n);
}
inline void StoreText(wchar_t* to, const char* from, size_t n) {
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<wchar_t>(static_cast<unsigned char>(from[i]));
}
inline void StoreText(wchar_t* to, const wchar_t* from, size_t n) {
    CopyUnits(to, from, n);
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

    // Stores as many of the n units as fit; false when not all of them did.
    bool Write(const CharT* text, size_t n) {
        size_t fit = n <= remaining_ ? n : remaining_;
        CopyUnits(Claim(fit), text, fit);
        return fit == n;
    }

    // Narrow text stored unit for unit (ASCII text, for wide output), as much as fits; false when not all did.
    bool WriteWidened(const char* text, size_t n) {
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
    CharT* Position() const { return pos_; }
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
        if (static_cast<uint32_t>(wc) < 0x80) {  // wchar_t may be signed or unsigned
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
