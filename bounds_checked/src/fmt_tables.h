// Data that drives both formatting engines: character classes, the parser's transition table, the flag bits,
// the digit tables and the per-conversion record. Everything here is internal to the library.
#ifndef BOUNDS_CHECKED_FMT_TABLES_H
#define BOUNDS_CHECKED_FMT_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace otp::fmt {

// Engine results besides a non-negative count of units written.
constexpr int FMT_ERROR = -1;
constexpr int FMT_TRUNCATED = -2;

enum CharClass : uint8_t {
    CL_OTHER,
    CL_PERCENT,
    CL_DOT,
    CL_STAR,
    CL_ZERO,
    CL_DIGIT,
    CL_FLAG,
    CL_MODIFIER,
    CL_CONVERSION,
    CL_COUNT
};

enum State : uint8_t {
    ST_TEXT,
    ST_PERCENT,
    ST_FLAGS,
    ST_WIDTH,
    ST_DOT,
    ST_PRECISION,
    ST_MODIFIER,
    ST_CONVERSION,
    ST_INVALID,
    ST_COUNT
};

constexpr std::array<uint8_t, 256> MakeClassTable() {
    std::array<uint8_t, 256> table{};
    auto assign = [&table](const char* chars, CharClass cls) {
        for (; *chars != '\0'; ++chars)
            table[static_cast<unsigned char>(*chars)] = cls;
    };
    assign("%", CL_PERCENT);
    assign(".", CL_DOT);
    assign("*", CL_STAR);
    assign("0", CL_ZERO);
    assign("123456789", CL_DIGIT);
    assign(" #+-", CL_FLAG);
    assign("ILNZhjlqtwz", CL_MODIFIER);
    assign("CEFGSXcdefgiopsux", CL_CONVERSION);
    return table;
}

// Class of every narrow format character; a wide character is looked up here only when it is at most 0x7E.
inline constexpr std::array<uint8_t, 256> CHAR_CLASS = MakeClassTable();
constexpr unsigned WIDE_CLASS_LIMIT = 0x7E;

// Next state by [class][current state]; the columns are the states in order, ST_TEXT to ST_INVALID.
constexpr std::array<std::array<uint8_t, ST_COUNT>, CL_COUNT> MakeNextState() {
    constexpr uint8_t TXT = ST_TEXT, PCT = ST_PERCENT, FLG = ST_FLAGS, WID = ST_WIDTH, DOT = ST_DOT, PRE = ST_PRECISION,
                      MOD = ST_MODIFIER, CNV = ST_CONVERSION, BAD = ST_INVALID;
    return {{
        /* CL_OTHER      */ {TXT, BAD, BAD, BAD, BAD, BAD, BAD, TXT, TXT},
        /* CL_PERCENT    */ {PCT, TXT, BAD, BAD, BAD, BAD, BAD, PCT, TXT},
        /* CL_DOT        */ {TXT, DOT, DOT, DOT, BAD, BAD, BAD, TXT, TXT},
        /* CL_STAR       */ {TXT, WID, WID, BAD, PRE, BAD, BAD, TXT, TXT},
        /* CL_ZERO       */ {TXT, FLG, FLG, WID, PRE, PRE, BAD, TXT, TXT},
        /* CL_DIGIT      */ {TXT, WID, WID, WID, PRE, PRE, BAD, TXT, TXT},
        /* CL_FLAG       */ {TXT, FLG, FLG, FLG, BAD, BAD, BAD, TXT, TXT},
        /* CL_MODIFIER   */ {TXT, MOD, MOD, MOD, MOD, MOD, MOD, TXT, TXT},
        /* CL_CONVERSION */ {TXT, CNV, CNV, CNV, CNV, CNV, CNV, TXT, TXT},
    }};
}

inline constexpr std::array<std::array<uint8_t, ST_COUNT>, CL_COUNT> NEXT_STATE = MakeNextState();

// The lookups index NEXT_STATE with a class from CHAR_CLASS and a state from NEXT_STATE itself; both tables are
// checked here once so that no lookup can leave its row or column.
constexpr bool TablesInRange() {
    for (uint8_t cls : CHAR_CLASS) {
        if (cls >= CL_COUNT)
            return false;
    }
    for (const auto& row : NEXT_STATE) {
        for (uint8_t state : row) {
            if (state >= ST_COUNT)
                return false;
        }
    }
    return true;
}
static_assert(TablesInRange(), "format tables hold an out-of-range class or state");

