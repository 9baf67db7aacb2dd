#include "views.h"

#include <cctype>

namespace otpctl {
namespace {

// Gives both notations, as in "0x01 (1)", except for 0xFF, which is shown as "0xFF (none set)".
std::string StatusByteText(const std::optional<int>& value) {
    if (!value)
        return "-";
    return HexByte(*value) + (*value == 0xFF ? " (none set)" : " (" + std::to_string(*value) + ")");
}

}  // namespace

std::string UpperHex(const uint8_t* data, size_t length) {
    std::string hex = HexOf(data, length);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

Json HeaderJson(unsigned int position, const HeaderView& h) {
    Json doc{{"position", position},
             {"name", PositionName(position)},
             {"version", h.version},
             {"length", h.length},
             {"digest", HexOf(h.digest.data(), h.digest.size())},
             {"fuseId", UpperHex(h.fuseId.data(), h.fuseId.size())},
             {"statusByte", nullptr},
             {"storedBy", StoredByKey(h.processName)},
             {"processName", nullptr}};
    if (h.statusByte)
        doc["statusByte"] = *h.statusByte;
    if (h.processName != '\0')
        doc["processName"] = std::string(1, h.processName);
    return doc;
}

void PrintHeader(std::ostream& out, unsigned int position, const HeaderView& h, const std::string& indent) {
    Fields f;
    f.Add("position", std::to_string(position) + " (" + PositionName(position) + ")");
    f.Add("version", std::to_string(h.version));
    f.Add("body length", std::to_string(h.length) + " bytes");
    f.Add("body digest", GroupHex(HexOf(h.digest.data(), h.digest.size())));
    f.Add("fuse ID", GroupHex(UpperHex(h.fuseId.data(), h.fuseId.size())));
    f.Add("status byte", StatusByteText(h.statusByte));
    // Starting from a std::string makes the char append as text; adding it to the bare literal
    // would move the pointer instead.
    std::string process = h.processName == '\0' ? "-" : std::string("process \"") + h.processName + "\"";
    f.Add("stored by", StoredByText(h.processName) + " (" + process + ")");
    f.Print(out, indent);
}

Json StatusJson(unsigned int position, const PositionStatus& s) {
    Json row{{"position", position},     {"name", PositionName(position)},
             {"supported", s.supported}, {"status", nullptr},
             {"meaning", nullptr},       {"length", nullptr},
             {"storedBy", nullptr}};
    if (s.status) {
        row["status"] = *s.status;
        row["meaning"] = StatusMeaning(*s.status);
    }
    // The length decides whether storedBy is filled, so without one it stays null and not
    // "unknown". StatusTable applies the same rule.
    if (s.length) {
        row["length"] = *s.length;
        row["storedBy"] = StoredByKey(s.processName);
    }
    return row;
}

Table StatusTable(const std::vector<unsigned int>& positions, const std::vector<PositionStatus>& statuses) {
    // Five flags for six columns: Table fills in the last as left-aligned, and only LENGTH lines
    // up on the right.
    Table table({"POS", "NAME", "SUPPORT", "STATUS", "LENGTH", "STORED BY"}, {false, false, false, false, true});
    // Entry i of both lists must describe the same position. The shorter list ends the table, so
    // surplus entries get no row.
    for (size_t i = 0; i < positions.size() && i < statuses.size(); ++i) {
        const PositionStatus& s = statuses[i];
        // queried is tested first, so a refused query reads "query failed" whatever status holds.
        // StatusJson has no key for this.
        std::string status = !s.queried ? "query failed"
                             : s.status ? std::to_string(*s.status) + " " + StatusMeaning(*s.status)
                                        : "-";
        table.AddRow({std::to_string(positions[i]), PositionName(positions[i]), s.supported ? "yes" : "no", status,
                      s.length ? std::to_string(*s.length) : "-", s.length ? StoredByText(s.processName) : "-"});
    }
    return table;
}

}  // namespace otpctl
