#include "man_page.h"

#include <sstream>
#include <vector>

#include "errors.h"
#include "otp_access.h"

namespace otpctl {
namespace {

// Text as roff shows it literally: backslashes and hyphens escaped, no line starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A dot or quote at the start of a line would be read as a roff request; the zero-width \&
        // in front makes it plain text. So ".x" becomes "\&.x", while "a.x" stays as it is.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

std::string Bold(const std::string& text) {
    return "\\fB" + Roff(text) + "\\fR";
}

std::string Italic(const std::string& text) {
    return "\\fI" + Roff(text) + "\\fR";
}

// The value's name without the list of allowed values CLI11 appends ("diag|hidl:{diag,hidl}").
std::string ValueName(const CLI::Option& option) {
    // Without a colon, find gives npos and substr keeps the whole name.
    std::string name = option.get_type_name();
    return name.substr(0, name.find(':'));
}

bool TakesMany(const CLI::Option& option) {
    return option.get_items_expected_max() > 1;
}

// "-o, --output FILE", or "POS" for a positional argument.
std::string OptionTerm(const CLI::Option& option) {
    if (option.nonpositional()) {
        std::string names = option.get_name(false, true);
        std::string term;
        size_t start = 0;
        for (;;) {
            size_t comma = names.find(',', start);
            // Each name is set in bold by itself, so the commas stay in roman type: "-o,--output"
            // gives two bold names joined by ", ". On the last name comma is npos, and the
            // oversized count makes substr take the rest.
            term += (term.empty() ? "" : ", ") + Bold(names.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        std::string value = ValueName(option);
        return value.empty() ? term : term + " " + Italic(value);
    }
    // A positional argument shows its value name, or its own name when it has no value name.
    return Italic(ValueName(option).empty() ? option.get_name(true) : ValueName(option));
}

// How the argument appears in a command's synopsis: "--otp FILE", "[--from diag|hidl]", "[POS ...]".
std::string SynopsisTerm(const CLI::Option& option) {
    std::string term;
    if (option.nonpositional()) {
        term = Bold(option.get_name());
        if (!ValueName(option).empty())
            term += " " + Italic(ValueName(option));
    } else {
        term = Italic(ValueName(option));
    }
    if (TakesMany(option))
        term += " ...";
    // Square brackets mark an argument that may be left out.
    return option.get_required() ? term : "[" + term + "]";
}

// The description as a sentence, with what the definition adds: required, repeatable.
std::string OptionText(const CLI::Option& option) {
    std::string text = option.get_description();
    // Positional arguments get no such note here; in the synopsis the absence of brackets shows
    // that they are required.
    if (option.get_required() && option.nonpositional())
        text += " (required)";
    // The full stop is added after "(required)", so "Input file" becomes "Input file (required)."
    // A text that already ends in a stop or question mark gets none.
    if (!text.empty() && text.back() != '.' && text.back() != '?')
        text += '.';
    if (TakesMany(option) && option.nonpositional())
        text += " May be given more than once.";
    return text;
}

void WriteOption(std::ostream& out, const CLI::Option& option) {
    out << ".TP\n" << OptionTerm(option) << "\n" << Roff(OptionText(option)) << "\n";
}

// Paragraphs of a description, blank-line separated in the help text.
std::string Paragraphs(const std::string& text) {
    // Escapes first, because Roff would otherwise put \& before the dot of each .PP and print it
    // as text.
    std::string out = Roff(text);
    // The replacement holds no two adjacent newlines, so the search from the start ends. A run of
    // three newlines takes two passes and leaves two .PP lines.
    for (size_t blank; (blank = out.find("\n\n")) != std::string::npos;)
        out.replace(blank, 2, "\n.PP\n");
    return out;
}

// The arguments of `command` other than its help flag, positional ones first, as CLI11 lists them.
std::vector<const CLI::Option*> Arguments(const CLI::App& command) {
    std::vector<const CLI::Option*> positional;
    std::vector<const CLI::Option*> named;
    for (const CLI::Option* option : command.get_options()) {
        // An empty group name is how CLI11 hides an option from its help, so such options stay out
        // of the page too.
        if (option == command.get_help_ptr() || option == command.get_help_all_ptr() || option->get_group().empty())
            continue;
        (option->nonpositional() ? named : positional).push_back(option);
    }
    positional.insert(positional.end(), named.begin(), named.end());
    return positional;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    // CLI11 keeps option groups among the subcommands, with an empty name. Commands and
    // OptionGroups split the two kinds by that name, and a group must not be printed as a command.
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

std::vector<const CLI::App*> OptionGroups(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty(); });
}

void WriteCommand(std::ostream& out, const CLI::App& command, const std::string& path) {
    std::vector<const CLI::App*> nested = Commands(command);
    // A command with nested commands gets no section of its own; its name just becomes part of the
    // path. A command "a" with a nested "b" is printed as "a b".
    if (!nested.empty()) {
        for (const CLI::App* sub : nested)
            WriteCommand(out, *sub, path + " " + sub->get_name());
        return;
    }
    std::string synopsis = Bold("otpctl " + path);
    for (const CLI::Option* option : Arguments(command))
        synopsis += " " + SynopsisTerm(*option);
    // The options of a group are shown as alternatives, as in "(--x FILE | --y HEX)", and are
    // listed in full after the command's own options.
    for (const CLI::App* group : OptionGroups(command)) {
        std::string choice;
        for (const CLI::Option* option : Arguments(*group))
            choice += (choice.empty() ? "" : " | ") + Bold(option->get_name()) + " " + Italic(ValueName(*option));
        synopsis += " (" + choice + ")";
    }
    // The full stop is added here, so a command's description is expected to come without one.
    out << ".SS " << Bold(path) << "\n" << synopsis << "\n.PP\n" << Roff(command.get_description()) << ".\n";
    for (const CLI::Option* option : Arguments(command))
        WriteOption(out, *option);
    for (const CLI::App* group : OptionGroups(command)) {
        for (const CLI::Option* option : Arguments(*group))
            WriteOption(out, *option);
        out << ".PP\n"
            << Roff(group->get_description()) << ": exactly one of "
            << (Arguments(*group).size() == 2 ? "the two" : "these") << " options is given.\n";
    }
}

// The description's first line is "otpctl: what it does."; the rest is the page's description.
void SplitDescription(const std::string& text, std::string& summary, std::string& rest) {
    size_t lineEnd = text.find('\n');
    summary = text.substr(0, lineEnd);
    rest = lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1);
    // Drops the blank lines after the summary, which would otherwise put an empty paragraph at the
    // top of DESCRIPTION.
    while (!rest.empty() && rest[0] == '\n')
        rest.erase(0, 1);
    const std::string prefix = "otpctl: ";
    // The NAME section prints "otpctl \-" itself, so the prefix is cut: "otpctl: reads data." ends
    // up as "reads data".
    if (summary.rfind(prefix, 0) == 0)
        summary = summary.substr(prefix.size());
    if (!summary.empty() && summary.back() == '.')
        summary.pop_back();
}

// The keys of every command's JSON document, the one place they are written down. Keys in brackets appear only
// when what they describe is there; "name[]" is an array of objects with the keys after the colon.
struct CommandKeys {
    const char* command;
    const char* keys;
};

const CommandKeys kCommandKeys[] = {
    {"sim init", "ok root provbank positions[]: position name fuseId supported sensor"},
    {"pack", "ok length compressedLength level fuseId checkDigest [position] [name] otpText|file"},
    {"write", "ok position name version length digest fuseId statusByte storedBy processName [interrupted]"},
    {"read", "ok position name length file digest"},
    {"erase", "ok position name erased"},
    {"set-status", "ok position name statusByte"},
    {"header", "ok position name version length digest fuseId statusByte storedBy processName"},
    {"status", "ok positions[]: position name supported status meaning length storedBy"},
    {"verify", "ok position name method match status meaning [error] [reason]"},
    {"identity",
     "ok position name sensor vendorCodeIndex moduleSnIndex vendorCode vendorName extendedName rewrittenName "
     "moduleSn [error] [reason]"},
    {"list", "ok positions[]: position name sensor"},
    {"event", "ok position name line event"},
    {"demo", "ok root kept steps[]: step title expected got ok"},
    {"--version", "ok otpctl boundsChecked"},
    {"any failure", "ok error reason"},
};

struct KeyMeaning {
    const char* key;
    const char* meaning;
};

const KeyMeaning kKeyMeanings[] = {
    {"ok", "true when the command did what was asked; false with error and reason"},
    {"error", "the one-line message also written to stderr"},
    {"reason", "a code from the list under EXIT STATUS"},
    {"position", "the position number, 0 to 6"},
    {"name", "the position's name as the library writes it (CAMERA_M ...)"},
    {"length", "the body length in bytes (null when nothing is stored)"},
    {"digest", "SHA-256 of the body, 64 lower-case hex digits"},
    {"checkDigest", "the check digest a verified write takes (pack)"},
    {"file", "the file written (-o)"},
    {"otpText", "the OTP text, when no file was named"},
    {"compressedLength", "bytes of the zlib stream"},
    {"level", "the zlib level used"},
    {"fuseId", "the sensor's fuse-ID text, upper case"},
    {"version", "the header's version"},
    {"statusByte", "the EEPROM status byte, 0 to 255 (null when unreadable)"},
    {"storedBy", "diag, hidl or unknown: who stored the copy"},
    {"processName", "the header's process byte as text (\"3\" diag tool, \"2\" camera service)"},
    {"interrupted", "SIGINT or SIGTERM, when one was held through the write"},
    {"supported", "whether the position's sensor keeps an OTP copy"},
    {"status", "the status code of the stored copy (see STATUS CODES); null without support"},
    {"meaning", "the status code in words"},
    {"method", "check, otp or digest: what verify compared with"},
    {"match", "whether the stored copy matches"},
    {"sensor", "the sensor name the position's node announces"},
    {"erased", "true"},
    {"line", "the event line the event library logged"},
    {"event", "that line parsed"},
};

void WriteDefinition(std::ostream& out, const std::string& term, const std::string& text) {
    out << ".TP\n" << term << "\n" << Roff(text) << "\n";
}

void WriteExitStatus(std::ostream& out) {
    out << ".SH EXIT STATUS\n";
    WriteDefinition(out, Bold("0"), "Success.");
    WriteDefinition(out, Bold("1"), "The operation was tried and failed.");
    WriteDefinition(out, Bold("2"), "Bad usage: the command line, or a file it names, is wrong.");
    WriteDefinition(out, Bold("130") + ", " + Bold("143"),
                    "SIGINT or SIGTERM came during a write. The signal is held until the library call has "
                    "returned, which is then reported as usual; a second one ends otpctl at once.");
    out << ".PP\nEvery failure is one line on stderr. With " << Bold("--json") << " its document carries a "
        << Bold("reason") << ", one of the codes below; the exit status follows from "
        << "the reason alone, in every command.\n";
    for (size_t i = 0; i < kReasonCount; ++i)
        WriteDefinition(out, Bold(kReasons[i].code) + " (" + std::to_string(kReasons[i].exitStatus) + ")",
                        std::string(kReasons[i].meaning) + ".");
}

void WriteEnvironment(std::ostream& out) {
    out << ".SH ENVIRONMENT\n";
    WriteDefinition(out, Bold("OTP_DEVICE_ROOT"),
                    "The simulated device root, when --root is not given. Without either, the device's own paths "
                    "are used.");
    WriteDefinition(out, Bold("OTP_LOG_LEVEL"),
                    "debug, info or error: the library's log lines at or above it go to stderr (-v sets info, "
                    "-vv debug).");
    WriteDefinition(out, Bold("OTP_LOG_FILE"),
                    "A file that receives every log line of the library, whatever its level.");
    WriteDefinition(out, Bold("TMPDIR"),
                    "Where the library's log lines of a write are caught (default /tmp). The file has no name "
                    "there while it is used, so nothing is left behind.");
}

void WriteFiles(std::ostream& out) {
    out << ".SH FILES\nUnder the device root (or at these paths on the device):\n";
    for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p)
        WriteDefinition(out, Bold(PositionRow(p).fuseIdPath),
                        "The fuse-id file of position " + std::to_string(p) + " (" + PositionName(p) + ").");
    WriteDefinition(out, Bold("/data/vendor/camera/vexa_sensor") + Italic("N"),
                    "The sensor node of position N: the sensor name.");
    WriteDefinition(out, Bold("/data/vendor/provbank/"),
                    "The provbank stand-in's records, one file each (folder 0700, records 0600).");
    WriteDefinition(out, Bold("/data/log/beaconix/events.jsonl"), "The events the event stand-in sent.");
}

void WriteJsonOutput(std::ostream& out) {
    out << ".SH JSON OUTPUT\nWith " << Bold("--json")
        << " every run prints exactly one JSON document on stdout, indented, or on one line with " << Bold("--compact")
        << ". Every document carries " << Bold("ok") << "; a document with \\(lqok\\(rq: false also carries "
        << Bold("error") << " and " << Bold("reason")
        << ". A thing has one key name in every command. Keys are only ever added, never renamed or removed.\n"
        << ".SS Keys of each command\n"
        << "A key in brackets is there only when what it describes is; a key followed by [] holds an array of "
           "objects, each with the keys after the colon; a|b is one of the two.\n";
    for (const CommandKeys& entry : kCommandKeys)
        WriteDefinition(out, Bold(entry.command), entry.keys);
    out << ".SS What the keys hold\n";
    for (const KeyMeaning& entry : kKeyMeanings)
        WriteDefinition(out, Bold(entry.key), std::string(entry.meaning) + ".");
}

void WriteStatusCodes(std::ostream& out) {
    out << ".SH STATUS CODES\nThe status of a stored copy, as the library reports it:\n";
    WriteDefinition(out, Bold("0 valid"), "Header and body belong together and to the sensor fitted.");
    WriteDefinition(out, Bold("1 unreadable"), "Nothing is stored, or the header or body cannot be read.");
    WriteDefinition(out, Bold("2 other sensor"), "The copy was stored for another sensor than the one fitted.");
    WriteDefinition(out, Bold("3 damaged"),
                    "The body does not match the header's digest. A write cut short between its records (a "
                    "killed process, a power cut) leaves this; writing the copy again restores 0 valid.");
}

void WriteExamples(std::ostream& out) {
    out << ".SH EXAMPLES\nA simulated device, a packed body for the sensor at CAMERA_M, the verified write and the "
           "status table:\n.PP\n.nf\n.RS 4\n"
        << Roff(
               "otpctl --root /tmp/phone sim init\n"
               "otpctl --root /tmp/phone pack --position CAMERA_M --in cal.bin -o cal.otp\n"
               "otpctl --root /tmp/phone write CAMERA_M --otp cal.otp --check HASH\n"
               "otpctl --root /tmp/phone status 0 1 2\n")
        << ".RE\n.fi\n.PP\nThe same from a script, one JSON line per run, the OTP text from a pipe:\n.PP\n.nf\n.RS 4\n"
        << Roff(
               "otpctl --root /tmp/phone pack --position 0 --in cal.bin | otpctl --root /tmp/phone "
               "--json -c write 0 --otp - --check HASH\n")
        << ".RE\n.fi\n";
}

}  // namespace

