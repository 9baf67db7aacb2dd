/*
 * Turns command-line text into checked values for the commands. The parsers take a `what` or
 * `option` string that goes into their error messages, so a caller passes the argument name as the
 * user typed it. ParsePosition is the common base: the list parser and the POS=VALUE parser both
 * hand their position text to it. Results come back normalised (position numbers, bare hex digits,
 * a range-checked integer), and bad input leaves by exception, so callers need no error returns.
 */
#include "args.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "errors.h"
#include "files.h"
#include "otp_access.h"

namespace otpctl {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::string PositionNamesHint() {
    std::string hint;
    for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p) {
        if (!hint.empty())
            hint += ", ";
        hint += PositionName(p);
    }
    return hint;
}

unsigned int ParsePosition(const std::string& what, const std::string& text) {
    // A number is accepted as exactly one digit, which the cast bound limits to '0' to '6' for
    // seven positions; "00" or "7" falls through to the name search and fails there.
    if (text.size() == 1 && text[0] >= '0' && text[0] < static_cast<char>('0' + OTP_POSITION_COUNT))
        return static_cast<unsigned int>(text[0] - '0');
    for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p) {
        if (strcasecmp(text.c_str(), PositionName(p).c_str()) == 0)
            return p;
    }
    throw UsageError(what + " " + Quoted(text) + ": unknown position (use 0 to 6 or " + PositionNamesHint() + ")");
}

std::vector<unsigned int> ParsePositionList(const std::string& what, const std::string& text) {
    std::vector<unsigned int> positions;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // A trailing comma is not dropped: "0," yields the items "0" and "", and the empty one
        // goes through ParsePosition like the rest.
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned int p = ParsePosition(what, item);
        for (unsigned int seen : positions) {
            // Compares parsed numbers, not text, so a position given once as a digit and once by
            // name counts as a repeat.
            if (seen == p)
                throw UsageError(what + " " + Quoted(text) + ": position " + item + " given twice");
        }
        positions.push_back(p);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return positions;
}

std::string ParseHex(const std::string& what, const std::string& text, size_t minDigits, size_t maxDigits) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ')
            continue;
        // The reported place is the 1-based index in the original text, blanks included: in "ab
        // x1" the bad character is 4.
        if (!std::isxdigit(c))
            throw UsageError(what + " " + Quoted(text) + ": not hex text (character " + std::to_string(i + 1) +
                             " is not a hex digit)");
        digits += static_cast<char>(c);
    }
    // The limits apply after blanks are dropped, so grouping does not use up digits.
    if (digits.size() < minDigits || digits.size() > maxDigits) {
        std::string expected = minDigits == maxDigits ? std::to_string(minDigits)
                                                      : std::to_string(minDigits) + " to " + std::to_string(maxDigits);
        throw UsageError(what + " " + Quoted(text) + ": " + std::to_string(digits.size()) + " hex digits, expected " +
                         expected);
    }
    return digits;
}

long ParseInteger(const std::string& what, const std::string& text, long min, long max) {
    const char* begin = text.c_str();
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // otherwise reject a good number below.
    errno = 0;
    long value = strtol(hex ? begin + 2 : begin, &end, hex ? 16 : 10);
    // strtol itself would skip leading blanks and take a plus sign; checking the first character
    // refuses " 5" and "+5".
    unsigned char first = text.empty() ? '\0' : static_cast<unsigned char>(text[hex ? 2 : 0]);
    bool digitsOnly = hex ? std::isxdigit(first) != 0 : std::isdigit(first) != 0 || (first == '-' && text.size() > 1);
    // The end pointer catches trailing text: "12x" stops at 'x' and is refused.
    if (!digitsOnly || *end != '\0' || end == begin)
        throw UsageError(what + " " + Quoted(text) + ": not a number");
    if (errno == ERANGE || value < min || value > max)
        throw UsageError(what + " " + Quoted(text) + ": out of range (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")");
    return value;
}

std::pair<unsigned int, std::string> ParseAssignment(const std::string& option, const std::string& text) {
    size_t equals = text.find('=');
    // Splits at the first '=', so "0=a=b" gives position 0 and value "a=b". An empty value passes
    // here; judging it is left to the caller.
    if (equals == std::string::npos || equals == 0)
        throw UsageError(option + " " + Quoted(text) + ": expected POS=VALUE");
    return {ParsePosition(option, text.substr(0, equals)), text.substr(equals + 1)};
}

std::string ReadOtpTextFile(const std::string& option, const std::string& path) {
    // A little room above the limit for a line end, so that only real excess is refused.
    Bytes raw = ReadInputFile(option, path, OTP_TEXT_MAX_LENGTH + 2);
    std::string text(raw.begin(), raw.end());
    // Strips the tail only: "ab12\r\n" becomes "ab12", while a blank or line break between digits
    // is refused by the scan below.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        throw UsageError(option + " " + path + ": empty, expected the hex text of an OTP block", Reason::kBadOtpText);
    // Excess length is an OperationError with kTooLong, while malformed text is a UsageError with
    // kBadOtpText.
    if (text.size() > OTP_TEXT_MAX_LENGTH)
        throw OperationError(option + " " + path + ": " + std::to_string(text.size()) + " characters, more than the " +
                                 std::to_string(OTP_TEXT_MAX_LENGTH) + " the library accepts",
                             Reason::kTooLong);
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            throw UsageError(
                option + " " + path + ": not hex text (character " + std::to_string(i + 1) + " is not a hex digit)",
                Reason::kBadOtpText);
    }
    // Two digits make one byte, so an odd count cannot be whole bytes.
    if (text.size() % 2 != 0)
        throw UsageError(option + " " + path + ": odd number of hex digits (" + std::to_string(text.size()) + ")",
                         Reason::kBadOtpText);
    return text;
}

}  // namespace otpctl
