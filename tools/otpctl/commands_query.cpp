// status, verify, identity, list, event: questions about the stored copies and the sensors.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>

#include "args.h"
#include "commands.h"
#include "files.h"
#include "otp_access.h"
#include "sim_device.h"
#include "views.h"

namespace otpctl {
namespace {

// The largest use case shifted up is 32767 * 65536 = 2147418112; with a full lower half of 65535
// it reaches 2147483647, the largest signed 32-bit value. One more would overflow into the sign
// bit.
constexpr long kMaxUsecase = 32767;  // the use case fills the upper half of a 32-bit result
constexpr size_t kMaxModuleCode = 64;

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// Writes an absent value as JSON null, which keeps it apart from a real 0, a valid index or code.
Json NullOr(const std::optional<int>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// ---- status

int RunStatus(const Context& context, const std::vector<std::string>& given) {
    // The arguments are all parsed before the device is looked for, so a misspelt position is
    // reported as bad usage even without a device. Repeats are kept: "status 0 0" shows two rows.
    std::vector<unsigned int> positions;
    for (const std::string& text : given)
        positions.push_back(ParsePosition("position", text));
    // Tests `given` and not `positions`, though the two agree: a bad argument would have thrown,
    // so no positions means none were asked for.
    if (given.empty()) {
        for (unsigned int p = 0; p < OTP_POSITION_COUNT; ++p)
            positions.push_back(p);
    }
    RequireDevice();
    Json doc{{"ok", true}, {"positions", Json::array()}};
    std::vector<PositionStatus> statuses;
    for (unsigned int p : positions) {
        // `statuses` grows in step with `positions`; entry i of one belongs to entry i of the
        // other, and StatusTable receives both.
        statuses.push_back(QueryStatus(p));
        doc["positions"].push_back(StatusJson(p, statuses.back()));
    }
    Table table = StatusTable(positions, statuses);
    Report(context, doc, [&] { table.Print(std::cout); });
    return kExitOk;
}

void AddStatus(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("status",
                                       "Table of the positions: support, status of the stored copy, "
                                       "length, who stored it");
    // CLI11 fills this vector after the function returns, so it is shared with the lambda that
    // reads it.
    auto positions = std::make_shared<std::vector<std::string>>();
    cmd->add_option("positions", *positions, "Positions to show (default: all seven)")->type_name("POS");
    registry.Add(cmd, [&context, positions] { return RunStatus(context, *positions); });
}

// ---- verify

struct VerifyOptions {
    std::string position;
    // One of the next three is set, enforced by require_option(1) in AddVerify. RunVerify takes
    // the first that is not empty and treats the digest as the remaining case.
    std::string check;
    std::string otpFile;
    std::string digest;
};

// Compares the stored copy in one of three ways and turns the outcome into a verdict, a JSON
// document and an exit status. Each branch sets `method`, the two sentence endings and `result`,
// where 0 means a match; the code after the branches is common to all three. A new method has to
// set all four. A mismatch is an ordinary reported result, not an exception, so --json still gives
// a full document.
int RunVerify(const Context& context, const VerifyOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    std::string name = PositionName(position);
    RequireDevice();
    std::string method;
    std::string what;      // said of a matching copy
    std::string mismatch;  // said of a valid copy that does not match
    int result;
    if (!o.check.empty()) {
        // Equal minimum and maximum demand the exact digest length, after blanks are dropped.
        std::string check = ParseHex("--check", o.check, OTP_DIGEST_TEXT_LENGTH, OTP_DIGEST_TEXT_LENGTH);
        method = "check";
        what = "fits the check digest";
        mismatch = "does not fit the check digest (packed for another sensor, or not at zlib's default level?)";
        result = CheckOemOtpInfoWithHash(name.c_str(), check.c_str());
    } else if (!o.otpFile.empty()) {
        std::string text = ReadOtpTextFile("--otp", o.otpFile);
        method = "otp";
        what = "holds the body packed in " + o.otpFile;
        mismatch = "holds another body than " + o.otpFile;
        // The file text was checked to be an even number of hex digits within the library's limit,
        // so bad file content is reported before this call and does not show up as a mismatch.
        result = CompareOemOtpContent(position, text.c_str(), text.size());
    } else {
        std::string digest = ParseHex("--digest", o.digest, OTP_DIGEST_TEXT_LENGTH, OTP_DIGEST_TEXT_LENGTH);
        // The header digest is compared as lower-case text; people copy hex in either case.
        for (char& c : digest)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        method = "digest";
        what = "has this body digest";
        mismatch = "has another body digest";
        result = CheckOemOtpInfoByHash(position, digest.c_str());
    }
    // Read separately because the comparison result alone does not say why a copy failed: an
    // invalid copy and a valid copy with other content both give a nonzero result.
    int status = GetCameraOemOtpStatus(name.c_str());
    bool match = result == 0;
    std::string verdict;
    if (match) {
        // Padded so that the name starts in the same column as after "NO MATCH  ".
        verdict = "MATCH     " + name + ": the stored copy is valid and " + what;
    } else if (status != OTP_STATUS_VALID) {
        verdict = "NO MATCH  " + name + ": the stored copy is not valid (status " + std::to_string(status) + " " +
                  StatusMeaning(status) + "), so nothing was compared";
    } else {
        verdict = "NO MATCH  " + name + ": the stored copy is valid but " + mismatch;
    }
    Json doc{{"ok", match},
             {"position", position},
             {"name", name},
             {"method", method},
             {"match", match},
             {"status", status},
             {"meaning", StatusMeaning(status)}};
    if (!match) {
        // Cuts the verdict at the position name to drop its heading: "NO MATCH  CAMERA_M: the
        // stored copy ..." becomes "CAMERA_M: the stored copy ...". The verdict must therefore
        // keep the name as the first thing after the heading.
        doc["error"] = verdict.substr(verdict.find(name));
        doc["reason"] = ReasonCode(Reason::kNoMatch);
    }
    // The same value goes to Report and to the caller; if they differed, the last-resort handler
    // could exit with another status than a normal return.
    int exitStatus = match ? kExitOk : ExitStatusFor(Reason::kNoMatch);
    Report(
        context, doc, [&] { std::cout << verdict << "\n"; }, exitStatus);
    // Sent to stderr in both output modes, so stdout stays a single JSON document under --json.
    // The "error" key read here exists only when there is no match.
    if (!match)
        std::cerr << "otpctl: " << doc["error"].get<std::string>() << "\n";
    return exitStatus;
}

void AddVerify(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("verify",
                                       "Check the stored copy against a check digest, an OTP text or a "
                                       "body digest");
    auto o = std::make_shared<VerifyOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    CLI::Option_group* against = cmd->add_option_group("against", "What to compare the stored copy with");
    against->add_option("--check", o->check, "Check digest the copy was packed with (64 hex digits)")
        ->type_name("HASH");
    against->add_option("--otp", o->otpFile, "File with OTP text (- for standard input): is it the same body?")
        ->type_name("FILE");
    against->add_option("--digest", o->digest, "SHA-256 of the body (64 hex digits), as otpctl header shows it")
        ->type_name("HEX");
    // Exactly one comparison per run, which is what lets RunVerify choose by looking for a
    // non-empty field.
    against->require_option(1);
    registry.Add(cmd, [&context, o] { return RunVerify(context, *o); });
}

// ---- identity

int RunIdentity(const Context& context, const std::string& positionText) {
    // Gathers what can be read of a module's identity and reports it even when parts are absent.
    // `missing` collects the reasons; if it stays empty the command succeeds, otherwise the
    // partial result is still printed and the exit status is that of kIncomplete.
    unsigned int position = ParsePosition("position", positionText);
    std::string name = PositionName(position);
    RequireDevice();
    // No value means there is no sensor name to be had; an empty name is a different case, and the
    // output keeps them apart as null and "" in JSON.
    std::optional<std::string> sensor = ReadSensorName(position);
    Identity id = ReadIdentity(position, sensor.value_or(""));

    std::vector<std::string> missing;
    if (!sensor)
        missing.push_back("no sensor node");
    // Checked only when there is a sensor, so an absent node is given as one reason and not as
    // two.
    if (sensor && (!id.vendorCodeIndex || !id.moduleSnIndex))
        missing.push_back("no field indices");
    // Either value being absent counts as one problem, since both are described as coming from the
    // stored body.
    if (!id.vendorCode || id.moduleSn.empty())
        missing.push_back("no readable stored body");
    bool complete = missing.empty();

    // The keys from "sensor" on are present in every report, with null for what could not be read,
    // so a script need not test whether a key exists.
    Json doc{{"ok", complete},
             {"position", position},
             {"name", name},
             {"sensor", sensor ? Json(*sensor) : Json(nullptr)},
             {"vendorCodeIndex", NullOr(id.vendorCodeIndex)},
             {"moduleSnIndex", NullOr(id.moduleSnIndex)},
             {"vendorCode", NullOr(id.vendorCode)},
             {"vendorName", id.vendorName.empty() ? Json(nullptr) : Json(id.vendorName)},
             {"extendedName", id.extendedName.empty() ? Json(nullptr) : Json(id.extendedName)},
             {"rewrittenName", id.rewrittenName.empty() ? Json(nullptr) : Json(id.rewrittenName)},
             {"moduleSn", id.moduleSn.empty() ? Json(nullptr) : Json(id.moduleSn)}};
    std::string problems;
    // Joins the reasons with commas, for example "no sensor node, no readable stored body".
    for (const std::string& m : missing)
        problems += (problems.empty() ? "" : ", ") + m;
    if (!complete) {
        doc["error"] = name + ": identity incomplete: " + problems;
        doc["reason"] = ReasonCode(Reason::kIncomplete);
    }
    int exitStatus = complete ? kExitOk : ExitStatusFor(Reason::kIncomplete);

    Report(
        context, doc,
        [&] {
            // Shows an index as "byte 5", or "-" when it is absent, so index 0 remains visible as
            // "byte 0".
            auto index = [](const std::optional<int>& v) {
                return v ? "byte " + std::to_string(*v) : std::string("-");
            };
            std::string vendor = "-";
            // The code is shown even if no name goes with it: the text in parentheses then says
            // "no vendor name".
            if (id.vendorCode)
                vendor = std::to_string(*id.vendorCode) + " (" +
                         (id.vendorName.empty() ? "no vendor name" : id.vendorName) + ")";
            Fields f;
            f.Add("position", std::to_string(position) + " (" + name + ")");
            f.Add("sensor name", sensor ? OrDash(*sensor) : "-");
            f.Add("vendor code at", index(id.vendorCodeIndex));
            f.Add("module serial at", index(id.moduleSnIndex));
            f.Add("vendor code", vendor);
            f.Add("extended name", OrDash(id.extendedName));
            f.Add("sensor name, vendor", OrDash(id.rewrittenName));
            f.Add("module serial", id.moduleSn.empty() ? "-" : GroupHex(id.moduleSn));
            f.Print(std::cout);
        },
        exitStatus);
    // Follows the report, so the fields that were read are already out when the reason for the
    // nonzero exit status appears on stderr.
    if (!complete)
        std::cerr << "otpctl: " << name << ": identity incomplete: " << problems << "\n";
    return exitStatus;
}

void AddIdentity(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("identity",
                                       "Module identity: sensor name, field indices, vendor code and "
                                       "name, extended name, module serial");
    auto position = std::make_shared<std::string>();
    cmd->add_option("position", *position, "Position 0 to 6 or its name")->type_name("POS")->required();
    registry.Add(cmd, [&context, position] { return RunIdentity(context, *position); });
}

// ---- list

int RunList(const Context& context) {
    RequireDevice();
    // No value means the folder could not be read and ends in an error; an empty vector is a
    // normal answer, shown as "no sensor nodes" or an empty JSON array.
    std::optional<std::vector<int>> ids = AnnouncedPositions();
    if (!ids)
        throw OperationError("the sensor node folder " + CameraFolder() + " cannot be read");
    // The library keeps the folder's order; people read positions in order.
    std::sort(ids->begin(), ids->end());
    Json doc{{"ok", true}, {"positions", Json::array()}};
    Table table({"POS", "NAME", "SENSOR"});
    for (int id : *ids) {
        // Ids come from the device and may lie outside the table. The sign is tested before the
        // cast, and PositionName and ReadSensorName are called only for known ids. An id of 9 is
        // still listed, with a null name in JSON and "(no such position)" in the table.
        bool known = id >= 0 && static_cast<unsigned int>(id) < OTP_POSITION_COUNT;
        std::optional<std::string> sensor = known ? ReadSensorName(static_cast<unsigned int>(id)) : std::nullopt;
        std::string name = known ? PositionName(static_cast<unsigned int>(id)) : "";
        doc["positions"].push_back({{"position", id},
                                    {"name", known ? Json(name) : Json(nullptr)},
                                    {"sensor", sensor ? Json(*sensor) : Json(nullptr)}});
        table.AddRow({std::to_string(id), known ? name : "(no such position)", sensor ? OrDash(*sensor) : "-"});
    }
    Report(context, doc, [&] {
        if (ids->empty()) {
            std::cout << "no sensor nodes in " << CameraFolder() << "\n";
            return;
        }
        table.Print(std::cout);
    });
    return kExitOk;
}

void AddList(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("list", "The positions the sensor nodes announce");
    registry.Add(cmd, [&context] { return RunList(context); });
}

// ---- event

struct EventOptions {
    // All three are kept as text, so that RunEvent can check them itself and name the faulty
    // argument in its message.
    std::string position;
    std::string moduleCode;
    std::string usecase;
};

// A file that cannot be examined counts as 0 bytes, so when the first event creates the log, the
// whole file is taken as new.
off_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The last line appended to the event log after `before` bytes; empty when none was.
std::string NewEventLine(const std::string& path, off_t before) {
    Bytes log;
    // A log that cannot be read is treated like one without a new line; RunEvent turns the empty
    // result into its kNoEvent error.
    if (ReadFileBytes(path, static_cast<size_t>(1) << 30, log) != 0)
        return "";
    // If the log is now shorter than before, it was replaced or cut, and the old offset means
    // nothing: with `before` at 500 and 120 bytes present, reading starts at 0.
    size_t start = static_cast<size_t>(before) <= log.size() ? static_cast<size_t>(before) : 0;
    std::string added(log.begin() + static_cast<long>(start), log.end());
    // The final line end has to go first, or rfind would stop at it and return an empty line.
    // "a\nb\n" is cut to "a\nb", and the part after the last break is "b".
    while (!added.empty() && added.back() == '\n')
        added.pop_back();
    size_t lastBreak = added.rfind('\n');
    return lastBreak == std::string::npos ? added : added.substr(lastBreak + 1);
}

// Prints the event's key and value pairs, then the raw line. The JSON comes from a log, so shapes
// are tested before use: if the line did not parse to an object, just the raw line is shown.
void PrintEvent(const Json& event, const std::string& line) {
    Fields f;
    if (event.is_object()) {
        for (const auto& param : event.value("params", Json::array())) {
            // One odd entry is passed over without losing the others; the raw line below still
            // shows it.
            if (!param.is_object() || !param.contains("key") || !param.contains("value"))
                continue;
            // Strings are taken without their JSON quotes, while other types are shown as their
            // JSON text.
            std::string key = param["key"].is_string() ? param["key"].get<std::string>() : param["key"].dump();
            const Json& value = param["value"];
            std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            // RESULT packs two numbers: the use case in the upper 16 bits and the status in the
            // lower 16. For 196609, shifting right by 16 gives use case 3 and masking with 0xFFFF
            // gives status 1.
            if (key == "RESULT" && value.is_number_integer()) {
                long long result = value.get<long long>();
                text += result == 0 ? " (use case 0)"
                                    : " (use case " + std::to_string(result >> 16) + ", status " +
                                          std::to_string(result & 0xFFFF) + " " +
                                          StatusMeaning(static_cast<int>(result & 0xFFFF)) + ")";
            } else if (key == "FUSEID_HASH") {
                text = GroupHex(text);
            }
            f.Add(key, text);
        }
    }
    f.Add("logged line", line);
    f.Print(std::cout, "  ");
}

// Records one use case and proves it by finding the new line in the event log. The arguments are
// checked before RequireDevice, so bad usage is reported even without a device.
int RunEvent(const Context& context, const EventOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    bool codeOk = !o.moduleCode.empty() && o.moduleCode.size() <= kMaxModuleCode;
    // isprint lets blanks through, so a module code may consist of several words; control
    // characters are refused. The unsigned loop variable keeps the argument in the range isprint
    // is defined for.
    for (unsigned char c : o.moduleCode)
        codeOk = codeOk && std::isprint(c);
    if (!codeOk)
        throw UsageError("module code \"" + o.moduleCode + "\": 1 to " + std::to_string(kMaxModuleCode) +
                         " printable characters");
    // The range check runs on the long value, so the cast to int cannot lose anything.
    int usecase = static_cast<int>(ParseInteger("use case", o.usecase, 0, kMaxUsecase));
    std::string name = PositionName(position);
    RequireDevice();
    std::string log = EventLogFile();
    // Must be taken before the event is recorded: this size is the mark from which the new line is
    // searched. If something else appends to the log in between, the last line is the one shown.
    off_t before = FileSize(log);
    // Success is judged by the log alone, so nothing from this call is examined here.
    RecordOtpUsecase(static_cast<int>(position), o.moduleCode.c_str(), usecase);
    std::string line = NewEventLine(log, before);
    if (line.empty())
        throw OperationError("no event was logged for " + name + " (no readable fuse ID, or no event library; " +
                                 "otpctl -v event ... shows the library's reasons)",
                             Reason::kNoEvent);
    // The last argument turns exceptions off, so text that is not JSON gives a discarded value.
    // The event then still counts as logged, with "event" null in the document and the raw line
    // beside it.
    Json event = Json::parse(line, nullptr, false);
    Json doc{{"ok", true},
             {"position", position},
             {"name", name},
             {"line", line},
             {"event", event.is_discarded() ? Json(nullptr) : event}};
    Report(context, doc, [&] {
        // A missing id prints as null and a line that is not a JSON object prints as "?", so the
        // message appears in either case.
        std::cout << name << ": event " << (event.is_object() ? event.value("id", Json()).dump() : "?") << " logged to "
                  << log << "\n";
        PrintEvent(event, line);
    });
    return kExitOk;
}

void AddEvent(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("event", "Report a use case of the OTP data and show the event logged");
    auto o = std::make_shared<EventOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    cmd->add_option("modulecode", o->moduleCode, "Module code text")->type_name("MODULECODE")->required();
    cmd->add_option("usecase", o->usecase, "Use case number, 0 to 32767")->type_name("USECASE")->required();
    registry.Add(cmd, [&context, o] { return RunEvent(context, *o); });
}

}  // namespace

void AddQueryCommands(CLI::App& app, CommandRegistry& registry, const Context& context) {
    AddStatus(app, registry, context);
    AddVerify(app, registry, context);
    AddIdentity(app, registry, context);
    AddList(app, registry, context);
    AddEvent(app, registry, context);
}

}  // namespace otpctl
