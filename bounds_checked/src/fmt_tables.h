// Data that drives both formatting engines: character classes, the parser's transition table, the flag bits and
// the per-conversion record. Everything here is internal to the library.
#ifndef BOUNDS_CHECKED_FMT_TABLES_H
#define BOUNDS_CHECKED_FMT_TABLES_H

#include <array>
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

// Next state by [class][current state].
inline constexpr uint8_t NEXT_STATE[CL_COUNT][ST_COUNT] = {
    /* CL_OTHER      */ {0, 8, 8, 8, 8, 8, 8, 0, 0},
    /* CL_PERCENT    */ {1, 0, 8, 8, 8, 8, 8, 1, 0},
    /* CL_DOT        */ {0, 4, 4, 4, 8, 8, 8, 0, 0},
    /* CL_STAR       */ {0, 3, 3, 8, 5, 8, 8, 0, 0},
    /* CL_ZERO       */ {0, 2, 2, 3, 5, 5, 8, 0, 0},
    /* CL_DIGIT      */ {0, 3, 3, 3, 5, 5, 8, 0, 0},
    /* CL_FLAG       */ {0, 2, 2, 2, 8, 8, 8, 0, 0},
    /* CL_MODIFIER   */ {0, 6, 6, 6, 6, 6, 6, 0, 0},
    /* CL_CONVERSION */ {0, 7, 7, 7, 7, 7, 7, 0, 0},
};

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

// What each conversion letter does; only the letters of CL_CONVERSION are looked up.
enum ConversionKind : uint8_t { CK_NONE, CK_INTEGER, CK_CHAR, CK_STRING, CK_FLOAT };

constexpr std::array<uint8_t, 128> MakeConversionKinds() {
    std::array<uint8_t, 128> table{};
    auto assign = [&table](const char* chars, ConversionKind kind) {
        for (; *chars != '\0'; ++chars)
            table[static_cast<unsigned char>(*chars)] = kind;
    };
    assign("diouxXp", CK_INTEGER);
    assign("cC", CK_CHAR);
    assign("sS", CK_STRING);
    assign("eEfFgG", CK_FLOAT);
    return table;
}

inline constexpr std::array<uint8_t, 128> CONVERSION_KIND = MakeConversionKinds();

constexpr bool EveryConversionHasAKind() {
    for (unsigned c = 0; c < 256; ++c) {
        bool conversion = CHAR_CLASS[c] == CL_CONVERSION;
        if (conversion != (c < 128 && CONVERSION_KIND[c] != CK_NONE))
            return false;
    }
    return true;
}
static_assert(EveryConversionHasAKind(), "a conversion letter without a procedure, or a procedure without a letter");

// The engines read the common specifications without stepping through the table (see SimpleSpecification):
// flags and "0" first, then width digits, then "." and precision digits, then sizes, then the conversion.
// That reading is right only while the table sends each of those characters where the reading assumes.
constexpr bool SimplePathFollowsTable() {
    auto to = [](CharClass cls, State from) { return NEXT_STATE[cls][from]; };
    bool ok = CHAR_CLASS['0'] == CL_ZERO;
    for (char c = '1'; c <= '9'; ++c)
        ok = ok && CHAR_CLASS[static_cast<unsigned char>(c)] == CL_DIGIT;
    for (State from : {ST_PERCENT, ST_FLAGS}) {
        ok = ok && to(CL_FLAG, from) == ST_FLAGS && to(CL_ZERO, from) == ST_FLAGS && to(CL_DIGIT, from) == ST_WIDTH;
    }
    ok = ok && to(CL_DIGIT, ST_WIDTH) == ST_WIDTH && to(CL_ZERO, ST_WIDTH) == ST_WIDTH;
    for (State from : {ST_PERCENT, ST_FLAGS, ST_WIDTH})
        ok = ok && to(CL_DOT, from) == ST_DOT;
    for (State from : {ST_DOT, ST_PRECISION})
        ok = ok && to(CL_DIGIT, from) == ST_PRECISION && to(CL_ZERO, from) == ST_PRECISION;
    for (State from : {ST_PERCENT, ST_FLAGS, ST_WIDTH, ST_DOT, ST_PRECISION, ST_MODIFIER})
        ok = ok && to(CL_MODIFIER, from) == ST_MODIFIER && to(CL_CONVERSION, from) == ST_CONVERSION;
    return ok;
}
static_assert(SimplePathFollowsTable(), "the simple specification reading disagrees with the transition table");

inline uint8_t ClassOf(char c) {
    return CHAR_CLASS[static_cast<unsigned char>(c)];
}
inline uint8_t ClassOf(wchar_t c) {
    // Through unsigned, a negative signed wchar_t lands above the limit.
    return static_cast<uint32_t>(c) <= WIDE_CLASS_LIMIT ? CHAR_CLASS[static_cast<uint32_t>(c)] : uint8_t{CL_OTHER};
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
};

// Bounds of widths and precisions. A "*" value may be at most WIDTH_ARG_MAX; written digits are refused once
// the value before the next digit exceeds DIGIT_BOUND, so written values reach DIGIT_BOUND * 10 + 9.
constexpr long long WIDTH_ARG_MAX = 214748360;
constexpr int DIGIT_BOUND = 21474836;
constexpr int INT_PRECISION_CAP = 512;

constexpr int SCRATCH_SIZE = 512;
constexpr const char* LOWER_DIGITS = "0123456789abcdefx";
constexpr const char* UPPER_DIGITS = "0123456789ABCDEFX";
constexpr int PREFIX_LETTER = 16;  // index of the hexadecimal prefix letter in a digit alphabet

// Set up anew at each "%"; the radix, alphabet and prefix are set by each integer conversion before use. The
// record is a local of the engine, kept in registers: the scratch space it uses is the engine's own, reached
// through buffer, so that the record holds no array.
template <typename CharT>
struct ConvSpec {
    uint32_t flags;
    int width;
    int precision;
    int widthFromArg;
    int precisionFromArg;
    const void* text;
    int textLen;
    int textIsWide;
    int radix;
    const char* digits;
    CharT prefix[2];
    int prefixLen;
    int padding;
    char* buffer;  // SCRATCH_SIZE bytes
    // Where the specification and its first size letter (if any) are in the format, for the copy handed to
    // the platform with a floating-point value.
    const CharT* start;
    const CharT* sizeStart;
};

}  // namespace otp::fmt

#endif  // BOUNDS_CHECKED_FMT_TABLES_H
