// Turning argument text into values. Every failure is a UsageError whose one-line message names the argument
// and says what is wrong with it.
#ifndef OTPCTL_ARGS_H
#define OTPCTL_ARGS_H

#include <string>
#include <utility>
#include <vector>

namespace otpctl {

// A position given as 0 to 6 or as its name ("CAMERA_M" ... "CAMERA_M3", any letter case).
unsigned int ParsePosition(const std::string& what, const std::string& text);
// A comma-separated list of positions, each at most once.
std::vector<unsigned int> ParsePositionList(const std::string& what, const std::string& text);

// Hex text of `minDigits` to `maxDigits` digits; blanks between groups are dropped, letter case is kept.
std::string ParseHex(const std::string& what, const std::string& text, size_t minDigits, size_t maxDigits);
// An integer in decimal or with a 0x prefix, within [min, max].
long ParseInteger(const std::string& what, const std::string& text, long min, long max);
// "POS=VALUE" as given to --fuse-id and --sensor: the position and the value text.
std::pair<unsigned int, std::string> ParseAssignment(const std::string& option, const std::string& text);

// The OTP text kept in the file of option `option`: hex digits, an even number of them, trailing line ends
// dropped; at most what the library accepts.
std::string ReadOtpTextFile(const std::string& option, const std::string& path);

// "CAMERA_M, CAMERA_S, ..." for messages.
std::string PositionNamesHint();

}  // namespace otpctl

#endif  // OTPCTL_ARGS_H
