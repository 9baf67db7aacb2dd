// The camera API as a state machine: a random sequence of steps on one simulated device (verified writes through
// both entries with good and bad texts and digests, plain body and header writes, erases, status bytes, replaced
// sensors and sensor nodes, damaged records, status queries, integrity checks, comparisons, identity, reads and
// events). A small model of the device (fuse-ID files, sensor nodes, the store's records) predicts every step's
// result and outputs, worked out with zlib and OpenSSL called directly; after every step the store's record files
// must be exactly the model's, with no temporary file left beside them.
//
// Input: a sequence of steps, each an operation byte followed by the bytes that operation takes (see the Step*
// functions). FUZZ_VERBOSE=1 prints each step.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "device_root.h"
#include "fuzz_support.h"
#include "provbank/provbank.h"

namespace {

using Record = std::optional<std::string>;

using otp_layout::kBodyTypeBase;
using otp_layout::kChunk;
using otp_layout::kFuseIdFieldSize;
using otp_layout::kHeaderRecordSize;
using otp_layout::kHeaderSubTypeBase;
using otp_layout::kReusedArea;
using otp_layout::kSecondBodyType;
constexpr int kMaxBody = OTP_BODY_MAX_LENGTH;
constexpr size_t kMaxSteps = 48;
// Also the number of real positions, 0 to 6, and so the size of the slot array. Steps that draw a
// position with % 8 get this value for one input byte in eight, to test the refusal.
constexpr int kUnknown = 7;  // a position (and name) the table does not have

fuzz::DeviceRoot* g_root;
bool g_verbose;
// Set once at start. When it is false, StepEvent expects the event file to stay as it was.
bool g_events;  // the event stand-in can be loaded

// Sensors: fuse-ID texts as their files hold them. The first three are whole 40-digit fuse IDs in three letter
// cases; then one digit short, 60 digits without a terminator, and one that is not hex at all.
const char* const kFuseTexts[] = {
    "3f6a9c0e5b7d2148a0c3e5f7091b2d4f6a8c0e1f",
    "EF4D0B6397E2D3E1A9B165E65D473DFFE05C9C5A",
    "55d671d2385D481AD1BFDDD3CDA96F5AEA2B5B17",
    "0123456789abcdef0123456789abcdef0123456",
    "00112233445566778899aabbccddeeff00112233445566778899aabbccdd",
    "zz112233445566778899aabbccddeeff00112233",
};
constexpr size_t kFuseTextCount = sizeof kFuseTexts / sizeof kFuseTexts[0];

// The second text holds c576 after a blank, so its name is OV_C658 alone. The last two open but
// have no name, which the model keeps apart from a node that is missing.
const char* const kNodeTexts[] = {"imx_c576_v2\n", "OV_C658 c576", "plainsensor", "", "  \n"};
constexpr size_t kNodeTextCount = sizeof kNodeTexts / sizeof kNodeTexts[0];

// Out-of-range positions give a name that the position table lacks, so one call tests both the
// lookup and its failure.
const char* Name(int position) {
    return position >= 0 && position < kUnknown ? fuzz::PositionName(static_cast<unsigned>(position)) : "CAMERA_X";
}

// The model's view of one position. An empty optional means the record or file is absent, which is
// not the same as a present but empty one. FIFOs are modelled as absent, since the steps expect
// the same results for both.
struct Slot {
    Record header;
    Record chunk0;
    Record fuseFile;  // absent, or not a regular file
    Record node;      // vexa_sensor<p>; absent, or not a regular file
};

struct Model {
    Slot slots[kUnknown];
    // Kept outside Slot because there is one such record for the whole device. It outlives a
    // shorter body written later: StoreBody leaves it alone, and the store file must then still
    // hold the old bytes.
    Record chunk1;  // the second body record of position 0
};

// ---- helpers of the model ----

std::string Sha256(const std::string& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Hex(const std::string& bytes, bool upper = false) {
    return fuzz::Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), upper);
}

// The first `n` bytes spelled by `text` (two digits each), or nothing when a digit is bad or the text is short.
std::optional<std::string> HexDecode(const std::string& text, size_t n) {
    // Text longer than 2 * n is accepted and its tail ignored. Callers rely on this for an odd
    // last character and for a digest with a 65th one. Empty text has n == 0 and counts as bad.
    if (n == 0 || text.size() < 2 * n) {
        return std::nullopt;
    }
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        int hi = fuzz::HexValue(text[2 * i]);
        int lo = fuzz::HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: "3f" gives 3 << 4 | 15 = 63.
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string Compress(const std::string& body, int level) {
    // compressBound gives the largest size compress2 can need, so a failure here is not a matter
    // of room. The length is then overwritten with the real size, to which the buffer is cut.
    uLongf length = compressBound(body.size());
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(body.data()), body.size(),
                  level) != Z_OK) {
        fuzz::Fail("zlib compress2 failed");
    }
    out.resize(length);
    return out;
}

// What uncompress makes of `data` into `capacity` bytes, or nothing.
std::optional<std::string> Uncompress(const std::string& data, size_t capacity) {
    std::string out(capacity, '\0');
    // Room on the way in, real size on the way out. A stream that is damaged, cut short or larger
    // than the capacity gives nothing, not a partial result.
    uLongf length = capacity;
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
                   data.size()) != Z_OK) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The sensor's fuse-ID text: the file's first 60 bytes up to a NUL, upper-cased.
std::optional<std::string> FuseText(const Slot& s) {
    if (!s.fuseFile) {
        return std::nullopt;
    }
    std::string text = s.fuseFile->substr(0, kFuseIdFieldSize);
    return Upper(text.substr(0, std::strlen(text.c_str())));
}

