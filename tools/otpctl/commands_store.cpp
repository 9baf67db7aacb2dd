// write, read, erase, set-status, header: moving a position's copy in and out of the partition.
#include <iostream>
#include <memory>

#include "args.h"
#include "commands.h"
#include "context.h"
#include "files.h"
#include "library_log.h"
#include "otp_access.h"
#include "pack.h"
#include "signals.h"
#include "sim_device.h"
#include "views.h"

namespace otpctl {
namespace {

// ---- write

struct WriteOptions {
    // The fields stay text as typed; RunWrite parses and checks them, so a bad position or digest
    // is reported before the library is called.
    std::string position;
    std::string otpFile;
    std::string check;
    std::string from = "diag";
};

// Shared by the rows whose step fails before any body record is written.
constexpr const char* kNothingStored = "nothing was stored";

// A step of the verified write, known by the library's log line that names it.
struct RefusalStep {
    const char* step;      // the name the line starts with
    const char* fragment;  // what else the line holds
    Reason reason;         // kStoreRefused: the file system is asked why
    bool wrote;            // records may have been replaced before it: the copy's status is said
    // A plain function pointer, so the table's lambdas may capture nothing. What an explanation
    // needs comes from the position and from the log line itself.
    std::string (*explain)(unsigned int position, const std::string& text);
};

// The number a line ends with ("... otp length: 70000"), or -1.
long TrailingNumber(const std::string& text) {
    // Finds the last character that is not a digit; the number starts right after it. In "otp
    // length: 70000" that is the space, so the rest is "70000".
    size_t digits = text.find_last_not_of("0123456789");
    // Text that is empty or all digits has no such character, and text that ends in a non-digit
    // leaves nothing after it. Both count as no number.
    if (digits == std::string::npos || digits + 1 == text.size())
        return -1;
    return std::stol(text.substr(digits + 1));
}

// Serves two rows of the table, so it has to cope with a line that ends in a size, in 0 or in no
// number at all.
std::string TooLong(unsigned int position, const std::string& text) {
    long length = TrailingNumber(text);
    // Zero needs its own wording, since an empty body is refused for the opposite reason to an
    // oversized one.
    if (length == 0)
        return "the OTP block inflates to an empty body";
    std::string size = length > 0 ? std::to_string(length) + " bytes" : "longer";
    return "the body is " + size + ", more than the " + std::to_string(MaxBodyLength(position)) + " bytes that " +
           PositionName(position) + " can hold";
}

const RefusalStep kRefusalSteps[] = {
    {"GetCameraInfo", "open the camera node fail", Reason::kNoFuseId, false,
     [](unsigned int position, const std::string&) {
         // Gives the path with the simulated root in front, so on a host the message names the
         // file below that root.
         return "the fuse-id file of " + PositionName(position) + " cannot be read (" +
                ResolveDevicePath(PositionRow(position).fuseIdPath) + ")";
     }},
    {"HashCompareSec", "Hash Compare ERROR", Reason::kDigestMismatch, false,
     [](unsigned int position, const std::string&) {
         // The fuse ID is read again just for the message. If it cannot be read, the parenthesis
         // is dropped and the mismatch is still reported.
         std::optional<std::string> fuseId = SensorFuseId(position);
         std::string sensor = fuseId ? " (fuse ID " + GroupHex(fuseId->substr(0, OTP_FUSE_ID_DIGITS)) + ")" : "";
         return "the check digest does not fit this OTP text and the sensor at " + PositionName(position) + sensor;
     }},
    {"ConvertCharToBin", "bad charVal", Reason::kBadOtpText, false,
     [](unsigned int, const std::string&) { return std::string("the OTP text holds a character that is not hex"); }},
    {"UncompressOtp", "uncompress failed", Reason::kNotZlib, false,
     [](unsigned int, const std::string&) {
         return "the OTP text is not a complete zlib stream of at most " + std::to_string(OTP_TEXT_MAX_LENGTH) +
                " bytes";
     }},
    {"WriteOemOtpInfoFunc", "invalid otp body length", Reason::kTooLong, false, TooLong},
    {"WriteOemOtpInfoFunc", "invalid provbank type", Reason::kTooLong, false, TooLong},
    {"WriteOemOtpInfoFunc", "write body to provbank failed", Reason::kStoreRefused, true,
     [](unsigned int, const std::string&) { return std::string("the provbank store refused the body"); }},
    {"WriteOemOtpHeaderFunc", "write header to provbank failed", Reason::kStoreRefused, true,
     [](unsigned int, const std::string&) { return std::string("the provbank store refused the header"); }},
};

// Why the store refused a record of up to `bytes` bytes, as the store folder shows it now; `reason` becomes the
// system's reason when there is one.
std::string StoreCause(size_t bytes, Reason& reason) {
    int error = 0;
    Reason found = ProbeWritable(ProvbankFolder(), bytes, error);
    reason = found;
    if (error != 0)
        return " (" + ProvbankFolder() + ": " + ErrnoText(error) + ")";
    return " (the file system of " + ProvbankFolder() + " shows no reason; otpctl -v shows the library's messages)";
}

// What the partition holds now, as the library answers: after a refused write the records may be mixed.
std::string CopyNow(unsigned int position) {
    PositionStatus now = QueryStatus(position);
    if (!now.status)
        return "the copy's status cannot be read";
    std::string said = "status now " + std::to_string(*now.status) + " " + StatusMeaning(*now.status);
    if (*now.status == OTP_STATUS_DAMAGED)
        said += "; writing again restores it";
    return said;
}

struct Refusal {
    Reason reason = Reason::kFailed;
    std::string text;
};

// Why the write was refused, from the first of the library's error lines that names a known step; the first
// error line as it stands when none does.
Refusal RefusalReason(unsigned int position, size_t recordBytes, const std::vector<LogLine>& lines) {
    const LogLine* firstError = nullptr;
    for (const LogLine& line : lines) {
        if (line.level != "ERROR")
            continue;
        if (firstError == nullptr)
            firstError = &line;
        for (const RefusalStep& known : kRefusalSteps) {
            if (line.text.rfind(known.step, 0) != 0 || line.text.find(known.fragment) == std::string::npos)
                continue;
            Refusal refusal{known.reason, known.explain(position, line.text)};
            if (known.reason == Reason::kStoreRefused)
                refusal.text += StoreCause(recordBytes, refusal.reason);
            refusal.text += "; ";
            refusal.text += known.wrote ? CopyNow(position) : kNothingStored;
            return refusal;
        }
    }
    if (firstError != nullptr)
        return {Reason::kFailed, "the library reports \"" + firstError->text + "\"; " + CopyNow(position)};
    return {Reason::kFailed, "the library refused it (otpctl -v write ... shows its messages); " + CopyNow(position)};
}

// An interrupted run says so on stderr, after its report, and ends with the signal's status.
int AfterHold(const std::string& what, int status) {
    int signal = HeldSignal();
    if (signal == 0)
        return status;
    std::cerr << "otpctl: " << what << ": " << SignalName(signal) << " held until the library call returned\n";
    return kExitSignalBase + signal;
}

int RunWrite(const Context& context, const WriteOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    std::string check = ParseHex("--check", o.check, OTP_DIGEST_TEXT_LENGTH, OTP_DIGEST_TEXT_LENGTH);
    std::string otpText = ReadOtpTextFile("--otp", o.otpFile);
    WriteSource source = o.from == "hidl" ? WriteSource::kHidl : WriteSource::kDiag;
    std::string name = PositionName(position);
    RequireDevice();
    // Held from here to the report: cut short between its records, a write leaves the copy damaged.
    SignalHold hold;
    Refusal refusal;
    bool refused = false;
    {
        LibraryLogCapture capture;
        if (WriteVerified(position, otpText, check, source) != 0) {
            refused = true;
            // The largest record the write makes: a body chunk.
            refusal = RefusalReason(position, OTP_BODY_CHUNK_SIZE, capture.Lines());
        }
    }
    if (refused)
        throw OperationError("write " + name + " failed: " + refusal.text, refusal.reason);
    std::optional<HeaderView> header = ReadHeader(position);
    if (!header)
        throw OperationError("write " + name + ": stored, but the new header cannot be read back", Reason::kNoCopy);
    Json doc = HeaderJson(position, *header);
    doc["ok"] = true;
    if (HeldSignal() != 0)
        doc["interrupted"] = SignalName(HeldSignal());
    int status = HeldSignal() != 0 ? kExitSignalBase + HeldSignal() : kExitOk;
    Report(
        context, doc,
        [&] {
            std::cout << name << ": stored " << header->length << " bytes from the "
                      << StoredByText(header->processName) << "\n";
            PrintHeader(std::cout, position, *header, "  ");
        },
        status);
    return AfterHold("write " + name + " completed", kExitOk);
}

void AddWrite(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("write",
                                       "Store a packed copy through the verified write (check digest, "
                                       "inflate, body, header)");
    auto o = std::make_shared<WriteOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    cmd->add_option("--otp", o->otpFile, "File with the OTP text (from otpctl pack -o; - for standard input)")
        ->type_name("FILE")
        ->required();
    cmd->add_option("--check", o->check, "Check digest, 64 hex digits")->type_name("HASH")->required();
    cmd->add_option("--from", o->from, "Who hands it over: diag (diagnostic tool, default) or hidl (camera service)")
        ->type_name("diag|hidl")
        ->check(CLI::IsMember({"diag", "hidl"}));
    registry.Add(cmd, [&context, o] { return RunWrite(context, *o); });
}

// ---- read

struct ReadOptions {
    std::string position;
    std::string output;
};

int RunRead(const Context& context, const ReadOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    if (context.json && o.output == "-")
        throw UsageError("-o -: stdout carries the body; drop --json or name a file");
    std::string name = PositionName(position);
    RequireDevice();
    std::optional<std::vector<unsigned char>> body = ReadBody(position);
    if (!body)
        throw OperationError(name + ": no stored body can be read (no header, or the body records are gone)",
                             Reason::kNoCopy);
    WriteOutputFile("-o", o.output, body->data(), body->size());
    std::string digest = Sha256Hex(body->data(), body->size());
    Json doc{{"ok", true},       {"position", position}, {"name", name}, {"length", body->size()},
             {"file", o.output}, {"digest", digest}};
    if (o.output == "-") {
        std::cerr << name << ": " << body->size() << " bytes written to stdout\n";
        return kExitOk;
    }
    Report(context, doc, [&] {
        std::cout << name << ": read " << body->size() << " bytes into " << o.output << "\n";
        Fields f;
        f.Add("digest", GroupHex(digest));
        f.Print(std::cout, "  ");
    });
    return kExitOk;
}

void AddRead(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("read", "Read the stored body into a file");
    auto o = std::make_shared<ReadOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    cmd->add_option("-o,--output", o->output, "Output file (- for stdout)")->type_name("FILE")->required();
    registry.Add(cmd, [&context, o] { return RunRead(context, *o); });
}

// ---- erase

int RunErase(const Context& context, const std::string& positionText) {
    unsigned int position = ParsePosition("position", positionText);
    std::string name = PositionName(position);
    RequireDevice();
    if (EraseProvbank(name.c_str()) != 0) {
        Reason reason = Reason::kStoreRefused;
        std::string cause = StoreCause(0, reason);
        throw OperationError(name + ": the body records could not be erased" + cause + "; " + CopyNow(position),
                             reason);
    }
    Report(context, Json{{"ok", true}, {"position", position}, {"name", name}, {"erased", true}}, [&] {
        std::cout << name << ": body erased; the header stays, so status now reports the copy unreadable\n";
    });
    return kExitOk;
}

void AddErase(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("erase", "Erase the stored body (the header record stays)");
    auto position = std::make_shared<std::string>();
    cmd->add_option("position", *position, "Position 0 to 6 or its name")->type_name("POS")->required();
    registry.Add(cmd, [&context, position] { return RunErase(context, *position); });
}

// ---- set-status

struct SetStatusOptions {
    std::string position;
    std::string value;
};

int RunSetStatus(const Context& context, const SetStatusOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    int value = static_cast<int>(ParseInteger("value", o.value, 0, 255));
    std::string name = PositionName(position);
    RequireDevice();
    bool refused = false;
    bool headerRead = true;
    {
        LibraryLogCapture capture;
        if (SetEepromStatus(position, value) != 0) {
            refused = true;
            for (const LogLine& line : capture.Lines()) {
                if (line.text.rfind("SetEepromStatus", 0) == 0 &&
                    line.text.find("header might be empty") != std::string::npos)
                    headerRead = false;
            }
        }
    }
    if (refused && !headerRead && !ReadHeader(position))
        throw OperationError(name + ": no header stored, so there is no status byte to set", Reason::kNoCopy);
    if (refused) {
        Reason reason = Reason::kStoreRefused;
        std::string cause = StoreCause(OTP_HEADER_RECORD_SIZE, reason);
        throw OperationError(name + ": the header with the new status byte was refused by the provbank store" + cause,
                             reason);
    }
    Report(context, Json{{"ok", true}, {"position", position}, {"name", name}, {"statusByte", value}},
           [&] { std::cout << name << ": status byte set to " << HexByte(value) << " (" << value << ")\n"; });
    return kExitOk;
}

void AddSetStatus(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("set-status", "Set the EEPROM status byte kept in the header");
    auto o = std::make_shared<SetStatusOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    cmd->add_option("value", o->value, "Status byte, 0 to 255 (decimal or 0x..)")->type_name("VALUE")->required();
    registry.Add(cmd, [&context, o] { return RunSetStatus(context, *o); });
}

// ---- header

int RunHeader(const Context& context, const std::string& positionText) {
    unsigned int position = ParsePosition("position", positionText);
    RequireDevice();
    std::optional<HeaderView> header = ReadHeader(position);
    if (!header)
        throw OperationError(PositionName(position) + ": no header stored", Reason::kNoCopy);
    Json doc = HeaderJson(position, *header);
    doc["ok"] = true;
    Report(context, doc, [&] { PrintHeader(std::cout, position, *header); });
    return kExitOk;
}

void AddHeader(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("header", "Show the decoded header record");
    auto position = std::make_shared<std::string>();
    cmd->add_option("position", *position, "Position 0 to 6 or its name")->type_name("POS")->required();
    registry.Add(cmd, [&context, position] { return RunHeader(context, *position); });
}

}  // namespace

// Subcommands are listed in the help in the order they are added. The actions keep a reference to
// `context`, so the caller must keep it alive until the chosen command has run.
void AddStoreCommands(CLI::App& app, CommandRegistry& registry, const Context& context) {
    AddWrite(app, registry, context);
    AddRead(app, registry, context);
    AddErase(app, registry, context);
    AddSetStatus(app, registry, context);
    AddHeader(app, registry, context);
}

}  // namespace otpctl