// Outside a specification (after text or a conversion) only "%" leaves ST_TEXT: the engines copy the run of
// characters up to the next "%" at once.
constexpr bool OnlyPercentStartsSpecification() {
    for (uint8_t cls = 0; cls < CL_COUNT; ++cls) {
        uint8_t expected = cls == CL_PERCENT ? ST_PERCENT : ST_TEXT;
        if (NEXT_STATE[cls][ST_TEXT] != expected || NEXT_STATE[cls][ST_CONVERSION] != expected)
            return false;
    }
    return true;
}
static_assert(OnlyPercentStartsSpecification(), "text runs would swallow a character that starts a specification");

// The two tables above folded into one lookup per format character: next state by [current state][character].
// Derived from them at compile time, so it cannot disagree with them.
constexpr std::array<std::array<uint8_t, 256>, ST_COUNT> MakeSteps() {
    std::array<std::array<uint8_t, 256>, ST_COUNT> steps{};
    for (size_t state = 0; state < ST_COUNT; ++state) {
        for (size_t c = 0; c < 256; ++c)
            steps[state][c] = NEXT_STATE[CHAR_CLASS[c]][state];
    }
    return steps;
}

inline constexpr std::array<std::array<uint8_t, 256>, ST_COUNT> STEPS = MakeSteps();

inline uint8_t NextState(uint8_t state, char c) {
    return STEPS[state][static_cast<unsigned char>(c)];
}
// wchar_t may be signed or unsigned: a negative one turns into a large unsigned value, beyond the limit.
inline uint8_t NextState(uint8_t state, wchar_t c) {
    auto code = static_cast<uint32_t>(c);
    return code <= WIDE_CLASS_LIMIT ? STEPS[state][code] : NEXT_STATE[CL_OTHER][state];
}

enum Flag : uint32_t {
    F_PLUS = 0x1,
    F_SPACE = 0x2,
    F_MINUS = 0x4,
    F_ZERO = 0x8,
    F_L = 0x10,
    F_H = 0x20,
    F_SIGNED_CONV = 0x40,
    F_HASH = 0x80,
    F_NEG_VALUE = 0x100,
    F_OCTAL_ZERO = 0x200,
    F_LONG_DOUBLE = 0x400,
    F_WIDE = 0x800,
    F_LL = 0x1000,
    F_HH = 0x2000,
    F_PTR = 0x4000,
    F_I64 = 0x8000,
    F_T = 0x10000,
    F_Z = 0x20000,
    F_J = 0x40000,
    F_WIDTH_ARG = 0x80000,  // the width came from a "*"
    F_PRECISION_ARG = 0x100000,
};

// The bit of a character of CL_FLAG or CL_ZERO.
template <typename CharT>
constexpr uint32_t FlagOf(CharT c) {
    if (c == CharT(' '))
        return F_SPACE;
    if (c == CharT('#'))
        return F_HASH;
    if (c == CharT('+'))
        return F_PLUS;
    return c == CharT('-') ? F_MINUS : F_ZERO;
}

// Bounds of widths and precisions, all from the one bound of a "*" value, WIDTH_ARG_MAX. Written digits are
// refused once the value before the next digit exceeds WIDTH_ARG_MAX / 10, so written values reach
// WIDTH_ARG_MAX + 9; the floating-point precision limits (fmt_float.h) follow from it as well.
constexpr long long WIDTH_ARG_MAX = 214748360;
constexpr int DIGIT_BOUND = static_cast<int>(WIDTH_ARG_MAX / 10);
static_assert(DIGIT_BOUND * 10LL + 9 <= 2147483647LL, "a written width or precision must fit an int");
constexpr int INT_PRECISION_CAP = 512;

constexpr int SCRATCH_SIZE = 512;
constexpr const char* LOWER_DIGITS = "0123456789abcdefx";
constexpr const char* UPPER_DIGITS = "0123456789ABCDEFX";
constexpr int PREFIX_LETTER = 16;  // index of the hexadecimal prefix letter in a digit alphabet

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

// "00" to "99": two decimal digits per division halves the divisions of the common case.
inline constexpr std::array<char, 200> DECIMAL_PAIRS = MakeDigitPairs();

// Set up anew at each "%"; the radix, alphabet and prefix are set by each integer conversion before use. The
// record is a local of the engine, kept in registers: it holds no array (the scratch space is the engine's).
template <typename CharT>
struct ConvSpec {
    uint32_t flags;
    int width;
    const void* text;  // between the width and the precision: as neighbours gcc moves the two in one vector register
    int precision;
    int textLen;
    int textIsWide;
    int radix;
    const char* digits;
    CharT prefix[2];
    int prefixLen;
    // Where the specification starts in the format, for the copy handed to the platform with a floating-point
    // value.
    const CharT* start;
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_TABLES_H
