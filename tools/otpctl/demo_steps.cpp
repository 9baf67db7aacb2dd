// The demo's steps: what each does through the library, and the result it checks.
#include "demo_steps.h"

#include <algorithm>
#include <functional>

#include "errors.h"
#include "otp_access.h"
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
// Each entry's index equals its position number. CompareAndVerify and ReadIdentityStep pick
// entries of `state` by fixed index, so a reordered or inserted row would make them test the wrong
// copy.
constexpr DemoCopy kCopies[] = {
    {0, 70000, 5, WriteSource::kDiag},
    {1, 20000, 10, WriteSource::kHidl},
    {2, 4096, 3, WriteSource::kDiag},
};
constexpr size_t kSerialLength = 30;
constexpr const char* kModuleCode = "M050";
constexpr int kUsecase = 2;

// A calibration-like body: an identification block (vendor code and module serial at the offsets the sensor
// asks for), then smooth 16-bit gain tables with a little noise, which compress as real OTP data does.
Bytes MakeBody(const DemoCopy& copy, unsigned int seed, std::string& serialHex) {
    Bytes body(copy.length);
    // The same seed gives the same body on every run. Adding 1 keeps seed 0 from starting at state
    // zero, and the unsigned arithmetic may wrap.
    uint32_t state = 0x9E3779B9u * (seed + 1);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Takes the top 8 bits, because the low bits of such a generator repeat after short
        // periods.
        return state >> 24;
    };
    // Writes two bytes per turn. The condition i + 1 < size keeps the second one inside the body,
    // and a last odd byte would stay zero.
    for (size_t i = 0; i + 1 < body.size(); i += 2) {
        // A ramp that restarts every 256 entries, plus 0 to 7 of noise. Entry 100 is 812 to 819;
        // without noise, 812 is stored low byte first as 0x2C, 0x03. The highest value is 512 +
        // 765 + 7 = 1284, which fits in 16 bits.
        unsigned int value = 512 + static_cast<unsigned int>((i / 2) % 256) * 3 + (next() & 7);
        body[i] = static_cast<unsigned char>(value & 0xFF);
        body[i + 1] = static_cast<unsigned char>(value >> 8);
    }
    // The offsets depend on the sensor at this position, so the simulated device must exist before
    // a body can be made.
    int vendorIndex = GetVendorCodeIdx(static_cast<int>(copy.position));
    int serialIndex = GetModuleSnIdx(static_cast<int>(copy.position));
    if (vendorIndex < 0 || serialIndex < 0)
        throw OperationError("the sensor node gives no field indices");
    // The vendor code and serial are placed after the gain values, which would otherwise overwrite
    // them.
    body[static_cast<size_t>(vendorIndex)] = static_cast<unsigned char>(copy.vendorCode);
    for (size_t i = 0; i < kSerialLength; ++i)
        body[static_cast<size_t>(serialIndex) + i] = static_cast<unsigned char>(next());
    // Returns the serial's 30 bytes as 60 hex digits, taken from the body itself, so that
    // ReadIdentityStep can compare them with what the library finds.
    serialHex = HexOf(body.data() + serialIndex, kSerialLength);
    return body;
}

// Queries the library afresh on each call, so a changed fuse ID or record shows up at once. The
// results keep the order of `positions`.
std::vector<PositionStatus> StatusesOf(const std::vector<unsigned int>& positions) {
    std::vector<PositionStatus> statuses;
    for (unsigned int p : positions)
        statuses.push_back(QueryStatus(p));
    return statuses;
}

// Builds text such as "0 valid, 2 other sensor, 3 damaged", with "-" for a position without a
// status. The steps compare this text exactly, so new wording in StatusMeaning needs new expected
// strings in the demo.
std::string StatusCodes(const std::vector<PositionStatus>& statuses) {
    std::string text;
    for (const PositionStatus& s : statuses) {
        if (!text.empty())
            text += ", ";
        text += s.status ? std::to_string(*s.status) + " " + StatusMeaning(*s.status) : "-";
    }
    return text;
}

}  // namespace

