// The commands of otpctl. Each Add* function declares its commands' arguments on the CLI11 app and registers
// the function that runs them once the whole command line has been parsed and the context applied.
#ifndef OTPCTL_COMMANDS_H
#define OTPCTL_COMMANDS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

#include "context.h"
#include "errors.h"
#include "output.h"

namespace otpctl {

class CommandRegistry {
public:
    // `createsRoot`: the command may make a missing --root folder.
    void Add(CLI::App* command, std::function<int()> run, bool createsRoot = false);
    // Applies the context and runs the command that was given on the command line.
    int RunSelected(const Context& context) const;

private:
    struct Entry {
        CLI::App* command;
        std::function<int()> run;
        bool createsRoot;
    };
    std::vector<Entry> entries_;
};

void AddFactoryCommands(CLI::App& app, CommandRegistry& registry, const Context& context);  // sim init, pack
void AddStoreCommands(CLI::App& app, CommandRegistry& registry, const Context& context);    // write ... header
void AddQueryCommands(CLI::App& app, CommandRegistry& registry, const Context& context);    // status ... event
void AddDemoCommand(CLI::App& app, CommandRegistry& registry, const Context& context);

// Prints `doc` with --json, else runs `human`, which prints to stdout; `status` is the exit status the command
// returns after it.
void Report(const Context& context, const Json& doc, const std::function<void()>& human, int status = kExitOk);
// True once a command's report is out, with the status it was made for. For the last-resort handler: an
// allocation that fails while the documents are torn down must not turn a finished command into a crash.
bool ReportedStatus(int& status) noexcept;

}  // namespace otpctl

#endif  // OTPCTL_COMMANDS_H