bool Supported(const Slot& s) {
    return s.fuseFile && s.fuseFile->size() >= kFuseIdFieldSize + 2 &&
           s.fuseFile->compare(kFuseIdFieldSize, 2, otp_layout::kSupportedFlag) == 0;
}

// The header's body length as the reader decodes it (hex text before version 2), as a signed int.
int DeclaredLength(const std::string& header) {
    uint32_t value = 0;
    // Byte 60 is the version. Up to version 1 the length is up to four hex digits, ended by a NUL
    // or a bad digit: "1F4" gives 500. A bad first digit gives 0.
    if (static_cast<unsigned char>(header[60]) <= 1) {
        for (int i = 55; i < 59 && header[i] != '\0'; ++i) {
            int digit = fuzz::HexValue(header[i]);
            if (digit < 0) {
                break;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
        }
    } else {
        // From version 2 on the same four bytes are a little-endian number: 00 FC 01 00 is
        // 0x1FC00, or 130048. A set top bit makes the result negative.
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(static_cast<unsigned char>(header[55 + i])) << (8 * i);
        }
    }
    return static_cast<int>(value);
}

// The body as a read of `length` bytes gets it, or nothing when the read fails.
std::optional<std::string> ReadableBody(const Model& m, int position, int length) {
    if (position < 0 || position >= kUnknown || length < 1 || length > kMaxBody) {
        return std::nullopt;
    }
    const Record& c0 = m.slots[position].chunk0;
    // A length of 70000 splits into 65024 bytes from the first record and 4976 from the second.
    size_t first = static_cast<size_t>(length) < kChunk ? static_cast<size_t>(length) : kChunk;
    size_t second = static_cast<size_t>(length) - first;
    if (!c0 || c0->size() < first) {
        return std::nullopt;
    }
    if (second == 0) {
        return c0->substr(0, first);
    }
    // A second part exists for position 0 alone. Elsewhere a length above kChunk fails even though
    // the first record is full.
    if (position != 0 || !m.chunk1 || m.chunk1->size() < second) {
        return std::nullopt;
    }
    return c0->substr(0, first) + m.chunk1->substr(0, second);
}

std::optional<std::string> StoredBody(const Model& m, int position) {
    const Record& h = m.slots[position].header;
    // No header means no length to read by, so a body record without its header counts as
    // unreadable.
    return h ? ReadableBody(m, position, DeclaredLength(*h)) : std::nullopt;
}

// The status code of GetCameraOemOtpStatus: 0 valid, 1 unreadable, 2 another sensor, 3 damaged.
int Status(const Model& m, int position) {
    if (position < 0 || position >= kUnknown) {
        return -1;
    }
    const Slot& s = m.slots[position];
    std::optional<std::string> body = StoredBody(m, position);
    // Past this point the header is known to exist, because StoredBody gives nothing without one.
    // The dereferences below depend on that.
    if (!body) {
        return 1;
    }
    if (Sha256(*body) != s.header->substr(2, 32)) {
        return 3;
    }
    std::optional<std::string> fuse = FuseText(s);
    // Compares 40 upper-case digits with the 20 raw bytes of the header written as upper-case hex.
    // A 60-digit fuse text matches on its first 40; a 39-digit one cannot match.
    bool same = fuse && fuse->size() >= 40 && fuse->compare(0, 40, Hex(s.header->substr(34, 20), true)) == 0;
    return same ? 0 : 2;
}

bool NodeNameEnds(const std::string& content) {
    return otp_layout::FirstNodeWord(content.data(), content.size()).end <= otp_layout::kSensorNodeReadBound;
}

// The sensor name of a node that opens, or nothing (no node, or a name past the bound).
std::optional<std::string> SensorName(const Model& m, int position) {
    if (position < 0 || position >= kUnknown || !m.slots[position].node || !NodeNameEnds(*m.slots[position].node)) {
        return std::nullopt;
    }
    const std::string& content = *m.slots[position].node;
    size_t start = content.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos) {
        // A blank or empty node has an empty name, not a missing one. The index functions below
        // then answer with their default and not with -1.
        return std::string();
    }
    size_t end = content.find_first_of(" \t\n\v\f\r", start);
    return content.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int VendorCodeIdx(const Model& m, int position) {
    std::optional<std::string> name = SensorName(m, position);
    if (!name) {
        return -1;
    }
    std::string lower = Lower(*name);
    // The name is lower-cased first, so OV_C658 counts as c658. An empty name contains neither
    // text and gives 5.
    return lower.find("c576") != std::string::npos || lower.find("c658") != std::string::npos ? 4 : 5;
}

int ModuleSnIdx(const Model& m, int position) {
    std::optional<std::string> name = SensorName(m, position);
    if (!name) {
        return -1;
    }
    // Here c658 has no special place: the node text "OV_C658 c576" gives 4 in VendorCodeIdx but 7
    // here, as its name ends at the blank.
    return Lower(*name).find("c576") != std::string::npos ? 6 : 7;
}

// A version-2 header record as the library composes it.
std::string ComposeHeader(int position, const std::string& body, const std::string& fuseText, unsigned char status,
                          char process, uint32_t length) {
    std::string h(64, '\0');
    h[0] = static_cast<char>('0' + position);
    h[1] = '1';
    h.replace(2, 32, Sha256(body));
    h.replace(34, 20, *HexDecode(fuseText, 20));
    h[54] = static_cast<char>(status);
    for (int i = 0; i < 4; ++i) {
        // Low byte first, the order DeclaredLength reads for version 2.
        h[55 + i] = static_cast<char>(length >> (8 * i));
    }
    h[59] = process;
    h[60] = 2;
    return h;
}

bool IsFuseIdText(const std::string& text) {
    // Looks at the first 40 characters, so the 60-digit text passes. The 39-digit text fails on
    // its size and the one starting with "zz" on its digits.
    return text.size() >= 40 && HexDecode(text, 20).has_value();
}

