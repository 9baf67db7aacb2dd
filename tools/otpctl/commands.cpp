/*
 * Picks the command the parser matched, runs it, and records that its report went out. RunSelected
 * applies the context before the command's function, so that function sees the options in force.
 * Report and ReportedStatus share two globals, which lets the last-resort handler recover a
 * finished command's exit status.
 */
#include "commands.h"

#include <csignal>
#include <iostream>

namespace otpctl {

void CommandRegistry::Add(CLI::App* command, std::function<int()> run, bool createsRoot) {
    entries_.push_back(Entry{command, std::move(run), createsRoot});
}

int CommandRegistry::RunSelected(const Context& context) const {
    for (const Entry& entry : entries_) {
        if (!entry.command->parsed())
            continue;
        context.Apply(entry.createsRoot);
        return entry.run();
    }
    throw UsageError("no command given");
}

namespace {

// Written before the report and read by the last-resort handler, which must not allocate.
volatile sig_atomic_t g_reported = 0;
volatile sig_atomic_t g_reportedStatus = kExitOk;

}  // namespace

void Report(const Context& context, const Json& doc, const std::function<void()>& human, int status) {
    // The status is stored before printing and the flag raised after it, so output that throws
    // midway does not count as reported.
    g_reportedStatus = status;
    if (context.json) {
        PrintJson(std::cout, doc, context.compact);
    } else {
        human();
        std::cout.flush();
    }
    g_reported = 1;
}

bool ReportedStatus(int& status) noexcept {
    status = g_reportedStatus;
    return g_reported != 0;
}

}  // namespace otpctl