StepResult SimulateDevice(std::ostream& out, DemoState& state) {
    std::vector<SimSensor> sensors;
    for (const DemoCopy& copy : kCopies) {
        SimSensor s;
        s.position = copy.position;
        s.fuseId = RandomFuseId();
        s.sensorName = DefaultSensorName(copy.position);
        sensors.push_back(s);
        // Fills the position list that the status and listing steps use later, in ascending order.
        state.positions.push_back(copy.position);
    }
    InitDevice(sensors);
    Table table({"POS", "NAME", "FUSE ID", "SENSOR"});
    for (const SimSensor& s : sensors)
        table.AddRow({std::to_string(s.position), PositionName(s.position), GroupHex(s.fuseId), s.sensorName});
    table.Print(out, "    ");
    // The folder test comes first, so a store that was never created counts as not empty and fails
    // the step instead of passing for an empty one.
    bool empty = IsFolder(ProvbankFolder()) && FolderEntries(ProvbankFolder()).empty();
    size_t fuseFiles = 0;
    // Reads each fuse ID back through the library's view of the device, which shows that the
    // sensor files are found and not merely that they were written.
    for (const SimSensor& s : sensors)
        fuseFiles += SensorFuseId(s.position) ? 1 : 0;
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
        // Bodies, serials and packed copies are appended in step, so one index gives the same copy
        // in all three lists.
        state.bodies.push_back(MakeBody(copy, static_cast<unsigned int>(i), serial));
        state.serials.push_back(serial);
        std::optional<std::string> fuseId = SensorFuseId(copy.position);
        // The fuse ID goes into the packing because the check digest ties the OTP text to one
        // sensor. That is why the same digest no longer fits once ReplaceSensor has run.
        state.packed.push_back(Pack(state.bodies.back(), fuseId.value_or(""), kDefaultLevel));
        // Refers to the element just added and is used only within this turn, since the next
        // push_back may move the list.
        const Packed& p = state.packed.back();
        int rc = WriteVerified(copy.position, p.otpText, p.checkDigest, copy.source);
        std::optional<HeaderView> header = ReadHeader(copy.position);
        // A return code of 0 is not enough. The header read back must also hold the body's length
        // and the mark of who stored it, '2' for the camera service or '3' for the diagnostic
        // tool.
        bool ok = rc == 0 && header && header->length == copy.length &&
                  header->processName == (copy.source == WriteSource::kHidl ? '2' : '3');
        stored += ok ? 1 : 0;
        table.AddRow({std::to_string(copy.position), PositionName(copy.position), std::to_string(copy.length),
                      std::to_string(p.otpText.size()),
                      copy.source == WriteSource::kHidl ? "camera service" : "diag tool", ok ? "stored" : "failed"});
    }
    // Body records are numbered from 0, so the presence of record 1 proves that the 70000 bytes
    // were split.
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
    // A plain text comparison: a right code in the wrong place fails as well.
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
    // Compares with the serial PackAndWrite remembered for CAMERA_M, so that step must have run
    // first.
    bool serialOk = id.moduleSn == state.serials[0];
    std::string got = "vendor " + (id.vendorName.empty() ? std::string("-") : id.vendorName) + ", " +
                      (id.extendedName.empty() ? std::string("-") : id.extendedName) + ", serial " +
                      (serialOk ? "as packed" : "different");
    // The verdict tests more than the text shows: the numeric vendor code 5 and the rewritten
    // sensor name must fit as well. An absent vendor code compares as unequal.
    return {"vendor M050, c576_M050, serial as packed", got,
            id.vendorCode == copy.vendorCode && id.vendorName == "M050" && id.extendedName == "c576_M050" &&
                id.rewrittenName == "c576_M050_main" && serialOk};
}

StepResult ListPositions(std::ostream& out, DemoState& state) {
    std::optional<std::vector<int>> ids = AnnouncedPositions();
    std::vector<int> found = ids.value_or(std::vector<int>());
    // The nodes may be found in any order, but the comparison below is on joined text, so both
    // sides must be ascending. A position announced twice gives "0,0,1,2" and fails.
    std::sort(found.begin(), found.end());
    std::string got;
    for (int id : found)
        got += (got.empty() ? "" : ",") + std::to_string(id);
    out << "    sensor nodes announce positions " << (got.empty() ? "-" : got) << "\n";
    std::string expected;
    for (unsigned int p : state.positions)
        expected += (expected.empty() ? "" : ",") + std::to_string(p);
    return {"positions " + expected, "positions " + (got.empty() ? "-" : got), got == expected};
}

StepResult ReplaceSensor(std::ostream& out) {
    std::string fuseId = RandomFuseId();
    // Only the sensor's fuse ID changes; the stored copy at position 1 stays as it was. The status
    // must therefore turn to 2 and not to 3, and the last check of CompareAndVerify depends on
    // this change.
    WriteFuseIdFile(1, fuseId, true);
    out << "    CAMERA_S now carries a sensor with fuse ID " << GroupHex(fuseId) << "\n";
    std::vector<unsigned int> one{1};
    std::vector<PositionStatus> statuses = StatusesOf(one);
    std::string got = StatusCodes(statuses);
    return {"CAMERA_S: 2 other sensor", "CAMERA_S: " + got, got == "2 other sensor"};
}

StepResult DamageBody(std::ostream& out) {
    std::string record = BodyRecordFile(2, 0);
    Bytes bytes;
    // An empty record is refused here because the flip below needs at least one byte to work on.
    if (ReadFileBytes(record, OTP_BODY_MAX_LENGTH, bytes) != 0 || bytes.empty())
        return {"CAMERA_M1: 3 damaged", "cannot read " + record, false};
    size_t offset = bytes.size() / 2;
    // XOR with 0xFF inverts all eight bits, so the byte is certain to differ: 0x03 becomes 0xFC. A
    // record of 4096 bytes is hit at offset 2048.
    bytes[offset] ^= 0xFF;
    // The record is written back at its old length, so what the status step must notice is changed
    // content and not a missing or shortened file.
    WriteDeviceFile(record, bytes.data(), bytes.size(), 0600);
    out << "    flipped byte " << offset << " of " << record << "\n";
    std::vector<unsigned int> one{2};
    std::string got = StatusCodes(StatusesOf(one));
    return {"CAMERA_M1: 3 damaged", "CAMERA_M1: " + got, got == "3 damaged"};
}