// Call it after BodyFits has agreed. A longer body at another position would land in chunk1, which
// is position 0's. The header is left for the caller, so an old header may now describe a
// different body.
void StoreBody(Model& m, int position, const std::string& body) {
    m.slots[position].chunk0 = body.substr(0, kChunk);
    if (body.size() > kChunk) {
        m.chunk1 = body.substr(kChunk);
    }
}

bool BodyFits(int position, int length) {
    // Tested on the signed value, so zero and negative lengths are refused before anyone casts
    // them to size_t.
    return length >= 1 && length <= (position == 0 ? kMaxBody : static_cast<int>(kChunk));
}

// A body that looks like calibration data: a seeded run of 97 bytes repeated, which compresses, with a marker
// every 1013 bytes. Built by whole copies: the harness's own loops are traced for coverage and bodies reach 130 KB.
std::string MakeBody(uint8_t seed, size_t length) {
    char period[97];
    for (size_t j = 0; j < sizeof period; ++j) {
        period[j] = static_cast<char>(seed * 31u + j * 7u);
    }
    std::string body;
    // The last whole copy may run up to 96 bytes past the length; the resize below cuts that off.
    // Length 0 gives an empty body.
    body.reserve(length + sizeof period);
    while (body.size() < length) {
        body.append(period, sizeof period);
    }
    body.resize(length);
    // The marker grows by one about every 1024 bytes, so distant parts of a long body differ and a
    // chunk that is misplaced or swapped can show up in a comparison.
    for (size_t i = 0; i < length; i += 1013) {
        body[i] = static_cast<char>(seed + (i >> 10));
    }
    return body;
}

size_t BodyLength(uint8_t b) {
    // Gathered around the limits: one below, at and above a single chunk, then at and above the
    // two-chunk maximum, and an empty body. Byte 7 picks 65023, byte 21 picks it again.
    static const size_t kLengths[] = {1, 2, 37, 64, 300, 4096, 20000, 65023, 65024, 65025, 70000, 130048, 130049, 0};
    return kLengths[b % (sizeof kLengths / sizeof kLengths[0])];
}

// ---- the device and the store ----

std::string StorePath(const std::string& name) {
    return g_root->root_ + otp_layout::kProvbankFolder + "/" + name;
}

std::string HeaderFile(int position) {
    return "reused_" + std::to_string(kReusedArea) + "_" + std::to_string(kHeaderSubTypeBase + position);
}

std::string BodyFile(int type) {
    return "body_" + std::to_string(type);
}

Record ReadWhole(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO. A file that
    // cannot be opened gives nothing, while an empty one gives an empty string, and CheckStore
    // needs that difference.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return bytes;
}

// Replaces a camera-folder entry: a file with `content`, a FIFO, or nothing.
void PlaceCameraFile(const std::string& name, const Record& content, bool fifo) {
    std::string path = g_root->CameraDir() + "/" + name;
    // Must come first: mkfifo fails on a name that exists, and an old FIFO must not stay where a
    // regular file or nothing is expected.
    unlink(path.c_str());
    if (fifo) {
        mkfifo(path.c_str(), 0600);
    } else if (content && !g_root->WriteCameraFile(name, *content)) {
        fuzz::Fail("cannot write a camera file");
    }
}

// What a record file was when its bytes were last compared with the model. Every write of the stand-in renames a
// new file over the record, so a file with the same identity, size and time still holds those bytes.
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    bool operator==(const FileState& o) const {
        // Two absent files are equal whatever the other fields hold.
        return exists == o.exists &&
               (!exists || (inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
                            modified.tv_nsec == o.modified.tv_nsec));
    }
};

FileState StateOf(const std::string& path) {
    FileState state;
    struct stat st;
    // lstat describes the entry itself and does not follow a link. A failed call counts as absent.
    if (lstat(path.c_str(), &st) == 0) {
        state = {true, st.st_ino, st.st_size, st.st_mtim};
    }
    return state;
}

// Seven headers, seven first body records and the shared second one, numbered in that order by
// RecordFile and ModelRecord. Both must keep the same order or files are compared with the wrong
// model record.
constexpr int kRecordFiles = 2 * kUnknown + 1;
// Lives across inputs, so each input begins with a full check that brings these states up to date
// before the first query relies on them.
FileState g_checked[kRecordFiles];

std::string RecordFile(int i) {
    // Index 7 gives type 340 and index 14 gives 340 + 14 - 7 = 347, equal to kSecondBodyType.
    return i < kUnknown ? HeaderFile(i) : BodyFile(kBodyTypeBase + i - kUnknown);  // the last one is 347
}

const Record& ModelRecord(const Model& m, int i) {
    return i < kUnknown ? m.slots[i].header : i < 2 * kUnknown ? m.slots[i - kUnknown].chunk0 : m.chunk1;
}

// After a step that may change the store: every record file holds exactly the model's bytes. After a query: no
// record file was touched since then.
void CheckStore(const Model& m, bool changed) {
    for (int i = 0; i < kRecordFiles; ++i) {
        std::string path = StorePath(RecordFile(i));
        FileState now = StateOf(path);
        if (!changed && now == g_checked[i]) {
            continue;
        }
        if (!changed || ReadWhole(path) != ModelRecord(m, i)) {
            std::fprintf(stderr, "record %s differs from the model\n", RecordFile(i).c_str());
            fuzz::Fail(changed ? "the store differs from the model" : "a query changed the store");
        }
        g_checked[i] = now;
    }
    DIR* dir = opendir((g_root->root_ + otp_layout::kProvbankFolder).c_str());
    if (dir == nullptr) {
        return;
    }
    while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            fuzz::Fail("a temporary file was left in the store folder");
        }
    }
    closedir(dir);
}

