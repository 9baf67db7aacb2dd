// The OTP pipeline against its floor: the verified write, the full check and the plain read of a stored copy,
// each beside the sum of the work it cannot avoid, measured with the same inputs in the same run:
//   write: reading the sensor's fuse-ID file, hex decode, check-digest SHA-256 over fuse ID and hex text,
//          uncompress, SHA-256 of the body, and the store's own read of the old header (its status byte is carried
//          over) and writes of the body records and the new header;
//   check: reading the sensor's fuse-ID file, the store's reads of header and body, SHA-256 of the body;
//   read:  the store's reads of header and body.
// The fuse-ID file is read afresh by every check and write (the sensor may have been changed), so its open, read
// and close belong to the floor.
// Bodies are calibration-like data of 16 KiB, 64 KiB and 130048 bytes (the largest a position can hold).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "provbank/provbank.h"

namespace {

using Bytes = std::vector<unsigned char>;

using otp_layout::kChunk;
using otp_layout::kHeaderRecordSize;
using otp_layout::kReusedArea;
constexpr int kBodyTypes[2] = {otp_layout::BodyType(0, 0), otp_layout::BodyType(0, 1)};  // position 0
constexpr int kHeaderSubType = otp_layout::HeaderSubType(0);
const char* const kFuseIdText = "0123456789ABCDEF0123456789ABCDEF01234567";

// ---- Inputs ---------------------------------------------------------------------------------------------------

// Smooth 16-bit gain tables with a little noise: compresses to about half, like real calibration data.
Bytes CalibrationLikeBody(size_t size) {
    Bytes body(size);
    uint32_t noise = 12345;
    for (size_t i = 0; i + 1 < size; i += 2) {
        size_t cell = i / 2;
        uint32_t x = cell % 17, y = (cell / 17) % 13, table = cell / (17 * 13);
        noise = noise * 1103515245u + 12345u;
        uint32_t value = 0x400 + (x * x + y * y) * 3 + table * 5 + ((noise >> 28) & 0x3);
        body[i] = static_cast<unsigned char>(value);
        body[i + 1] = static_cast<unsigned char>(value >> 8);
    }
    return body;
}

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return text;
}

struct Input {
    Bytes body;
    std::string otpText;    // lower-case hex of the zlib stream
    std::string checkHash;  // SHA-256 of the fuse-ID text and the hex text
};

Input MakeInput(size_t size) {
    Input in;
    in.body = CalibrationLikeBody(size);
    uLongf length = compressBound(size);
    Bytes stream(length);
    if (compress(stream.data(), &length, in.body.data(), size) != Z_OK)
        throw std::runtime_error("compress");
    stream.resize(length);
    in.otpText = Hex(stream);
    std::string message = std::string(kFuseIdText) + in.otpText;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
    in.checkHash = Hex(Bytes(digest, digest + sizeof(digest)));
    return in;
}

const Input& InputOf(size_t size) {
    static const Input small = MakeInput(16384), medium = MakeInput(65536), large = MakeInput(130048);
    return size == 16384 ? small : size == 65536 ? medium : large;
}

std::string g_deviceRoot;
std::string g_fuseIdPath;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}
void RemoveDevice() {
    nftw(g_deviceRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A simulated device for the whole run: the fuse-ID file of position 0 and the store's folder.
void SetUpDevice() {
    static bool done = false;
    if (done)
        return;
    done = true;
    char pattern[] = "/tmp/otp-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp");
    std::string root = pattern;
    g_deviceRoot = root;
    atexit(RemoveDevice);
    for (const char* dir : {"/data", "/data/vendor", otp_layout::kCameraFolder})
        mkdir((root + dir).c_str(), 0755);
    g_fuseIdPath = root + otp_layout::kCameraFolder + "/" + otp_layout::kFuseIdFileNames[0];
    FILE* f = fopen(g_fuseIdPath.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("fuse-ID file");
    std::string content = std::string(kFuseIdText);
    content.resize(otp_layout::kFuseIdFieldSize, '\0');
    content += otp_layout::kSupportedFlag;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    setenv("OTP_DEVICE_ROOT", root.c_str(), 1);
}

// ---- The floor ------------------------------------------------------------------------------------------------

int Nibble(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool HexDecode(const std::string& text, unsigned char* out) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = Nibble(text[i]), low = Nibble(text[i + 1]);
        if ((high | low) < 0)
            return false;
        out[i / 2] = static_cast<unsigned char>((high << 4) | low);
    }
    return true;
}

void Sha256Of(const void* a, size_t aLen, const void* b, size_t bLen, unsigned char* digest) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, a, aLen);
    EVP_DigestUpdate(ctx, b, bLen);
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    EVP_MD_CTX_free(ctx);
}

