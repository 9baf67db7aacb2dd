// otpctl demo: the factory and bring-up story on a fresh simulated device, each step checked against what it
// should give, ending with a summary table.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

#include "commands.h"
#include "files.h"
#include "otp_access.h"
#include "pack.h"
#include "sim_device.h"
#include "views.h"

namespace otpctl {
namespace {

// What the demo stores: one body larger than a record at position 0, so it takes two records.
struct DemoCopy {
    unsigned int position;
    size_t length;
    int vendorCode;
    WriteSource source;
};
constexpr DemoCopy kCopies[] = {
    {0, 70000, 5, WriteSource::kDiag},
    {1, 20000, 10, WriteSource::kHidl},
    {2, 4096, 3, WriteSource::kDiag},
};
constexpr size_t kSerialLength = 30;
constexpr const char* kModuleCode = "M050";
constexpr int kUsecase = 2;

struct StepResult {
    std::string expected;
    std::string got;
    bool ok = false;
};

struct Step {
    std::string title;
    StepResult result;
};

// Everything the later steps need to know about what the earlier ones did.
struct DemoState {
    std::vector<unsigned int> positions;
    std::vector<Bytes> bodies;       // by copy
    std::vector<Packed> packed;      // by copy
    std::vector<std::string> serials;  // module serial hex, by copy
};

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// A calibration-like body: an identification block (vendor code and module serial at the offsets the sensor
// asks for), then smooth 16-bit gain tables with a little noise, which compress as real OTP data does.
Bytes MakeBody(const DemoCopy& copy, unsigned int seed, std::string& serialHex) {
    Bytes body(copy.length);
    uint32_t state = 0x9E3779B9u * (seed + 1);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    for (size_t i = 0; i + 1 < body.size(); i += 2) {
        unsigned int value = 512 + static_cast<unsigned int>((i / 2) % 256) * 3 + (next() & 7);
        body[i] = static_cast<unsigned char>(value & 0xFF);
        body[i + 1] = static_cast<unsigned char>(value >> 8);
    }
    int vendorIndex = GetVendorCodeIdx(static_cast<int>(copy.position));
    int serialIndex = GetModuleSnIdx(static_cast<int>(copy.position));
    if (vendorIndex < 0 || serialIndex < 0) throw OperationError("the sensor node gives no field indices");
    body[static_cast<size_t>(vendorIndex)] = static_cast<unsigned char>(copy.vendorCode);
    for (size_t i = 0; i < kSerialLength; ++i) body[static_cast<size_t>(serialIndex) + i] = static_cast<unsigned char>(next());
    serialHex = HexOf(body.data() + serialIndex, kSerialLength);
    return body;
}

std::vector<PositionStatus> StatusesOf(const std::vector<unsigned int>& positions) {
    std::vector<PositionStatus> statuses;
    for (unsigned int p : positions) statuses.push_back(QueryStatus(p));
    return statuses;
}

std::string StatusCodes(const std::vector<PositionStatus>& statuses) {
    std::string text;
    for (const PositionStatus& s : statuses) {
        if (!text.empty()) text += ", ";
        text += s.status ? std::to_string(*s.status) + " " + StatusMeaning(*s.status) : "-";
    }
    return text;
}

StepResult SimulateDevice(std::ostream& out, DemoState& state) {
    std::vector<SimSensor> sensors;
    for (const DemoCopy& copy : kCopies) {
        SimSensor s;
        s.position = copy.position;
        s.fuseId = RandomFuseId();
        s.sensorName = DefaultSensorName(copy.position);
        sensors.push_back(s);
        state.positions.push_back(copy.position);
    }
    InitDevice(sensors);
    Table table({"POS", "NAME", "FUSE ID", "SENSOR"});
    for (const SimSensor& s : sensors)
        table.AddRow({std::to_string(s.position), PositionName(s.position), GroupHex(s.fuseId), s.sensorName});
    table.Print(out, "    ");
    bool empty = IsFolder(ProvbankFolder()) && FolderEntries(ProvbankFolder()).empty();
    size_t fuseFiles = 0;
    for (const SimSensor& s : sensors) fuseFiles += SensorFuseId(s.position) ? 1 : 0;
    return {"3 sensors with fuse IDs, an empty provbank store",
            std::to_string(fuseFiles) + " sensors, provbank store " + (empty ? "empty" : "not empty"),
            fuseFiles == sensors.size() && empty};
}

StepResult PackAndWrite(std::ostream& out, DemoState& state) {
    Table table({"POS", "NAME", "BODY", "OTP TEXT", "FROM", "RESULT"}, {false, false, true, true, false, false});
    size_t stored = 0;
    bool twoRecords = false;
    for (size_t i = 0; i < std::size(kCopies); ++i) {
        const DemoCopy& copy = kCopies[i];
        std::string serial;
        state.bodies.push_back(MakeBody(copy, static_cast<unsigned int>(i), serial));
        state.serials.push_back(serial);
        std::optional<std::string> fuseId = SensorFuseId(copy.position);
        state.packed.push_back(Pack(state.bodies.back(), fuseId.value_or(""), kDefaultLevel));
        const Packed& p = state.packed.back();
        int rc = WriteVerified(copy.position, p.otpText, p.checkDigest, copy.source);
        std::optional<HeaderView> header = ReadHeader(copy.position);
        bool ok = rc == 0 && header && header->length == copy.length &&
                  header->processName == (copy.source == WriteSource::kHidl ? '2' : '3');
        stored += ok ? 1 : 0;
        table.AddRow({std::to_string(copy.position), PositionName(copy.position), std::to_string(copy.length),
                      std::to_string(p.otpText.size()), copy.source == WriteSource::kHidl ? "camera service" : "diag tool",
                      ok ? "stored" : "failed"});
    }
    twoRecords = PathExists(BodyRecordFile(0, 0)) && PathExists(BodyRecordFile(0, 1));
    table.Print(out, "    ");
    if (std::optional<HeaderView> header = ReadHeader(0)) {
        out << "\n    header of CAMERA_M:\n";
        PrintHeader(out, 0, *header, "      ");
    }
    return {"3 copies stored, CAMERA_M's 70000 bytes in 2 records",
            std::to_string(stored) + " stored, CAMERA_M in " + (twoRecords ? "2 records" : "fewer than 2 records"),
            stored == std::size(kCopies) && twoRecords};
}

StepResult ShowStatus(std::ostream& out, DemoState& state, const std::string& expectedCodes) {
    std::vector<PositionStatus> statuses = StatusesOf(state.positions);
    StatusTable(state.positions, statuses).Print(out, "    ");
    std::string got = StatusCodes(statuses);
    return {expectedCodes, got, got == expectedCodes};
}

StepResult ReadIdentityStep(std::ostream& out, DemoState& state) {
    const DemoCopy& copy = kCopies[0];
    std::string sensor = ReadSensorName(copy.position).value_or("");
    Identity id = ReadIdentity(copy.position, sensor);
    Fields f;
    f.Add("sensor name", sensor);
    f.Add("vendor code", id.vendorCode ? std::to_string(*id.vendorCode) + " (" + id.vendorName + ")" : "-");
    f.Add("extended name", id.extendedName.empty() ? "-" : id.extendedName);
    f.Add("sensor name, vendor", id.rewrittenName.empty() ? "-" : id.rewrittenName);
    f.Add("module serial", id.moduleSn.empty() ? "-" : GroupHex(id.moduleSn));
    f.Print(out, "    ");
    bool serialOk = id.moduleSn == state.serials[0];
    std::string got = "vendor " + (id.vendorName.empty() ? std::string("-") : id.vendorName) + ", " +
                      (id.extendedName.empty() ? std::string("-") : id.extendedName) + ", serial " +
                      (serialOk ? "as packed" : "different");
    return {"vendor M050, c576_M050, serial as packed", got,
            id.vendorCode == copy.vendorCode && id.vendorName == "M050" && id.extendedName == "c576_M050" &&
                id.rewrittenName == "c576_M050_main" && serialOk};
}

StepResult ListPositions(std::ostream& out, DemoState& state) {
    std::optional<std::vector<int>> ids = AnnouncedPositions();
    std::vector<int> found = ids.value_or(std::vector<int>());
    std::sort(found.begin(), found.end());
    std::string got;
    for (int id : found) got += (got.empty() ? "" : ",") + std::to_string(id);
    out << "    sensor nodes announce positions " << (got.empty() ? "-" : got) << "\n";
    std::string expected;
    for (unsigned int p : state.positions) expected += (expected.empty() ? "" : ",") + std::to_string(p);
    return {"positions " + expected, "positions " + (got.empty() ? "-" : got), got == expected};
}

StepResult ReplaceSensor(std::ostream& out, DemoState& state) {
    std::string fuseId = RandomFuseId();
    WriteFuseIdFile(1, fuseId, true);
    out << "    CAMERA_S now carries a sensor with fuse ID " << GroupHex(fuseId) << "\n";
    std::vector<unsigned int> one{1};
    std::vector<PositionStatus> statuses = StatusesOf(one);
    std::string got = StatusCodes(statuses);
    (void)state;
    return {"CAMERA_S: 2 other sensor", "CAMERA_S: " + got, got == "2 other sensor"};
}

StepResult DamageBody(std::ostream& out, DemoState& state) {
    std::string record = BodyRecordFile(2, 0);
    Bytes bytes;
    if (ReadFileBytes(record, kMaxBodyLength, bytes) != 0 || bytes.empty())
        return {"CAMERA_M1: 3 damaged", "cannot read " + record, false};
    size_t offset = bytes.size() / 2;
    bytes[offset] ^= 0xFF;
    WriteDeviceFile(record, bytes.data(), bytes.size(), 0600);
    out << "    flipped byte " << offset << " of " << record << "\n";
    std::vector<unsigned int> one{2};
    std::string got = StatusCodes(StatusesOf(one));
    (void)state;
    return {"CAMERA_M1: 3 damaged", "CAMERA_M1: " + got, got == "3 damaged"};
}

StepResult CompareAndVerify(std::ostream& out, DemoState& state) {
    struct Check {
        std::string what;
        bool expectMatch;
        std::function<int()> run;
    };
    std::string bodyDigest = Sha256Hex(state.bodies[0].data(), state.bodies[0].size());
    const Packed& copy0 = state.packed[0];
    const Packed& copy2 = state.packed[2];
    const Packed& copy1 = state.packed[1];
    std::vector<Check> checks = {
        {"CAMERA_M against its check digest", true,
         [&] { return CheckOemOtpInfoWithHash("CAMERA_M", copy0.checkDigest.c_str()); }},
        {"CAMERA_M against its OTP text", true,
         [&] { return CompareOemOtpContent(0, copy0.otpText.c_str(), copy0.otpText.size()); }},
        {"CAMERA_M against its body digest", true, [&] { return CheckOemOtpInfoByHash(0, bodyDigest.c_str()); }},
        {"CAMERA_M against CAMERA_M1's OTP text", false,
         [&] { return CompareOemOtpContent(0, copy2.otpText.c_str(), copy2.otpText.size()); }},
        {"CAMERA_S (other sensor) against its check digest", false,
         [&] { return CheckOemOtpInfoWithHash("CAMERA_S", copy1.checkDigest.c_str()); }},
    };
    Table table({"CHECK", "EXPECTED", "GOT"});
    size_t asExpected = 0;
    for (const Check& c : checks) {
        bool match = c.run() == 0;
        asExpected += match == c.expectMatch ? 1 : 0;
        table.AddRow({c.what, c.expectMatch ? "match" : "no match", match ? "match" : "no match"});
    }
    table.Print(out, "    ");
    return {"3 matches, 2 refusals", std::to_string(asExpected) + " of " + std::to_string(checks.size()) + " as expected",
            asExpected == checks.size()};
}

StepResult ReportEvent(std::ostream& out, DemoState& state) {
    std::string log = EventLogFile();
    Bytes before;
    ReadFileBytes(log, static_cast<size_t>(1) << 26, before);
    RecordOtpUsecase(0, kModuleCode, kUsecase);
    Bytes after;
    ReadFileBytes(log, static_cast<size_t>(1) << 26, after);
    std::string added(after.begin() + static_cast<long>(std::min(before.size(), after.size())), after.end());
    while (!added.empty() && added.back() == '\n') added.pop_back();
    std::string expectedResult = std::to_string(kUsecase * 65536 + kStatusValid);
    if (added.empty()) return {"RESULT " + expectedResult, "no event logged", false};
    out << "    " << added << "\n";
    Json event = Json::parse(added, nullptr, false);
    // The fuse-ID digest covers the 60-byte fuse-ID field of the sensor, upper-cased and zero-padded.
    std::string fuseField = SensorFuseId(0).value_or("");
    fuseField.resize(kMaxFuseIdText, '\0');
    std::string expectedHash = Sha256Hex(fuseField.data(), fuseField.size());
    std::string result = "-";
    std::string hash;
    std::string code;
    if (event.is_object()) {
        for (const auto& param : event.value("params", Json::array())) {
            std::string key = param.value("key", "");
            if (key == "RESULT") result = param["value"].dump();
            if (key == "FUSEID_HASH") hash = param.value("value", "");
            if (key == "MODULECODE") code = param.value("value", "");
        }
    }
    (void)state;
    bool ok = result == expectedResult && hash == expectedHash && code == kModuleCode;
    return {"RESULT " + expectedResult + ", fuse ID digest of CAMERA_M",
            "RESULT " + result + ", fuse ID digest " + (hash == expectedHash ? "of CAMERA_M" : "different"), ok};
}

// Removes a folder tree the demo made itself; symbolic links are removed, never followed.
void RemoveTree(const std::string& path) {
    for (const std::string& name : FolderEntries(path)) {
        std::string child = path + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            RemoveTree(child);
        } else {
            unlink(child.c_str());
        }
    }
    rmdir(path.c_str());
}

std::string MakeDemoRoot(const std::string& keep) {
    if (!keep.empty()) {
        if (PathExists(keep) && (!IsFolder(keep) || !FolderEntries(keep).empty()))
            throw UsageError("--keep " + keep + ": exists and is not an empty folder");
        MakeFolders(keep, 0755);
        return keep;
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/otpctl-demo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw OperationError("cannot make a temporary folder from " + pattern);
    return name.data();
}

int RunDemo(const Context& context, const std::string& keep) {
    if (!context.root.empty()) throw UsageError("--root: demo makes its own device; use --keep DIR to keep it");
    std::string root = MakeDemoRoot(keep);
    setenv("OTP_DEVICE_ROOT", root.c_str(), 1);

    NullBuffer nothing;
    std::ostream quiet(&nothing);
    std::ostream& out = context.json ? quiet : std::cout;
    out << "otpctl demo on a fresh simulated device at " << root << "\n";

    DemoState state;
    using StepFn = std::function<StepResult()>;
    std::vector<std::pair<std::string, StepFn>> plan = {
        {"Simulate a device with three positions", [&] { return SimulateDevice(out, state); }},
        {"Pack and write calibration bodies", [&] { return PackAndWrite(out, state); }},
        {"Status of every copy", [&] { return ShowStatus(out, state, "0 valid, 0 valid, 0 valid"); }},
        {"Module identity of CAMERA_M", [&] { return ReadIdentityStep(out, state); }},
        {"Positions the sensor nodes announce", [&] { return ListPositions(out, state); }},
        {"Replace the sensor at CAMERA_S", [&] { return ReplaceSensor(out, state); }},
        {"Damage a stored body byte at CAMERA_M1", [&] { return DamageBody(out, state); }},
        {"Status after the changes", [&] { return ShowStatus(out, state, "0 valid, 2 other sensor, 3 damaged"); }},
        {"Compare and verify", [&] { return CompareAndVerify(out, state); }},
        {"Report a use-case event for CAMERA_M", [&] { return ReportEvent(out, state); }},
    };

    std::vector<Step> steps;
    for (size_t i = 0; i < plan.size(); ++i) {
        out << "\n[" << i + 1 << "] " << plan[i].first << "\n";
        Step step{plan[i].first, {}};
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
    Table summary({"STEP", "WHAT", "EXPECTED", "GOT", "RESULT"});
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        allOk = allOk && s.result.ok;
        summary.AddRow({std::to_string(i + 1), s.title, s.result.expected, s.result.got, s.result.ok ? "ok" : "FAILED"});
        doc["steps"].push_back({{"step", i + 1},
                                {"title", s.title},
                                {"expected", s.result.expected},
                                {"got", s.result.got},
                                {"ok", s.result.ok}});
    }
    doc["ok"] = allOk;
    if (keep.empty()) RemoveTree(root);
    Report(context, doc, [&] {
        std::cout << "\nSummary\n\n";
        summary.Print(std::cout, "  ");
        std::cout << "\n"
                  << (allOk ? "demo passed: every step gave the expected result" : "demo FAILED: see the steps above")
                  << "\n";
        if (!keep.empty()) std::cout << "the device is kept at " << root << "\n";
    });
    return allOk ? kExitOk : kExitFailed;
}

}  // namespace

void AddDemoCommand(CLI::App& app, CommandRegistry& registry, const Context& context) {
    CLI::App* cmd = app.add_subcommand("demo", "Run the whole factory and bring-up story on a fresh simulated device");
    auto keep = std::make_shared<std::string>();
    cmd->add_option("--keep", *keep, "Build the device in this (new or empty) folder and keep it");
    registry.Add(cmd, [&context, keep] { return RunDemo(context, *keep); });
}

}  // namespace otpctl