StepResult CompareAndVerify(std::ostream& out, DemoState& state) {
    struct Check {
        std::string what;
        bool expectMatch;
        // Wraps library calls with different parameters in one form, where 0 means a match.
        std::function<int()> run;
    };
    // This digest covers the uncompressed body alone, unlike the check digest in `packed`, which
    // also depends on the sensor.
    std::string bodyDigest = Sha256Hex(state.bodies[0].data(), state.bodies[0].size());
    const Packed& copy0 = state.packed[0];
    const Packed& copy2 = state.packed[2];
    const Packed& copy1 = state.packed[1];
    // The two refusals matter as much as the matches, since a library that accepted everything
    // would pass the first three. The fourth uses CAMERA_M1's text kept in memory, so the damage
    // to its stored record plays no part.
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
    size_t matches = 0;
    for (const Check& c : checks) {
        bool match = c.run() == 0;
        // Counted apart from the matches because totals can mislead. If one expected match failed
        // and one expected refusal matched, the text would still say 3 matches and 2 refusals, but
        // only 3 of the 5 checks would be as expected.
        asExpected += match == c.expectMatch ? 1 : 0;
        matches += match ? 1 : 0;
        table.AddRow({c.what, c.expectMatch ? "match" : "no match", match ? "match" : "no match"});
    }
    table.Print(out, "    ");
    std::string got = std::to_string(matches) + " matches, " + std::to_string(checks.size() - matches) + " refusals";
    return {"3 matches, 2 refusals", asExpected == checks.size() ? got : got + ", not the expected ones",
            asExpected == checks.size()};
}

StepResult ReportEvent(std::ostream& out) {
    std::string log = EventLogFile();
    Bytes before;
    // The log's content before the call is the baseline; whatever follows it afterwards is the
    // event under test. Both reads use the same limit of 67108864 bytes.
    ReadFileBytes(log, static_cast<size_t>(1) << 26, before);
    RecordOtpUsecase(0, kModuleCode, kUsecase);
    Bytes after;
    ReadFileBytes(log, static_cast<size_t>(1) << 26, after);
    // The smaller of the two sizes keeps the start inside the new content even if the log became
    // shorter in between.
    std::string added(after.begin() + static_cast<long>(std::min(before.size(), after.size())), after.end());
    while (!added.empty() && added.back() == '\n')
        added.pop_back();
    // The use case sits above the low 16 bits and the status within them. Use case 2 with the
    // valid status 0 gives 2 * 65536 + 0 = 131072. CAMERA_M is used because the earlier steps left
    // its sensor and body alone.
    std::string expectedResult = std::to_string(kUsecase * 65536 + OTP_STATUS_VALID);
    if (added.empty())
        return {"RESULT " + expectedResult, "no event logged", false};
    out << "    " << added << "\n";
    // With exceptions turned off, text that is not one JSON document gives a value that is no
    // object. The fields below then keep their defaults and the step fails with a readable result.
    Json event = Json::parse(added, nullptr, false);
    // The fuse-ID digest covers the 60-byte fuse-ID field of the sensor, upper-cased and zero-padded.
    std::string fuseField = SensorFuseId(0).value_or("");
    // The digest covers the whole fixed-size field, so a shorter fuse ID must be padded with zero
    // bytes first; hashing the digits alone would give a different value.
    fuseField.resize(OTP_FUSE_ID_TEXT_MAX, '\0');
    std::string expectedHash = Sha256Hex(fuseField.data(), fuseField.size());
    std::string result = "-";
    std::string hash;
    std::string code;
    if (event.is_object()) {
        for (const auto& param : event.value("params", Json::array())) {
            std::string key = param.value("key", "");
            // dump turns the number into text for the comparison. A RESULT logged as a JSON string
            // would keep its quotes and not match.
            if (key == "RESULT")
                result = param["value"].dump();
            if (key == "FUSEID_HASH")
                hash = param.value("value", "");
            if (key == "MODULECODE")
                code = param.value("value", "");
        }
    }
    // All three fields must fit. The module code is not part of the printed result, so a failure
    // with matching text above points to it.
    bool ok = result == expectedResult && hash == expectedHash && code == kModuleCode;
    return {"RESULT " + expectedResult + ", fuse ID digest of CAMERA_M",
            "RESULT " + result + ", fuse ID digest " + (hash == expectedHash ? "of CAMERA_M" : "different"), ok};
}

}  // namespace otpctl