std::string ManPage(const CLI::App& app, const std::string& version, const std::string& date) {
    std::ostringstream out;
    std::string summary;
    std::string description;
    SplitDescription(app.get_description(), summary, description);
    // No hyphenation: position names and option names must not be broken.
    out << ".TH OTPCTL 1 \"" << Roff(date) << "\" \"otpctl " << Roff(version) << "\" \"User Commands\"\n.nh\n";
    out << ".SH NAME\notpctl \\- " << Roff(summary) << "\n";
    out << ".SH SYNOPSIS\n"
        << Bold("otpctl") << " [" << Italic("OPTIONS") << "] " << Italic("COMMAND") << " [" << Italic("ARGUMENTS")
        << "]\n";
    out << ".SH DESCRIPTION\n" << Paragraphs(description) << "\n";
    out << ".PP\nThe options below may come before or after the command.\n";
    out << ".SH OPTIONS\n";
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_group().empty())
            WriteOption(out, *option);
    }
    out << ".SH COMMANDS\n";
    for (const CLI::App* command : Commands(app))
        WriteCommand(out, *command, command->get_name());
    WriteExitStatus(out);
    WriteEnvironment(out);
    WriteFiles(out);
    WriteJsonOutput(out);
    WriteStatusCodes(out);
    WriteExamples(out);
    return out.str();
}

}  // namespace otpctl
