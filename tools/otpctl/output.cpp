#include "output.h"

#include <algorithm>
#include <cstdio>

namespace otpctl {

// group is the loop's step, so it must be above zero. The last group may be short: ten digits in
// groups of 8 give eight digits, a space and two digits. Empty input gives an empty string.
std::string GroupHex(const std::string& hex, size_t group) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += group) {
        if (!out.empty())
            out += ' ';
        out += hex.substr(i, group);
    }
    return out;
}

std::string HexOf(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

// Only the low eight bits count, so -1 and 255 both give "0xFF".
std::string HexByte(int value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%02X", static_cast<unsigned int>(value) & 0xFFu);
    return text;
}

Table::Table(std::vector<std::string> headers, std::vector<bool> rightAligned)
    : headers_(std::move(headers)), right_(std::move(rightAligned)) {
    // Columns without a flag of their own become left-aligned, so callers may pass a shorter list
    // or none.
    right_.resize(headers_.size(), false);
}

void Table::AddRow(std::vector<std::string> cells) {
    // Keeps one cell per header: missing cells become empty, extra ones are dropped. Print indexes
    // widths and right_ by column and relies on this.
    cells.resize(headers_.size());
    rows_.push_back(std::move(cells));
}

void Table::Print(std::ostream& out, const std::string& indent) const {
    std::vector<size_t> widths(headers_.size());
    for (size_t c = 0; c < headers_.size(); ++c) {
        widths[c] = headers_[c].size();
        for (const auto& row : rows_)
            widths[c] = std::max(widths[c], row[c].size());
    }
    auto printRow = [&](const std::vector<std::string>& cells) {
        std::string line = indent;
        for (size_t c = 0; c < cells.size(); ++c) {
            std::string pad(widths[c] - cells[c].size(), ' ');
            bool last = c + 1 == cells.size();
            line += right_[c] ? pad + cells[c] : cells[c] + (last ? "" : pad);
            if (!last)
                line += "  ";
        }
        // Empty cells at the end of a row would otherwise leave padding and separators behind.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    };
    printRow(headers_);
    for (const auto& row : rows_)
        printRow(row);
}

void Fields::Add(std::string key, std::string value) {
    items_.emplace_back(std::move(key), std::move(value));
}

void Fields::Print(std::ostream& out, const std::string& indent) const {
    size_t width = 0;
    for (const auto& item : items_)
        width = std::max(width, item.first.size());
    for (const auto& item : items_)
        out << indent << item.first << std::string(width - item.first.size() + 2, ' ') << item.second << '\n';
}

// Texts from files (sensor names, event lines) may hold bytes that are not UTF-8; they are shown replaced rather
// than refused.
void PrintJson(std::ostream& out, const Json& doc, bool compact) {
    out << doc.dump(compact ? -1 : 2, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
}

}  // namespace otpctl