void Expect(bool ok, const char* what) {
    if (!ok) {
        fuzz::Fail(what);
    }
}

// ---- steps ----

// Verified write: input position, entry, body seed and length, the sensor the digest is made for, the variant.
void StepVerifiedWrite(Model& m, fuzz::Reader& in) {
    // The bytes are taken up front and in a fixed order, so a variant that ignores one of them
    // does not shift the meaning of the steps that follow.
    int position = in.Byte() % 8;
    bool hidl = in.Byte() & 1;
    uint8_t seed = in.Byte();
    std::string body = MakeBody(seed, BodyLength(in.Byte()));
    uint8_t sensor = in.Byte();
    uint8_t variant = in.Byte() % 9;

    std::string compressed = Compress(body, Z_DEFAULT_COMPRESSION);
    if (variant == 5 && compressed.size() > 4) {
        // Cut before the digest is made, so the digest test passes and the failure has to come
        // from inflation.
        compressed.resize(compressed.size() - 4);  // no Adler-32 trailer: the digest holds, the stream does not
    }
    std::optional<std::string> own = position < kUnknown ? FuseText(m.slots[position]) : std::nullopt;
    // Below 0x80 the digest is made for the sensor in place, and otherwise for one from the table,
    // which may happen to be the same. An unknown position or a missing fuse file also falls back
    // to the table.
    std::string digestFuse = sensor < 0x80 && own ? *own : Upper(kFuseTexts[sensor % kFuseTextCount]);
    // Variant 7 makes a well-formed digest over other data, so decoding succeeds and the
    // comparison must fail.
    std::string digestData = variant == 7 ? Compress(MakeBody(seed + 1, 50), Z_DEFAULT_COMPRESSION) : compressed;
    // The digest covers the fuse text followed by the lower-case hex of the compressed data. It
    // does not depend on the letter case of the text sent, so variants 1 and 2 are still accepted.
    std::string checkHash = Hex(Sha256(digestFuse + Hex(digestData)), variant == 2);
    std::string text = Hex(compressed, variant == 1);
    if (variant == 3) {
        text += 'a';  // an odd last character is dropped
    } else if (variant == 4 && !text.empty()) {
        // 'x' is no hex digit, so the decoding fails wherever it lands.
        text[seed % text.size()] = 'x';
    } else if (variant == 6) {
        checkHash.pop_back();
    } else if (variant == 8) {
        checkHash += 'Q';  // a 65th character is not looked at
    }

    // The model: fuse ID, digest, inflation, body length, then the header.
    int want = -1;
    // Changes go to a copy, so that the old header can still be read from `m` while the new one is
    // built.
    Model next = m;
    // The halved size drops an odd last character: 101 characters decode to 50 bytes.
    std::optional<std::string> decoded = HexDecode(text, text.size() / 2);
    std::optional<std::string> digest =
        checkHash.size() == 64 || checkHash.size() == 65 ? HexDecode(checkHash, 32) : std::nullopt;
    // Hashes the decoded bytes after turning them back into lower-case hex, so an upper-case text
    // gives the same digest. An unknown position has no fuse text and stops here with -1.
    if (own && decoded && digest && Sha256(*own + Hex(*decoded)) == *digest) {
        // The room is larger than kMaxBody on purpose: a body of 130049 bytes inflates well and is
        // then refused by its length.
        std::optional<std::string> inflated = Uncompress(*decoded, 262144);
        int length = inflated ? static_cast<int>(inflated->size()) : 0;
        if (inflated && BodyFits(position, length)) {
            // The body is stored before the fuse ID is tested. With a 39-digit or non-hex sensor
            // text the call returns -1 and the header stays, yet the body has changed.
            StoreBody(next, position, *inflated);
            if (IsFuseIdText(*own)) {
                const Record& old = m.slots[position].header;
                // The status byte is carried over from the old header; without one it starts as
                // 0xFF. The process character records which entry was used, '2' or '3'.
                unsigned char status = old ? static_cast<unsigned char>((*old)[54]) : 0xFF;
                next.slots[position].header =
                    ComposeHeader(position, *inflated, *own, status, hidl ? '2' : '3', static_cast<uint32_t>(length));
                want = 0;
            }
        }
    }
    fuzz::ExactText<char> textArg(text);
    fuzz::ExactText<char> hashArg(checkHash);
    int got = hidl ? WriteOemOtpInfoFromHidl(position, textArg.get(), hashArg.get())
                   : WriteOemOtpInfoFromDiag(position, textArg.get(), hashArg.get());
    if (g_verbose) {
        std::fprintf(stderr, "verified write pos %d hidl %d body %zu variant %u: %d (model %d)\n", position, hidl,
                     body.size(), variant, got, want);
    }
    Expect(got == want, "verified write result");
    // Taken over even when -1 was expected, because a refused write may have replaced the body.
    m = next;
}

