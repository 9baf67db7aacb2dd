#include "app.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "context.h"
#include "errors.h"
#include "man_page.h"
#include "otp_access.h"
#include "output.h"
#include "signals.h"

namespace otpctl {
namespace {

// Thrown by the hidden --man-page flag to leave the parse before CLI11 asks for a command. It is
// no std::exception, so ParseAndRun catches it by its own type.
struct ManPageRequested {};

// The output options, for the reports that must not allocate.
volatile sig_atomic_t g_json = 0;
volatile sig_atomic_t g_compact = 0;

void WriteText(int fd, const char* text, size_t length) noexcept {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text) noexcept {
    WriteText(fd, text, strlen(text));
}

// The report of no memory, made of fixed texts: nothing may be allocated when there is no memory to report.
void ReportNoMemory() noexcept {
    WriteText(STDERR_FILENO, "otpctl: out of memory\n");
    std::fflush(stdout);
    if (g_json != 0)
        WriteText(STDOUT_FILENO, g_compact != 0
                                     ? "{\"ok\":false,\"error\":\"out of memory\",\"reason\":\"no-memory\"}\n"
                                     : "{\n  \"ok\": false,\n  \"error\": \"out of memory\",\n  \"reason\": "
                                       "\"no-memory\"\n}\n");
}

// An exception where none may pass (a destructor that allocates, as the JSON library's do) ends here instead of
// in abort(): after a finished report with the status it was made for, else with the report of no memory.
[[noreturn]] void LastResort() noexcept {
    int status = kExitFailed;
    if (ReportedStatus(status)) {
        std::fflush(stdout);
        _exit(status);
    }
    ReportNoMemory();
    _exit(kExitFailed);
}

std::string VersionText() {
    return std::string("otpctl ") + OTPCTL_VERSION + "\nlibcamera_oem_otp.so: bounds-checked library " +
           LibraryVersion();
}

constexpr const char* kDescription =
    "otpctl: store, check and inspect camera OTP copies through the camera OTP library.\n\n"
    "Positions are 0 to 6 or CAMERA_M, CAMERA_S, CAMERA_M1, CAMERA_S1, CAMERA_M2, CAMERA_S2, CAMERA_M3; names\n"
    "are accepted in any letter case (camera_m1 is CAMERA_M1), and the output always carries the names as\n"
    "written here, which the library itself requires.\n\n"
    "Exit status: 0 success, 1 the operation failed, 2 bad usage, 130 or 143 a write that SIGINT or SIGTERM\n"
    "interrupted (held until the library call returned).";

void AddGlobalOptions(CLI::App& app, Context& context) {
    app.add_option("--root", context.root,
                   "Simulated device root (default: $OTP_DEVICE_ROOT, else the device's own paths)")
        ->type_name("DIR");
    app.add_flag("--json", context.json, "Print one JSON document on stdout");
    app.add_flag("-c,--compact", context.compact, "With --json: the document on one line (JSON lines)");
    app.add_flag("-v,--verbose", context.verbosity, "Show the library's log lines on stderr (-vv: debug lines too)");
    app.set_help_all_flag("--help-all", "Print the help of the tool and of every command and exit");
    app.set_version_flag("--version", VersionText, "Print the versions of otpctl and of the library and exit");
    // The build writes the manual page with it; not for people, so not in the help.
    app.add_flag_callback("--man-page", [] { throw ManPageRequested{}; })->group("");
}

// A command's --help shows only its own arguments; the global options, which it takes as well, go in its footer.
void AddGlobalOptionsFooter(CLI::App& app) {
    std::string footer = "Global options (before or after the command):\n";
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty() || option == app.get_help_ptr() || option == app.get_help_all_ptr())
            continue;
        std::string names = option->get_name(false, true);
        std::string value = option->get_type_name();
        std::string term = value.empty() ? names : names + " " + value;
        footer +=
            "  " + term + std::string(term.size() < 24 ? 24 - term.size() : 1, ' ') + option->get_description() + "\n";
    }
    footer.pop_back();
    std::vector<CLI::App*> pending = app.get_subcommands([](CLI::App*) { return true; });
    while (!pending.empty()) {
        CLI::App* command = pending.back();
        pending.pop_back();
        if (!command->get_name().empty())
            command->footer(footer);
        for (CLI::App* nested : command->get_subcommands([](CLI::App*) { return true; }))
            pending.push_back(nested);
    }
}

// The output options as given, for reports made before the command line is parsed, or when it cannot be.
void ScanOutputOptions(int argc, char** argv) noexcept {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--json") == 0)
            g_json = 1;
        if (std::strcmp(argv[i], "--compact") == 0 || std::strcmp(argv[i], "-c") == 0)
            g_compact = 1;
    }
}

