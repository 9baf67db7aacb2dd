// otpctl demo: the factory and bring-up story on a fresh simulated device, each step checked against what it
// should give, ending with a summary table.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "commands.h"
#include "demo_steps.h"
#include "files.h"

namespace otpctl {
namespace {

// One finished step, kept so that the summary table and the JSON document can be built after the
// last step from the same results.
struct Step {
    std::string title;
    StepResult result;
};

// A stream buffer without a put area sends each character to overflow. The base version reports
// failure, which would put the stream in an error state; returning the character reports it as
// written and drops it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

std::string MakeDemoRoot(const std::string& keep) {
    if (!keep.empty()) {
        // A missing folder and an empty one are both accepted. Anything else is refused, so that
        // the demo neither mixes with existing files nor starts from an old device.
        if (PathExists(keep) && (!IsFolder(keep) || !FolderEntries(keep).empty()))
            throw UsageError("--keep " + keep + ": exists and is not an empty folder");
        MakeFolders(keep, 0755);
        return keep;
    }
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp needs the six X characters at the very end of the
    // pattern.
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/otpctl-demo-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
    // zero byte. The returned text is read from that same buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw OperationError("cannot make a temporary folder from " + pattern);
    return name.data();
}

int RunDemo(const Context& context, const std::string& keep) {
    if (!context.root.empty())
        throw UsageError("--root: demo makes its own device; use --keep DIR to keep it");
    std::string root = MakeDemoRoot(keep);
    // DeviceRoot reads this variable at each call, so it must be set before the first step. It
    // also replaces a root inherited from the environment.
    setenv("OTP_DEVICE_ROOT", root.c_str(), 1);

    NullBuffer nothing;
    std::ostream quiet(&nothing);
    // Under --json the steps write to the silent stream, which leaves stdout to the final
    // document.
    std::ostream& out = context.json ? quiet : std::cout;
    out << "otpctl demo on a fresh simulated device at " << root << "\n";

    DemoState state;
    using StepFn = std::function<StepResult()>;
    // The order matters. The steps share `state`, and the second status expects exactly the damage
    // done by the two steps before it: position 1 turns from 0 to 2 and position 2 from 0 to 3.
    std::vector<std::pair<std::string, StepFn>> plan = {
        {"Simulate a device with three positions", [&] { return SimulateDevice(out, state); }},
        {"Pack and write calibration bodies", [&] { return PackAndWrite(out, state); }},
        {"Status of every copy", [&] { return ShowStatus(out, state, "0 valid, 0 valid, 0 valid"); }},
        {"Module identity of CAMERA_M", [&] { return ReadIdentityStep(out, state); }},
        {"Positions the sensor nodes announce", [&] { return ListPositions(out, state); }},
        {"Replace the sensor at CAMERA_S", [&] { return ReplaceSensor(out); }},
        {"Damage a stored body byte at CAMERA_M1", [&] { return DamageBody(out); }},
        {"Status after the changes", [&] { return ShowStatus(out, state, "0 valid, 2 other sensor, 3 damaged"); }},
        {"Compare and verify", [&] { return CompareAndVerify(out, state); }},
        {"Report a use-case event for CAMERA_M", [&] { return ReportEvent(out); }},
    };

    std::vector<Step> steps;
    for (size_t i = 0; i < plan.size(); ++i) {
        out << "\n[" << i + 1 << "] " << plan[i].first << "\n";
        Step step{plan[i].first, {}};
        // An exception becomes a failed result, so the remaining steps still run and the summary
        // has a row for each planned step.
        try {
            step.result = plan[i].second();
        } catch (const std::exception& e) {
            step.result = {"the step to run", std::string("failed: ") + e.what(), false};
        }
        out << "    expected: " << step.result.expected << "\n    got:      " << step.result.got << "  ->  "
            << (step.result.ok ? "ok" : "FAILED") << "\n";
        steps.push_back(step);
    }

    bool allOk = true;
    Json doc{{"ok", true}, {"root", root}, {"kept", !keep.empty()}, {"steps", Json::array()}};
    Table summary({"STEP", "WHAT", "GOT", "RESULT"});
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Once false it stays false, so a single failed step fails the whole demo, whatever
        // follows.
        allOk = allOk && s.result.ok;
        summary.AddRow({std::to_string(i + 1), s.title, s.result.got, s.result.ok ? "ok" : "FAILED"});
        doc["steps"].push_back({{"step", i + 1},
                                {"title", s.title},
                                {"expected", s.result.expected},
                                {"got", s.result.got},
                                {"ok", s.result.ok}});
    }
    doc["ok"] = allOk;
    // Only the temporary tree is removed; a folder named with --keep stays. The error code version
    // does not throw, so a failed clean-up cannot change the demo's result.
    if (keep.empty()) {
        // The tree is the demo's own; remove_all takes symbolic links away without following them.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    Report(context, doc, [&] {
        std::cout << "\nSummary\n\n";
        summary.Print(std::cout, "  ");
        std::cout << "\n"
                  << (allOk ? "demo passed: every step gave the expected result" : "demo FAILED: see the steps above")
                  << "\n";
        if (!keep.empty())
            std::cout << "the device is kept at " << root << "\n";
    });
    // The exit code follows the steps, so a script can use the demo as a self-test without reading
    // its output.
    return allOk ? kExitOk : kExitFailed;
}

}  // namespace

void AddDemoCommand(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("demo", "Run the whole factory and bring-up story on a fresh simulated device");
    auto keep = std::make_shared<std::string>();
    cmd->add_option("--keep", *keep, "Build the device in this (new or empty) folder and keep it")->type_name("DIR");
    registry.Add(cmd, [&context, keep] { return RunDemo(context, *keep); });
}

}  // namespace otpctl