// Plain body write: by name (WriteOemOtpInfo) or by number (WriteOemOtpInfoFunc); input selector, seed, length.
void StepBodyWrite(Model& m, fuzz::Reader& in) {
    uint8_t selector = in.Byte();
    uint8_t seed = in.Byte();
    uint8_t lengthByte = in.Byte();
    // Byte 0xFF stands for a negative length, which the table cannot give. The data then still has
    // one byte, so the pointer passed is valid.
    int length = lengthByte == 0xFF ? -5 : static_cast<int>(BodyLength(lengthByte));
    std::string data = MakeBody(seed, length > 0 ? static_cast<size_t>(length) : 1);
    int position;
    int got;
    // The top bit selects the entry that takes a number. In the other branch choice 7 is the empty
    // name, which the library treats as position 0, and choice 8 gives CAMERA_X.
    if (selector & 0x80) {
        position = selector % 8;
        got = WriteOemOtpInfoFunc(static_cast<unsigned>(position), "", data.data(), length);
    } else {
        int choice = selector % 9;  // 7: the empty name (position 0), 8: an unknown name
        position = choice == 7 ? 0 : choice;
        got = WriteOemOtpInfo(choice == 7 ? "" : Name(choice), data.data(), length);
        if (choice == 8) {
            position = kUnknown;
        }
    }
    int want = -1;
    // The header is not updated, so a body that differs from the old one makes the next status 3,
    // or 1 if it is too short for the declared length.
    if (position < kUnknown && BodyFits(position, length)) {
        StoreBody(m, position, data.substr(0, static_cast<size_t>(length)));
        want = 0;
    }
    Expect(got == want, "plain body write result");
}

// Header write: raw 64 bytes, a header that fits the stored body, or one composed from items.
void StepHeaderWrite(Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    uint8_t kind = in.Byte() % 3;
    if (kind == 0) {
        std::string raw = in.Take(64);
        // Input that runs out is filled with NULs to the 64 bytes of a record.
        raw.resize(64, '\0');
        int got = WriteOemOtpHeaderFunc(static_cast<unsigned>(position), "", raw.data());
        // Raw bytes are stored unchecked, so later steps meet headers with odd versions, digests
        // and lengths.
        Expect(got == (position < kUnknown ? 0 : -1), "raw header write result");
        if (position < kUnknown) {
            m.slots[position].header = raw;
        }
        return;
    }
    uint8_t fuseChoice = in.Byte();
    uint8_t lengthDelta = in.Byte() % 3;  // 0: the body's length, 1: one less, 2: one more
    if (position >= kUnknown) {
        // Zeroed apart from the name, so the unknown name is what the library has to refuse.
        OtpHeader h;
        std::memset(&h, 0, sizeof h);
        std::strcpy(h.positionName, Name(position));
        Expect(WriteOemOtpHeader(h) == -1, "header write of an unknown position");
        return;
    }
    const Slot& s = m.slots[position];
    // The second record is joined on only when the first is exactly full. Behind a shorter first
    // record it is left over from an earlier, longer body and does not belong to this one.
    std::string body =
        s.chunk0.value_or("") +
        (position == 0 && s.chunk0 && s.chunk0->size() == kChunk ? m.chunk1.value_or("") : std::string());
    // The digest still covers the whole body. For 300 bytes, a length of 299 makes the digest
    // differ (status 3) and 301 makes the read fail (status 1). An empty body stays at 0 and does
    // not wrap around.
    size_t length = body.size() + (lengthDelta == 2 ? 1 : 0) - (lengthDelta == 1 && !body.empty() ? 1 : 0);
    std::optional<std::string> own = FuseText(s);
    std::string fuse = fuseChoice < 0x80 && own ? *own : kFuseTexts[fuseChoice % kFuseTextCount];
    unsigned char hash[32];
    std::memcpy(hash, Sha256(body).data(), 32);
    const char* process = (fuseChoice & 1) ? "2" : "3";
    fuzz::ExactText<char> fuseArg(fuse);
    int got = WriteOemOtpHeaderItems(Name(position), fuseArg.get(), hash, 0, process, length);
    int want = -1;
    // The whole result depends on the fuse text: when its first 40 characters are not hex, the old
    // header stays.
    if (IsFuseIdText(fuse)) {
        unsigned char status = s.header ? static_cast<unsigned char>((*s.header)[54]) : 0xFF;
        m.slots[position].header =
            ComposeHeader(position, body, Upper(fuse), status, process[0], static_cast<uint32_t>(length));
        want = 0;
    }
    Expect(got == want, "composed header write result");
}

void StepErase(Model& m, fuzz::Reader& in) {
    uint8_t selector = in.Byte();
    int choice = selector % 9;
    const char* name = choice == 7 ? "" : Name(choice);
    int got = (selector & 0x80) ? EraseOemOtpInfoFunc(name) : EraseProvbank(name);
    int position = choice == 7 ? 0 : choice;
    // The header record is left, so the status becomes 1, not an absence of data. Erasing a
    // position with no body still succeeds, and position 0 loses both its records.
    if (position < kUnknown) {
        m.slots[position].chunk0.reset();
        if (position == 0) {
            m.chunk1.reset();
        }
    }
    Expect(got == (position < kUnknown ? 0 : -1), "erase result");
}

void StepStatusByte(Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    // Signed, so that negative values are tried as well. Just the low byte is kept: -2 is stored
    // and read back as 254.
    int value = static_cast<int16_t>(in.Word());
    int got = SetEepromStatus(static_cast<unsigned>(position), value);
    bool has = position < kUnknown && m.slots[position].header;
    Expect(got == (has ? 0 : -1), "SetEepromStatus result");
    if (has) {
        (*m.slots[position].header)[54] = static_cast<char>(value & 0xFF);
    }
    // A marker outside the range of a byte. A failed query must leave it as it is.
    int status = 0x1234;
    got = GetEepromStatus(Name(position), &status);
    Expect(got == (has ? 0 : -1), "GetEepromStatus result");
    Expect(status == (has ? (value & 0xFF) : 0x1234), "GetEepromStatus value");
}

