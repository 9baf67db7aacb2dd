// write, read, erase, set-status, header: moving a position's copy in and out of the partition.
#include <iostream>
#include <memory>

#include "args.h"
#include "commands.h"
#include "files.h"
#include "otp_access.h"
#include "pack.h"
#include "views.h"

namespace otpctl {
namespace {

// ---- write

struct WriteOptions {
    std::string position;
    std::string otpFile;
    std::string check;
    std::string from = "diag";
};

int RunWrite(const Context& context, const WriteOptions& o) {
    unsigned int position = ParsePosition("position", o.position);
    std::string check = ParseHex("--check", o.check, OTP_DIGEST_TEXT_LENGTH, OTP_DIGEST_TEXT_LENGTH);
    std::string otpText = ReadOtpTextFile("--otp", o.otpFile);
    WriteSource source = o.from == "hidl" ? WriteSource::kHidl : WriteSource::kDiag;
    std::string name = PositionName(position);
    if (WriteVerified(position, otpText, check, source) != 0) {
        std::string reason = DiagnoseWrite(position, otpText, check);
        if (reason.empty())
            reason = "the library refused it (otpctl -v write ... shows its messages)";
        throw OperationError("write " + name + " failed: " + reason + "; nothing was stored");
    }
    std::optional<HeaderView> header = ReadHeader(position);
    if (!header)
        throw OperationError("write " + name + ": stored, but the new header cannot be read back");
    Json doc = HeaderJson(position, *header);
    doc["ok"] = true;
    Report(context, doc, [&] {
        std::cout << name << ": stored " << header->length << " bytes from the " << StoredByText(header->processName)
                  << "\n";
        PrintHeader(std::cout, position, *header, "  ");
    });
    return kExitOk;
}

void AddWrite(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("write",
                                       "Store a packed copy through the verified write (check digest, "
                                       "inflate, body, header)");
    auto o = std::make_shared<WriteOptions>();
    cmd->add_option("position", o->position, "Position 0 to 6 or its name")->type_name("POS")->required();
    cmd->add_option("--otp", o->otpFile, "File with the OTP text (from otpctl pack -o)")->type_name("FILE")->required();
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
    std::optional<std::vector<unsigned char>> body = ReadBody(position);
    if (!body)
        throw OperationError(name + ": no stored body can be read (no header, or the body records are gone)");
    WriteOutputFile("-o", o.output, body->data(), body->size());
    std::string digest = Sha256Hex(body->data(), body->size());
    Json doc{{"ok", true},       {"position", position}, {"name", name}, {"length", body->size()},
             {"file", o.output}, {"sha256", digest}};
    if (o.output == "-") {
        std::cerr << name << ": " << body->size() << " bytes written to stdout\n";
        return kExitOk;
    }
    Report(context, doc, [&] {
        std::cout << name << ": read " << body->size() << " bytes into " << o.output << "\n";
        Fields f;
        f.Add("sha256", GroupHex(digest));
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
    if (EraseProvbank(name.c_str()) != 0)
        throw OperationError(name + ": the body records could not be erased");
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
    if (SetEepromStatus(position, value) != 0)
        throw OperationError(name + ": no header stored, so there is no status byte to set");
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
    std::optional<HeaderView> header = ReadHeader(position);
    if (!header)
        throw OperationError(PositionName(position) + ": no header stored");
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

void AddStoreCommands(CLI::App& app, CommandRegistry& registry, const Context& context) {
    AddWrite(app, registry, context);
    AddRead(app, registry, context);
    AddErase(app, registry, context);
    AddSetStatus(app, registry, context);
    AddHeader(app, registry, context);
}

}  // namespace otpctl