// Open, read to the end, close: what taking the fuse ID from its file costs at the least.
void ReadFuseIdFile() {
    char bytes[100];
    int fd = open(g_fuseIdPath.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t total = 0, n;
    while ((n = read(fd, bytes + total, sizeof(bytes) - 1 - static_cast<size_t>(total))) > 0)
        total += n;
    close(fd);
    benchmark::DoNotOptimize(total);
}

int StoreBody(const unsigned char* body, size_t length) {
    for (size_t offset = 0, i = 0; offset < length; offset += kChunk, ++i) {
        size_t chunk = length - offset < kChunk ? length - offset : kChunk;
        if (rmt_provbank_write(kBodyTypes[i], static_cast<int>(chunk), body + offset) != 0)
            return -1;
    }
    return 0;
}

int LoadBody(unsigned char* body, size_t length) {
    for (size_t offset = 0, i = 0; offset < length; offset += kChunk, ++i) {
        size_t chunk = length - offset < kChunk ? length - offset : kChunk;
        if (rmt_provbank_read(kBodyTypes[i], static_cast<int>(chunk), body + offset) != 0)
            return -1;
    }
    return 0;
}

void FloorWrite(const Input& in, Bytes& block, Bytes& body) {
    ReadFuseIdFile();
    HexDecode(in.otpText, block.data());
    unsigned char check[32], digest[32];
    Sha256Of(kFuseIdText, strlen(kFuseIdText), in.otpText.data(), in.otpText.size(), check);
    uLongf length = body.size();
    uncompress(body.data(), &length, block.data(), in.otpText.size() / 2);
    SHA256(body.data(), length, digest);
    StoreBody(body.data(), length);
    unsigned char record[kHeaderRecordSize] = {};
    rmt_provbank_read_for_reused(kReusedArea, kHeaderSubType, kHeaderRecordSize, record);
    std::memcpy(record + 2, digest, sizeof(digest));
    rmt_provbank_write_for_reused(kReusedArea, kHeaderSubType, kHeaderRecordSize, record);
    benchmark::DoNotOptimize(check);
}

// ---- Cases ----------------------------------------------------------------------------------------------------

void WriteOurs(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    for (auto _ : state) {
        if (WriteOemOtpInfoFromDiag(0, in.otpText.c_str(), in.checkHash.c_str()) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

void WriteBaseline(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    Bytes block(in.otpText.size() / 2), body(262144);
    for (auto _ : state)
        FloorWrite(in, block, body);
}

// A stored copy of the size at position 0, made by the library itself.
void StoreCopy(benchmark::State& state, const Input& in) {
    if (WriteOemOtpInfoFromDiag(0, in.otpText.c_str(), in.checkHash.c_str()) != 0)
        state.SkipWithError("setup");
}

void CheckOurs(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    StoreCopy(state, in);
    for (auto _ : state) {
        if (CheckOemOtpInfo(0) != 0) {
            state.SkipWithError("check failed");
            break;
        }
    }
}

void CheckBaseline(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    StoreCopy(state, in);
    Bytes body(in.body.size());
    unsigned char record[kHeaderRecordSize], digest[32];
    for (auto _ : state) {
        rmt_provbank_read_for_reused(kReusedArea, kHeaderSubType, kHeaderRecordSize, record);
        LoadBody(body.data(), body.size());
        SHA256(body.data(), body.size(), digest);
        ReadFuseIdFile();
        benchmark::DoNotOptimize(digest);
    }
}

void ReadOurs(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    StoreCopy(state, in);
    Bytes body(in.body.size());
    for (auto _ : state) {
        int length = GetOemOtpLength(0);
        if (length != static_cast<int>(body.size()) || ReadOemOtpInfo(0, body.data(), length) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
}

void ReadBaseline(benchmark::State& state, size_t size) {
    SetUpDevice();
    const Input& in = InputOf(size);
    StoreCopy(state, in);
    Bytes body(in.body.size());
    unsigned char record[kHeaderRecordSize];
    for (auto _ : state) {
        rmt_provbank_read_for_reused(kReusedArea, kHeaderSubType, kHeaderRecordSize, record);
        LoadBody(body.data(), body.size());
        benchmark::DoNotOptimize(body.data());
    }
}

// Cases are named "<operation>/<size>/ours" and "<operation>/<size>/baseline" so each pair shares its case name.
struct Registrar {
    Registrar() {
        struct Size {
            const char* label;
            size_t bytes;
        } sizes[] = {{"16KiB", 16384}, {"64KiB", 65536}, {"130048B", 130048}};
        struct Case {
            const char* name;
            void (*ours)(benchmark::State&, size_t);
            void (*baseline)(benchmark::State&, size_t);
        } cases[] = {{"WriteOemOtpInfoFromDiag", WriteOurs, WriteBaseline},
                     {"CheckOemOtpInfo", CheckOurs, CheckBaseline},
                     {"GetOemOtpLength+ReadOemOtpInfo", ReadOurs, ReadBaseline}};
        for (const Case& c : cases) {
            for (const Size& size : sizes) {
                std::string name = std::string(c.name) + "_" + size.label;
                benchmark::RegisterBenchmark((name + "/ours").c_str(), c.ours, size.bytes)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), c.baseline, size.bytes)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
} registrar;

}  // namespace
