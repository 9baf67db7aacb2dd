/*
 * Walks the CLI11 definitions and prints them as roff source. ManPage writes the fixed sections
 * and the global options, then calls WriteCommand for each named subcommand, which recurses until
 * it reaches commands that have no named subcommands. Text from the definitions goes through Roff,
 * directly or by way of Bold, Italic and Paragraphs, before macros are put around it; escaping
 * after that would spoil the macros.
 */
#include "man_page.h"

#include <sstream>
#include <vector>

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

}  // namespace

std::string ManPage(const CLI::App& app, const std::string& version) {
    std::ostringstream out;
    std::string summary;
    std::string description;
    SplitDescription(app.get_description(), summary, description);
    // No hyphenation: position names and option names must not be broken.
    out << ".TH OTPCTL 1 \"\" \"otpctl " << Roff(version) << "\" \"User Commands\"\n.nh\n";
    out << ".SH NAME\notpctl \\- " << Roff(summary) << "\n";
    out << ".SH SYNOPSIS\n"
        << Bold("otpctl") << " [" << Italic("OPTIONS") << "] " << Italic("COMMAND") << " [" << Italic("ARGUMENTS")
        << "]\n";
    out << ".SH DESCRIPTION\n" << Paragraphs(description) << "\n";
    out << ".PP\nThe options below may come before or after the command.\n";
    out << ".SH OPTIONS\n";
    // Reads the app's options directly, not through Arguments, so the help flag is listed here
    // although the command sections leave it out.
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_group().empty())
            WriteOption(out, *option);
    }
    out << ".SH COMMANDS\n";
    for (const CLI::App* command : Commands(app))
        WriteCommand(out, *command, command->get_name());
    return out.str();
}

}  // namespace otpctl
