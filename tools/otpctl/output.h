// What a person or a script sees: aligned tables, key-value blocks, hex in groups, and the one JSON document a
// command prints with --json.
#ifndef OTPCTL_OUTPUT_H
#define OTPCTL_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace otpctl {

using Json = nlohmann::ordered_json;

// "0123abcd 4567ef01 ..." : hex text cut into groups of `group` digits.
std::string GroupHex(const std::string& hex, size_t group = 8);
// Lower-case hex of raw bytes.
std::string HexOf(const uint8_t* data, size_t length);
// "0xA5", for status bytes and codes.
std::string HexByte(int value);

// Columns of left-aligned text; numbers may be right-aligned per column.
class Table {
public:
    explicit Table(std::vector<std::string> headers, std::vector<bool> rightAligned = {});
    void AddRow(std::vector<std::string> cells);
    void Print(std::ostream& out, const std::string& indent = "") const;

private:
    std::vector<std::string> headers_;
    std::vector<bool> right_;
    std::vector<std::vector<std::string>> rows_;
};

// "key    value" lines with the values in one column.
class Fields {
public:
    void Add(std::string key, std::string value);
    void Print(std::ostream& out, const std::string& indent = "") const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// Prints `doc` as the command's one JSON document: indented, or on one line when `compact` (for JSON-lines logs).
void PrintJson(std::ostream& out, const Json& doc, bool compact);

}  // namespace otpctl

#endif  // OTPCTL_OUTPUT_H