// A new sensor: another fuse-ID file (and support flag), none, or a FIFO in its place.
void StepSensor(Model& m, fuzz::Reader& in) {
    int position = in.Byte() % kUnknown;
    uint8_t choice = in.Byte();
    Slot& s = m.slots[position];
    std::string file = fuzz::FuseIdFileName(static_cast<unsigned>(position));
    if (choice % 8 < kFuseTextCount) {
        std::string text = kFuseTexts[choice % 8];
        if (text.size() < kFuseIdFieldSize) {
            text.resize(kFuseIdFieldSize, '\0');
        }
        text += (choice & 0x80) ? otp_layout::kUnsupportedFlag : otp_layout::kSupportedFlag;
        s.fuseFile = text;
        PlaceCameraFile(file, s.fuseFile, false);
    } else {
        s.fuseFile.reset();
        PlaceCameraFile(file, std::nullopt, choice % 8 == 7);
    }
}

void StepNode(Model& m, fuzz::Reader& in) {
    int position = in.Byte() % kUnknown;
    uint8_t choice = in.Byte() % 8;
    Slot& s = m.slots[position];
    std::string file = otp_layout::kSensorNodePrefixes[0] + std::to_string(position);
    if (choice < kNodeTextCount) {
        s.node = kNodeTexts[choice];
    } else if (choice == kNodeTextCount) {
        s.node = std::string(5000, 'q');  // a name past the bound
    } else {
        s.node.reset();
    }
    PlaceCameraFile(file, s.node, choice == 7);
}

// Damage through the stand-in: a flipped or cut body byte, a flipped header byte, or a header gone.
void StepDamage(Model& m, fuzz::Reader& in) {
    int position = in.Byte() % kUnknown;
    uint8_t kind = in.Byte() % 5;
    uint16_t where = in.Word();
    Slot& s = m.slots[position];
    Record& body = kind == 4 ? m.chunk1 : s.chunk0;
    int type = kind == 4 ? kSecondBodyType : kBodyTypeBase + position;
    if ((kind == 0 || kind == 4) && body) {
        (*body)[where % body->size()] ^= 0x5A;
        Expect(rmt_provbank_write(type, static_cast<int>(body->size()), body->data()) == 0, "damage write");
    } else if (kind == 1 && body && body->size() > 1) {
        body->resize(body->size() - 1 - where % (body->size() - 1));
        Expect(rmt_provbank_write(type, static_cast<int>(body->size()), body->data()) == 0, "cut write");
    } else if (kind == 2 && s.header) {
        (*s.header)[where % 64] ^= static_cast<char>(1 + where % 255);
        Expect(rmt_provbank_write_for_reused(kReusedArea, kHeaderSubTypeBase + position, kHeaderRecordSize,
                                             s.header->data()) == 0,
               "header damage write");
    } else if (kind == 3 && s.header) {
        unlink(StorePath(HeaderFile(position)).c_str());
        s.header.reset();
    }
}

void StepStatus(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    bool known = position < kUnknown;
    int status = Status(m, position);
    bool support = known && Supported(m.slots[position]);
    Expect(GetCameraOemOtpStatus(Name(position)) == status, "GetCameraOemOtpStatus");
    // 77 marks outputs that the call must not write. Calls that fail are checked for leaving it in
    // place.
    int valid = 77;
    Expect(GetOemOtpStatus(Name(position), &valid) == (known ? 0 : -1), "GetOemOtpStatus result");
    // A sensor without support counts as valid whatever its records hold.
    Expect(valid == (known ? (status == 0 || !support ? 1 : 0) : 77), "GetOemOtpStatus validity");
    int sup = 77;
    int st = 77;
    Expect(GetOemOtpStatusByPosition(static_cast<unsigned>(position), &sup, &st) == (known ? 0 : -1),
           "GetOemOtpStatusByPosition result");
    Expect(sup == (known ? (support ? 1 : 0) : 77), "GetOemOtpStatusByPosition support");
    // The status is written only for a supported sensor; otherwise the call succeeds with `st`
    // untouched.
    Expect(st == (support ? status : 77), "GetOemOtpStatusByPosition status");
    Expect(IsOemOtpSupport(static_cast<unsigned>(position)) == (support ? 1 : 0), "IsOemOtpSupport");
    Expect(IsCameraOemOtpSupport(Name(position)) == (support ? 1 : 0), "IsCameraOemOtpSupport");
}

void StepChecks(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    uint8_t variant = in.Byte() % 4;
    bool valid = Status(m, position) == 0;
    Expect(CheckOemOtpInfo(static_cast<unsigned>(position)) == (valid ? 0 : -1), "CheckOemOtpInfo");
    Expect(CheckOemOtpInfoByName(Name(position)) == (valid ? 0 : -1), "CheckOemOtpInfoByName");
    // The conditional makes a temporary copy, which this reference keeps alive until the function
    // ends.
    const Record& header = position < kUnknown ? m.slots[position].header : Record();
    std::string lower = header ? Hex(header->substr(2, 32)) : std::string(64, 'a');
    std::string text = variant == 0   ? lower
                       : variant == 1 ? Upper(lower)
                       : variant == 2 ? lower.substr(0, 63)
                                      : lower + "junk";
    // The case of the text matters here: the upper-case variant fails if the digest has any
    // letter, unlike the digest of a verified write. Characters after the 64th are ignored, and 63
    // are too few.
    bool match = valid && text.size() >= 64 && text.compare(0, 64, lower) == 0;
    Expect(
        CheckOemOtpInfoByHash(static_cast<unsigned>(position), fuzz::ExactText<char>(text).get()) == (match ? 0 : -1),
        "CheckOemOtpInfoByHash");
}

