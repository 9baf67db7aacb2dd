// sim init and pack: making a simulated device, and packing a body as the factory hands it over.
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "args.h"
#include "commands.h"
#include "files.h"
#include "otp_access.h"
#include "pack.h"
#include "sim_device.h"

namespace otpctl {
namespace {

// Kept as text because it passes through ParsePositionList just like a list the user types.
constexpr const char* kDefaultSimPositions = "0,1,2";
constexpr size_t kMaxSensorNameLength = 64;

// Raw argument text as CLI11 stores it; SimSensors does the parsing when the command runs, so
// mistakes surface as UsageError from there.
struct SimInitOptions {
    std::string positions = kDefaultSimPositions;
    std::vector<std::string> fuseIds;
    std::vector<std::string> sensors;
    std::vector<std::string> unsupported;
    bool force = false;
};

// Returns `name` unchanged if it has 1 to 64 characters and std::isgraph accepts each of them,
// which rules out blanks and control characters. `given` is the whole POS=NAME argument and serves
// the message alone. The loop variable is unsigned because isgraph is undefined for negative char
// values.
std::string CheckSensorName(const std::string& option, const std::string& given, const std::string& name) {
    bool ok = !name.empty() && name.size() <= kMaxSensorNameLength;
    for (unsigned char c : name)
        ok = ok && std::isgraph(c);
    if (!ok)
        throw UsageError(option + " \"" + given + "\": a sensor name is one word of 1 to " +
                         std::to_string(kMaxSensorNameLength) + " printable characters");
    return name;
}

// Refuses settings for a position that gets no sensor: with --positions 0,2, the argument
// --unsupported 1 stops the command instead of being silently ignored.
void RequireListed(const std::set<unsigned int>& listed, const std::string& option, const std::string& given,
                   unsigned int position) {
    if (listed.count(position) == 0)
        throw UsageError(option + " \"" + given + "\": position " + std::to_string(position) +
                         " is not among --positions");
}

// Merges the four options into one record per position. The per-position settings are first
// collected in maps and a set, then joined while walking --positions, so the order of the options
// on the command line does not matter.
std::vector<SimSensor> SimSensors(const SimInitOptions& o) {
    std::vector<unsigned int> positions = ParsePositionList("--positions", o.positions);
    std::set<unsigned int> listed(positions.begin(), positions.end());
    std::map<unsigned int, std::string> fuseIds;
    std::map<unsigned int, std::string> sensors;
    std::set<unsigned int> unsupported;
    for (const std::string& item : o.fuseIds) {
        auto [position, hex] = ParseAssignment("--fuse-id", item);
        RequireListed(listed, "--fuse-id", item, position);
        // Assigning through the map means that a repeated --fuse-id for one position replaces the
        // earlier one; --sensor behaves the same way.
        fuseIds[position] = ParseHex("--fuse-id", hex, OTP_FUSE_ID_DIGITS, OTP_FUSE_ID_TEXT_MAX);
    }
    for (const std::string& item : o.sensors) {
        auto [position, name] = ParseAssignment("--sensor", item);
        RequireListed(listed, "--sensor", item, position);
        sensors[position] = CheckSensorName("--sensor", item, name);
    }
    for (const std::string& item : o.unsupported) {
        unsigned int position = ParsePosition("--unsupported", item);
        RequireListed(listed, "--unsupported", item, position);
        unsupported.insert(position);
    }
    std::vector<SimSensor> result;
    // Walks the vector and not the sorted set, so the sensors keep the order the user gave: "2,0"
    // yields position 2 first.
    for (unsigned int p : positions) {
        SimSensor s;
        s.position = p;
        // A fuse ID is drawn at random for positions without --fuse-id, so two runs need not give
        // the same device. Name the ID explicitly where a repeatable one is needed.
        s.fuseId = fuseIds.count(p) != 0 ? fuseIds[p] : RandomFuseId();
        s.sensorName = sensors.count(p) != 0 ? sensors[p] : DefaultSensorName(p);
        s.supported = unsupported.count(p) == 0;
        result.push_back(s);
    }
    return result;
}

// Makes the device in an order that protects an existing one: arguments are parsed first, then the
// root and the --force rule are checked, and files are touched last. A mistyped option therefore
// ends the command before ClearDevice runs.
int RunSimInit(const Context& context, const SimInitOptions& o) {
    std::vector<SimSensor> sensors = SimSensors(o);
    std::string root = DeviceRoot();
    if (root.empty())
        throw UsageError("sim init needs a simulated device root: give --root DIR or set OTP_DEVICE_ROOT");
    // Without --force an existing device stops the command with kExists. With it, the old device
    // is cleared before InitDevice, so the new one is not laid over old contents.
    if (DeviceExists()) {
        if (!o.force)
            throw OperationError(root +
                                     " already holds a simulated device (fuse-id files, sensor nodes or a "
                                     "provbank store); use --force to replace it",
                                 Reason::kExists);
        ClearDevice();
    }
    InitDevice(sensors);

    // The JSON document and the table are filled from the same records in one loop, so both forms
    // of output describe the same sensors. The human form groups the fuse ID for reading; JSON
    // carries it ungrouped.
    Json doc{{"ok", true}, {"root", root}, {"provbank", ProvbankFolder()}, {"positions", Json::array()}};
    Table table({"POS", "NAME", "FUSE ID", "OTP COPY", "SENSOR"});
    for (const SimSensor& s : sensors) {
        doc["positions"].push_back({{"position", s.position},
                                    {"name", PositionName(s.position)},
                                    {"fuseId", s.fuseId},
                                    {"supported", s.supported},
                                    {"sensor", s.sensorName}});
        table.AddRow({std::to_string(s.position), PositionName(s.position), GroupHex(s.fuseId),
                      s.supported ? "supported" : "not supported", s.sensorName});
    }
    // Capturing locals by reference is sound here because Report calls the function before it
    // returns and does not keep it.
    Report(context, doc, [&] {
        std::cout << "Simulated device at " << root << "\n\n";
        table.Print(std::cout, "  ");
        std::cout << "\n  provbank store " << ProvbankFolder() << " (empty)\n";
    });
    return kExitOk;
}

void AddSimInit(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* sim = app.add_subcommand("sim", "Simulated device: sim init");
    // Makes a bare "sim" a parse error, which matters because `init`, not `sim`, is what gets
    // registered to run.
    sim->require_subcommand(1);
    CLI::App* init = sim->add_subcommand("init",
                                         "Make a simulated device under the root: fuse-id files, sensor "
                                         "nodes and an empty provbank store");
    // CLI11 keeps references to these fields and fills them during parsing, after this function
    // has returned. The shared pointer, also held by the registered lambda, keeps them alive until
    // the command runs.
    auto o = std::make_shared<SimInitOptions>();
    init->add_option("--positions", o->positions, "Comma-separated positions to fit with a sensor")
        ->type_name("LIST")
        ->capture_default_str();
    init->add_option("--fuse-id", o->fuseIds, "The fuse-ID text of a sensor (default: 40 random digits)")
        ->type_name("POS=HEX");
    init->add_option("--sensor", o->sensors, "The sensor name a position's node announces")->type_name("POS=NAME");
    init->add_option("--unsupported", o->unsupported, "Positions whose sensor keeps no OTP copy (flag \"_N\")")
        ->type_name("POS");
    init->add_flag("--force", o->force, "Replace an existing simulated device");
    // `true` lets this command create a missing --root folder; a device has to be able to start
    // from nothing. `context` is held by reference and must outlive the registry's use of the
    // lambda.
    registry.Add(
        init, [&context, o] { return RunSimInit(context, *o); }, true);
}

// Raw argument text, where an empty string means the option was not given. The option group in
// AddPack makes sure that one of `fuseId` and `position` was given.
struct PackOptions {
    std::string fuseId;
    std::string position;
    std::string input;
    std::string level;
    std::string output;
};

std::string LevelText(int level) {
    return level == kDefaultLevel ? "default (6)" : std::to_string(level);
}

// Packs a body for one sensor. The fuse ID comes from --fuse-id or, with --position, from the
// simulated device; both paths then meet at Pack. Sizes are checked twice: the body before
// packing, and the hex text after it, because the compressed size is not known earlier.
int RunPack(const Context& context, const PackOptions& o) {
    // A JSON document and the bare OTP text would mix on stdout, so the pair is refused before any
    // work is done.
    if (context.json && o.output == "-")
        throw UsageError("-o -: stdout carries the OTP text; drop --json or name a file");
    // An absent level stays kDefaultLevel on its way to Pack; it is turned into 6 for output only.
    int level = o.level.empty() ? kDefaultLevel : static_cast<int>(ParseInteger("--level", o.level, 0, 9));
    std::optional<unsigned int> position;
    std::string fuseId;
    if (!o.position.empty()) {
        position = ParsePosition("--position", o.position);
    } else {
        fuseId = ParseHex("--fuse-id", o.fuseId, OTP_FUSE_ID_DIGITS, OTP_FUSE_ID_TEXT_MAX);
    }
    Bytes body = ReadInputFile("--in", o.input, OTP_BODY_MAX_LENGTH);
    if (body.empty())
        throw UsageError("--in " + o.input + ": empty; a body holds 1 to " + std::to_string(OTP_BODY_MAX_LENGTH) +
                         " bytes");
    if (position) {
        // This tighter limit depends on the position, so it applies with --position only. A body
        // packed with --fuse-id is held to the general OTP_BODY_MAX_LENGTH.
        size_t limit = MaxBodyLength(*position);
        if (body.size() > limit)
            throw OperationError("--in " + o.input + ": " + std::to_string(body.size()) + " bytes, more than the " +
                                     std::to_string(limit) + " that " + PositionName(*position) + " can hold",
                                 Reason::kTooLong);
        // The device is needed just to look up the fuse ID, so packing with --fuse-id works
        // without one.
        RequireDevice();
        std::optional<std::string> sensor = SensorFuseId(*position);
        if (!sensor)
            throw OperationError("cannot read the fuse ID of the sensor at " + PositionName(*position) +
                                     " (no fuse-id file at " + ResolveDevicePath(PositionRow(*position).fuseIdPath) +
                                     "); run otpctl sim init or give --fuse-id",
                                 Reason::kNoFuseId);
        fuseId = *sensor;
    }

    Packed packed = Pack(body, fuseId, level);
    // Hex doubles the size: a compressed stream of 1000 bytes takes 2000 digits. A body within its
    // own limit can still fail here if it compresses badly.
    if (packed.otpText.size() > OTP_TEXT_MAX_LENGTH)
        throw OperationError("the compressed body takes " + std::to_string(packed.otpText.size()) +
                                 " hex digits, more than the " + std::to_string(OTP_TEXT_MAX_LENGTH) +
                                 " the library accepts",
                             Reason::kTooLong);
    if (!o.output.empty()) {
        // The line end is for readers and tools; ReadOtpTextFile strips it again when the file is
        // given to verify --otp.
        std::string line = packed.otpText + "\n";
        WriteOutputFile("-o", o.output, line.data(), line.size());
    }

    Json doc{{"ok", true},
             {"length", packed.bodyLength},
             {"compressedLength", packed.compressedLength},
             {"level", level == kDefaultLevel ? 6 : level},
             {"fuseId", packed.fuseIdText},
             {"checkDigest", packed.checkDigest}};
    if (position) {
        doc["position"] = *position;
        doc["name"] = PositionName(*position);
    }
    // The text goes into the document when no file was named; otherwise the document names the
    // file, so the long hex string is not repeated.
    if (o.output.empty() || o.output == "-") {
        doc["otpText"] = packed.otpText;
    } else {
        doc["file"] = o.output;
    }
    Report(context, doc, [&] {
        // The text was already written by WriteOutputFile, and a summary here would spoil it for a
        // pipe.
        if (o.output == "-")
            return;  // stdout carries the text
        Fields f;
        f.Add("body", o.input + ", " + std::to_string(packed.bodyLength) + " bytes");
        f.Add("compressed", std::to_string(packed.compressedLength) + " bytes, zlib level " + LevelText(level));
        f.Add("fuse ID",
              GroupHex(packed.fuseIdText) + (position ? "  (sensor at " + PositionName(*position) + ")" : ""));
        f.Add("otp text", o.output.empty() ? packed.otpText
                                           : o.output + ", " + std::to_string(packed.otpText.size()) + " hex digits");
        f.Add("check digest", packed.checkDigest);
        f.Print(std::cout);
    });
    return kExitOk;
}

void AddPack(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* pack = app.add_subcommand("pack",
                                        "Pack a calibration body as the factory hands it over: the OTP text "
                                        "(hex of its zlib stream) and the check digest");
    auto o = std::make_shared<PackOptions>();
    CLI::Option_group* sensor = pack->add_option_group("sensor", "The sensor the copy is bound to");
    sensor->add_option("--fuse-id", o->fuseId, "Fuse-ID text of the sensor (40 to 60 hex digits)")->type_name("HEX");
    sensor->add_option("--position", o->position, "Take the fuse ID of the sensor at this position")->type_name("POS");
    // Exactly one of the two options must be given; RunPack relies on this when it treats an empty
    // position as "use --fuse-id".
    sensor->require_option(1);
    pack->add_option("--in", o->input, "The body, a binary file")->type_name("FILE")->required();
    pack->add_option("--level", o->level, "zlib level 0 to 9 (default: zlib's default, 6)")->type_name("N");
    pack->add_option("-o,--output", o->output, "Write the OTP text to this file (- for stdout)")->type_name("FILE");
    // createsRoot is left false: pack reads a device but does not make one.
    registry.Add(pack, [&context, o] { return RunPack(context, *o); });
}

}  // namespace

void AddFactoryCommands(CLI::App& app, CommandRegistry& registry, const Context& context) {
    AddSimInit(app, registry, context);
    AddPack(app, registry, context);
}

}  // namespace otpctl
