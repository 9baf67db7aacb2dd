/*
 * Keeps the functions registered for the commands, runs the one whose command CLI11 marked as
 * parsed, and prints a result either as JSON or for people.
 */
#include "commands.h"

#include <iostream>

namespace otpctl {

void CommandRegistry::Add(CLI::App* command, std::function<int()> run, bool createsRoot) {
    entries_.push_back(Entry{command, std::move(run), createsRoot});
}

int CommandRegistry::RunSelected(const Context& context) const {
    for (const Entry& entry : entries_) {
        if (!entry.command->parsed())
            continue;
        // The run function relies on the applied context, such as the device root, so this comes
        // first.
        context.Apply(entry.createsRoot);
        return entry.run();
    }
    throw UsageError("no command given (see otpctl --help)");
}

void Report(const Context& context, const Json& doc, const std::function<void()>& human) {
    if (context.json) {
        PrintJson(std::cout, doc);
    } else {
        human();
    }
}

}  // namespace otpctl