void StepCompare(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    uint8_t choice = in.Byte();
    // Levels 0 to 9, with 10 turned into zlib's default of -1. The comparison is about the
    // inflated content, so the level must not affect it.
    int level = choice % 11 == 10 ? Z_DEFAULT_COMPRESSION : choice % 11;
    bool valid = Status(m, position) == 0;
    std::optional<std::string> stored = position < kUnknown ? StoredBody(m, position) : std::nullopt;
    // With nothing stored, or the top bit set, a made-up body of 1 to 256 bytes is sent. Whether
    // it equals the stored one is worked out from the bytes, not assumed.
    std::string body = (choice & 0x80) || !stored ? MakeBody(choice, 1 + choice % 500) : *stored;
    std::string compressed = Compress(body, level);
    std::string text = Hex(compressed, (choice & 0x40) != 0);
    bool same = stored && body == *stored;
    Expect(CompareOemOtpContent(static_cast<unsigned>(position), fuzz::ExactText<char>(text).get(), text.size()) ==
               (valid && same ? 0 : -1),
           "CompareOemOtpContent");

    std::optional<std::string> own = position < kUnknown ? FuseText(m.slots[position]) : std::nullopt;
    std::string fuse = (choice & 0x20) || !own ? Upper(kFuseTexts[choice % kFuseTextCount]) : *own;
    std::string checkHash = Hex(Sha256(fuse + Hex(compressed)), (choice & 0x10) != 0);
    bool fits = false;
    if (valid && own) {
        // Here the compressed form matters: the library compresses the stored body itself at the
        // default level. A digest made at level 6, which is zlib's default, agrees, while one made
        // at level 0 does not. Status 0 implies a readable body, so `stored` can be dereferenced.
        std::string libraryForm = Compress(*stored, Z_DEFAULT_COMPRESSION);
        fits = libraryForm.size() <= 131072 && Sha256(*own + Hex(libraryForm)) == *HexDecode(checkHash, 32);
    }
    Expect(CheckOemOtpInfoWithHash(Name(position), fuzz::ExactText<char>(checkHash).get()) == (fits ? 0 : -1),
           "CheckOemOtpInfoWithHash");
}

void StepIdentity(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    uint8_t indexByte = in.Byte();
    bool known = position < kUnknown;
    Expect(GetVendorCodeIdx(position) == VendorCodeIdx(m, position), "GetVendorCodeIdx");
    Expect(GetModuleSnIdx(position) == ModuleSnIdx(m, position), "GetModuleSnIdx");

    const Record& header = known ? m.slots[position].header : Record();
    int declared = header ? DeclaredLength(*header) : 0;
    // Besides small indexes these try the last byte of the body, the first one past it, the 262144
    // bound and the largest unsigned value. With a declared length of 0 the first of them wraps to
    // that same largest value.
    unsigned int index = indexByte < 0xF0    ? indexByte % 40
                         : indexByte == 0xF0 ? static_cast<unsigned>(declared - 1)
                         : indexByte == 0xF1 ? static_cast<unsigned>(declared)
                         : indexByte == 0xF2 ? 262144u
                                             : 0xFFFFFFFFu;
    std::optional<std::string> body = known ? StoredBody(m, position) : std::nullopt;
    // A readable body has a declared length from 1 to 130048, so an index below it is inside the
    // string. Digest and sensor are not tested, so a damaged body still gives a code.
    int code = body && index < 262144 && index < static_cast<size_t>(static_cast<long>(declared))
                   ? static_cast<unsigned char>((*body)[index])
                   : -1;
    Expect(GetVendorCode(position, index) == code, "GetVendorCode");
    char out[30];
    std::memset(out, 0x3C, sizeof out);
    int got = GetExtendName(position, index, "abc_def", out);
    // Codes 1 to 14 have a name. The part after the underscore is replaced, so code 10 turns
    // "abc_def" into "abc_M0A0".
    bool named = code >= 1 && code <= 14;
    Expect(got == (named ? 0 : -1), "GetExtendName result");
    if (named) {
        std::string want = std::string("abc_M0") + "0123456789ABCDEF"[code] + "0";
        Expect(std::strcmp(out, want.c_str()) == 0, "GetExtendName text");
    }

    char sn[61];
    std::memset(sn, 0x3C, sizeof sn);
    int snIdx = ModuleSnIdx(m, position);
    const Record& c0 = known ? m.slots[position].chunk0 : Record();
    // Read straight from the first body record, with no need for a header or a valid status. Index
    // 6 needs at least 36 bytes and index 7 at least 37.
    bool snOk = snIdx > 0 && c0 && c0->size() >= static_cast<size_t>(snIdx) + 30;
    Expect(GetModuleSnFromProvbank(Name(position), sn, 60) == (snOk ? 0 : -1), "GetModuleSnFromProvbank result");
    std::string wantSn = snOk ? Hex(c0->substr(static_cast<size_t>(snIdx), 30)) : std::string(60, '\x3C');
    // The 30 bytes fill exactly 60 digits and no terminator follows: the 61st byte must keep its
    // marker. On failure the whole buffer must be untouched.
    Expect(std::memcmp(sn, wantSn.data(), 60) == 0 && sn[60] == '\x3C', "GetModuleSnFromProvbank text");

    Expect(GetCameraPositionByName(Name(position), 1) == (known ? position : -1), "GetCameraPositionByName");
    std::optional<std::string> fuse = known ? FuseText(m.slots[position]) : std::nullopt;
    char fuseId[61];
    // One byte more than the longest text, and zeroed, so a 60-digit fuse ID can be compared as a
    // C string.
    std::memset(fuseId, 0, sizeof fuseId);
    Expect(GetCameraFuseIdByPosition(static_cast<unsigned>(position), fuseId) == (fuse ? 0 : -1),
           "GetCameraFuseIdByPosition result");
    Expect(!fuse || *fuse == fuseId, "GetCameraFuseIdByPosition text");
    int fd = -7;
    ReadFuseIdTag(Name(position), &fd);
    // For a known position a descriptor comes back exactly when the fuse file is a regular one. An
    // unknown name leaves -7 in place, and a descriptor that was opened is closed here.
    Expect(known ? ((fd >= 0) == fuse.has_value()) : fd == -7, "ReadFuseIdTag");
    if (fd >= 0) {
        close(fd);
    }
    // Runs from -1 to 15, past both ends of the valid range 1 to 14.
    int vendor = static_cast<int>(indexByte % 17) - 1;
    const VendorInfo* info = GetVendorInfo(vendor);
    Expect((info != nullptr) == (vendor >= 1 && vendor <= 14), "GetVendorInfo");
}