// Failures: one line on stderr, and with --json also a document on stdout. Whatever the message, out of memory
// included, the report is made; when building it fails, the fixed report of no memory is written instead.
int ReportFailure(const std::string& command, Reason reason, const std::string& message) noexcept {
    // The command's report is out: what failed after it (the documents torn down) does not change the outcome.
    if (int reported = kExitOk; ReportedStatus(reported))
        return reported;
    int status = ExitStatusFor(reason);
    try {
        std::string line = "otpctl: " + message;
        if (status == kExitUsage)
            line += " (see otpctl " + (command.empty() ? std::string() : command + " ") + "--help)";
        Json doc{{"ok", false}, {"error", message}, {"reason", ReasonCode(reason)}};
        std::string json =
            g_json ? doc.dump(g_compact ? -1 : 2, ' ', false, Json::error_handler_t::replace) + "\n" : std::string();
        line += "\n";
        WriteText(STDERR_FILENO, line.data(), line.size());
        std::cout.flush();
        std::fflush(stdout);
        WriteText(STDOUT_FILENO, json.data(), json.size());
    } catch (...) {
        ReportNoMemory();
    }
    return status;
}

int ReportVersion() {
    if (g_json) {
        PrintJson(std::cout, Json{{"ok", true}, {"otpctl", OTPCTL_VERSION}, {"boundsChecked", LibraryVersion()}},
                  g_compact != 0);
    } else {
        std::cout << VersionText() << '\n';
    }
    return kExitOk;
}

// The words of the command line that are no option nor the value of --root, in order.
std::vector<std::string> CommandWords(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root") {
            ++i;
            continue;
        }
        if (!arg.empty() && arg[0] != '-')
            words.push_back(arg);
    }
    return words;
}

// The word that names the command ("write", "sim init"), from the command line as given.
std::string GivenCommand(CLI::App& app, int argc, char** argv) {
    CLI::App* level = &app;
    std::string path;
    for (const std::string& arg : CommandWords(argc, argv)) {
        CLI::App* found = nullptr;
        for (CLI::App* command : level->get_subcommands([](CLI::App*) { return true; })) {
            if (!command->get_name().empty() && command->check_name(arg))
                found = command;
        }
        if (found == nullptr)
            break;
        path += (path.empty() ? "" : " ") + found->get_name();
        level = found;
        if (level->get_subcommands([](CLI::App* sub) { return !sub->get_name().empty(); }).empty())
            break;
    }
    return path;
}

// CLI11 reports a word that is no command as a missing command; name the word instead.
std::string UsageMessage(CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
    for (const std::string& arg : CommandWords(argc, argv)) {
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            if (command->check_name(arg))
                return e.what();
        }
        return "unknown command \"" + arg + "\"";
    }
    return e.what();
}

int ParseAndRun(int argc, char** argv, Context& context) {
    CLI::App app(kDescription, "otpctl");
    // Global options are accepted after the command too: "otpctl status --json".
    app.fallthrough();
    app.require_subcommand(1);
    AddGlobalOptions(app, context);

    CommandRegistry registry;
    AddFactoryCommands(app, registry, context);
    AddStoreCommands(app, registry, context);
    AddQueryCommands(app, registry, context);
    AddDemoCommand(app, registry, context);
    AddGlobalOptionsFooter(app);

    context.command = GivenCommand(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const ManPageRequested&) {
        std::cout << ManPage(app, OTPCTL_VERSION, OTPCTL_DATE);
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        return ReportVersion();
    } catch (const CLI::ParseError& e) {
        return ReportFailure(context.command, Reason::kUsage, UsageMessage(app, argc, argv, e));
    }
    g_json = context.json ? 1 : 0;
    g_compact = context.compact ? 1 : 0;
    return registry.RunSelected(context);
}

}  // namespace

namespace {

int RunCommandLine(int argc, char** argv, Context& context) noexcept {
    try {
        return ParseAndRun(argc, argv, context);
    } catch (const Failure& e) {
        return ReportFailure(context.command, e.reason(), e.what());
    } catch (const std::bad_alloc&) {
        return ReportFailure(context.command, Reason::kNoMemory, "out of memory");
    } catch (const std::exception& e) {
        return ReportFailure(context.command, Reason::kFailed, e.what());
    } catch (...) {
        return ReportFailure(context.command, Reason::kFailed, "unexpected failure");
    }
}

}  // namespace

int RunOtpctl(int argc, char** argv) {
    std::set_terminate(LastResort);
    ScanOutputOptions(argc, argv);
    Context context;
    int status = RunCommandLine(argc, argv, context);
    // A signal held through a write that then failed: the failure is reported, the status is the signal's.
    if (int signal = HeldSignal(); signal != 0 && status != kExitSignalBase + signal) {
        WriteText(STDERR_FILENO, "otpctl: ");
        WriteText(STDERR_FILENO, SignalName(signal));
        WriteText(STDERR_FILENO, " held until the library call returned\n");
        status = kExitSignalBase + signal;
    }
    return status;
}

}  // namespace otpctl
