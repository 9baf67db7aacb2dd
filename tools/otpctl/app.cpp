/*
 * Builds the CLI11 parser, runs the chosen command and turns the outcome into an exit status.
 * RunOtpctl owns the Context and calls ParseAndRun, which declares the global options, lets the
 * Add functions fill a CommandRegistry, parses, and then runs the selected entry. Help, version,
 * manual page and parse errors leave the parser as exceptions and are answered in ParseAndRun;
 * failures of the command itself reach RunOtpctl. The options write straight into the Context, so
 * it must outlive the parser and the registered functions.
 */
#include "app.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <new>

#include "commands.h"
#include "context.h"
#include "errors.h"
#include "man_page.h"
#include "otp_access.h"
#include "output.h"

namespace otpctl {
namespace {

// Thrown by the hidden --man-page flag to leave the parse before CLI11 asks for a command. It is
// no std::exception, so ParseAndRun catches it by its own type.
struct ManPageRequested {};

std::string VersionText() {
    return std::string("otpctl ") + OTPCTL_VERSION + "\nlibcamera_oem_otp.so: bounds-checked library " +
           LibraryVersion();
}

constexpr const char* kDescription =
    "otpctl: store, check and inspect camera OTP copies through the camera OTP library.\n\n"
    "Positions are 0 to 6 or CAMERA_M, CAMERA_S, CAMERA_M1, CAMERA_S1, CAMERA_M2, CAMERA_S2, CAMERA_M3; names\n"
    "are accepted in any letter case (camera_m1 is CAMERA_M1), and the output always carries the names as\n"
    "written here, which the library itself requires.\n\n"
    "Exit status: 0 success, 1 the operation failed, 2 bad usage.";

void AddGlobalOptions(CLI::App& app, Context& context) {
    app.add_option("--root", context.root,
                   "Simulated device root (default: $OTP_DEVICE_ROOT, else the device's own paths)")
        ->type_name("DIR");
    app.add_flag("--json", context.json, "Print one JSON document on stdout");
    app.add_flag("-v,--verbose", context.verbosity, "Show the library's log lines on stderr (-vv: debug lines too)");
    app.set_help_all_flag("--help-all", "Print the help of the tool and of every command and exit");
    app.set_version_flag("--version", VersionText, "Print the versions of otpctl and of the library and exit");
    // The build writes the manual page with it; not for people, so not in the help.
    app.add_flag_callback("--man-page", [] { throw ManPageRequested{}; })->group("");
}

// Before the command line is parsed, or when it cannot be: asks whether --json was given.
bool JsonRequested(int argc, char** argv) {
    // Argument 0 is the program name. The search ends at "--", since what follows is positional
    // text even when it reads --json.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--json")
            return true;
    }
    return false;
}

void PrintFailureJson(int status, const std::string& message) {
    Json doc{{"ok", false}, {"error", message}};
    if (status == kExitUsage)
        doc["usage"] = true;
    PrintJson(std::cout, doc);
}

int ReportVersion(bool json) {
    if (json) {
        PrintJson(std::cout, Json{{"ok", true}, {"otpctl", OTPCTL_VERSION}, {"boundsChecked", LibraryVersion()}});
    } else {
        std::cout << VersionText() << '\n';
    }
    return kExitOk;
}

// Failures after parsing: one line on stderr, and with --json also a document on stdout.
int ReportFailure(const Context& context, int status, const std::string& message) {
    std::cerr << "otpctl: " << message << '\n';
    if (context.json)
        PrintFailureJson(status, message);
    return status;
}

// CLI11 reports a word that is no command as a missing command; name the word instead.
std::string UsageMessage(CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The value of --root is a separate word and is stepped over, or in "--root dir status"
        // dir would be named as the unknown command.
        if (arg == "--root") {
            ++i;
            continue;
        }
        if (arg.empty() || arg[0] == '-')
            continue;
        // The filter accepts each subcommand, since a call without it lists those already parsed.
        // If the first plain word is a command, the error lies elsewhere and CLI11's own text is
        // kept.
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
    // CLI11 copies fallthrough and the help-all flag into a subcommand when it is created, so both
    // are set before the Add calls below.
    AddGlobalOptions(app, context);

    CommandRegistry registry;
    AddFactoryCommands(app, registry, context);
    AddStoreCommands(app, registry, context);
    AddQueryCommands(app, registry, context);
    AddDemoCommand(app, registry, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help, help-all and version exceptions derive from ParseError, so their handlers
        // stand before the one for usage errors. exit prints the help and returns its status.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const ManPageRequested&) {
        std::cout << ManPage(app, OTPCTL_VERSION);
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        return ReportVersion(JsonRequested(argc, argv));
    } catch (const CLI::ParseError& e) {
        std::string message = UsageMessage(app, argc, argv, e);
        std::cerr << "otpctl: " << message << " (see otpctl --help)\n";
        if (JsonRequested(argc, argv))
            PrintFailureJson(kExitUsage, message);
        return kExitUsage;
    }
    return registry.RunSelected(context);
}

}  // namespace

int RunOtpctl(int argc, char** argv) {
    // Declared outside the try block so that the handlers can still read its json flag.
    Context context;
    try {
        return ParseAndRun(argc, argv, context);
    } catch (const UsageError& e) {
        return ReportFailure(context, kExitUsage, e.what());
    } catch (const OperationError& e) {
        return ReportFailure(context, kExitFailed, e.what());
    } catch (const std::bad_alloc&) {
        return ReportFailure(context, kExitFailed, "out of memory");
    } catch (const std::exception& e) {
        return ReportFailure(context, kExitFailed, e.what());
    } catch (...) {
        return ReportFailure(context, kExitFailed, "unexpected failure");
    }
}

}  // namespace otpctl