void StepReads(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    uint8_t lengthByte = in.Byte();
    bool known = position < kUnknown;
    const Record& header = known ? m.slots[position].header : Record();
    OtpHeader h;
    // Filled with a pattern, so that a field the library fails to set does not pass as a zero.
    std::memset(&h, 0x77, sizeof h);
    Expect(ReadOemOtpHeader(static_cast<unsigned>(position), &h) == (header ? 0 : -1), "ReadOemOtpHeader result");
    if (header) {
        Expect(h.position == static_cast<uint32_t>(position) && std::memcmp(h.hash, header->data() + 2, 32) == 0 &&
                   std::memcmp(h.fuseId, header->data() + 34, 20) == 0 &&
                   h.version == static_cast<unsigned char>((*header)[60]) &&
                   h.otpLength == static_cast<size_t>(static_cast<long>(DeclaredLength(*header))),
               "ReadOemOtpHeader fields");
    }
    // Returned as declared, without a range check, so a header can make this negative or larger
    // than any body.
    Expect(GetOemOtpLength(static_cast<unsigned>(position)) == (header ? DeclaredLength(*header) : -1),
           "GetOemOtpLength");
    // With the top bit set the length is the header's own, which may be negative or too large.
    // Otherwise it comes from the table and may ask for less than is stored, which is a good read.
    int length = header && (lengthByte & 0x80) ? DeclaredLength(*header) : static_cast<int>(BodyLength(lengthByte));
    // Exactly as many bytes as are asked for, so that a memory checker sees a write past the end.
    // Lengths that must be refused get one byte.
    size_t room = length > 0 && length <= kMaxBody ? static_cast<size_t>(length) : 1;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(room));
    std::optional<std::string> body = ReadableBody(m, position, length);
    Expect(ReadOemOtpInfo(static_cast<unsigned>(position), buffer, length) == (body ? 0 : -1), "ReadOemOtpInfo");
    Expect(!body || std::memcmp(buffer, body->data(), body->size()) == 0, "ReadOemOtpInfo bytes");
    // Released through the library's own function, so that this call is exercised too.
    FreeFunc(buffer);
}

void StepEvent(const Model& m, fuzz::Reader& in) {
    int position = in.Byte() % 8;
    int usecase = in.Byte() % 4;
    std::string events = g_root->root_ + otp_layout::kEventLog;
    std::string before = ReadWhole(events).value_or("");
    RecordOtpUsecase(position, "M010", usecase);
    std::string after = ReadWhole(events).value_or("");
    std::optional<std::string> fuse = position < kUnknown ? FuseText(m.slots[position]) : std::nullopt;
    std::string want = before;
    if (g_events && fuse) {
        long long result = usecase == 0 ? 0 : usecase * 65536LL + Status(m, position);
        std::string padded = *fuse;
        padded.resize(kFuseIdFieldSize, '\0');
        want +=
            "{\"id\":918009004,\"params\":[{\"key\":\"MODULECODE\",\"kind\":\"string\",\"value\":\"M010\"},"
            "{\"key\":\"RESULT\",\"kind\":\"integer\",\"value\":" +
            std::to_string(result) + "},{\"key\":\"FUSEID_HASH\",\"kind\":\"string\",\"value\":\"" +
            Hex(Sha256(padded)) + "\"}]}\n";
    }
    Expect(after == want, "RecordOtpUsecase event");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Not freed: it serves each input of the run, and the inputs start from its Reset.
    g_root = new fuzz::DeviceRoot();
    g_verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    // Held open for the whole run: the stand-in carries coverage counters that libFuzzer keeps touching, so it
    // must never be unloaded (the library opens and closes it on every event).
    g_events = dlopen("libbeaconix.so", RTLD_LAZY) != nullptr;
    if (g_verbose) {
        std::fprintf(stderr, "event library %s\n", g_events ? "loaded" : "absent: no event is expected");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_root->Reset();
    // Starts with no records and no camera files, to match the device after Reset. The check below
    // confirms this for the store and takes the first file states.
    Model m;
    CheckStore(m, true);
    fuzz::Reader in(data, size);
    for (size_t step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        uint8_t op = in.Byte();
        if (g_verbose) {
            std::fprintf(stderr, "step %zu: op %u\n", step, op % 14u);
        }
        // Cases 0 to 7 may change the device and 8 to 13 are queries. The CheckStore call below
        // relies on this split at 8, so a new operation has to go on the right side of it.
        switch (op % 14) {
            case 0:
                StepVerifiedWrite(m, in);
                break;
            case 1:
                StepBodyWrite(m, in);
                break;
            case 2:
                StepHeaderWrite(m, in);
                break;
            case 3:
                StepErase(m, in);
                break;
            case 4:
                StepStatusByte(m, in);
                break;
            case 5:
                StepSensor(m, in);
                break;
            case 6:
                StepNode(m, in);
                break;
            case 7:
                StepDamage(m, in);
                break;
            case 8:
                StepStatus(m, in);
                break;
            case 9:
                StepChecks(m, in);
                break;
            case 10:
                StepCompare(m, in);
                break;
            case 11:
                StepIdentity(m, in);
                break;
            case 12:
                StepReads(m, in);
                break;
            default:
                StepEvent(m, in);
                break;
        }
        CheckStore(m, op % 14 < 8);
    }
    return 0;
}
