// Sensor node and fuse-ID files: random entries (files and folders, well and badly named) and contents in the
// camera folder, then GetVendorCodeIdx, GetModuleSnIdx, GetCameraFuseId, IsCameraOemOtpSupport and
// GetCameraInfoList. Output arrays and buffers are heap blocks of exactly the documented sizes; every answer is
// compared with what the files say, read here independently (the folder is listed in the same order).
//
// Input: byte 0 the position asked about (-1 to 7), byte 1 the fuse-ID count, byte 2 which name buffers of
// GetCameraInfoList are NULL, byte 3 the number of entries, then per entry a kind byte, a name byte, a content
// length and the content.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera_oem_interface.h"
#include "device_layout.h"
#include "device_root.h"
#include "fuzz_support.h"

namespace {

fuzz::DeviceRoot* g_root;

constexpr size_t kMaxEntries = 16;

std::string EntryName(uint8_t kind, uint8_t nameByte, fuzz::Reader& in) {
    static const char* const kSuffixes[] = {"0",
                                            "1",
                                            "2",
                                            "3",
                                            "4",
                                            "5",
                                            "6",
                                            "7",
                                            "9",
                                            "12",
                                            "-1",
                                            "+3",
                                            " 2",
                                            "00",
                                            "2x",
                                            "",
                                            "99999999999999999999",
                                            "4294967296",
                                            "0x1",
                                            "\t5"};
    static const char* const kPrefixes[] = {"vexa_sensor", "sensor", "xsensor", "vexa_sensors"};
    switch (kind & 3) {
        case 0:
        case 1: {
            const char* prefix = kPrefixes[(kind & 1) | ((kind >> 5) & 2)];
            return prefix + std::string(kSuffixes[nameByte % (sizeof kSuffixes / sizeof kSuffixes[0])]);
        }
        case 2:
            return fuzz::FuseIdFileName(nameByte % fuzz::kPositions);
        default: {
            std::string name = in.Take(1 + nameByte % 24);
            for (char& c : name) {
                if (c == '/' || c == '\0') {
                    c = '_';
                }
            }
            return name == "." || name == ".." ? "dot" : name;
        }
    }
}

// What a file holds for the readers: its bytes. Only a regular file is read; a folder in its place counts as no
// file at all.
struct Entry {
    bool exists = false;
    std::string bytes;
};

Entry Look(const std::string& name) {
    Entry e;
    std::string path = g_root->CameraDir() + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return e;
    }
    e.exists = true;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (f != nullptr) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            e.bytes.append(buf, n);
        }
        std::fclose(f);
    }
    return e;
}

// The two field indices from the sensor node of `position`; false when they cannot be predicted here (a NUL
// inside the name). A name that does not end within the node's first 4096 bytes gives -1 for both.
bool ExpectedIndices(int position, int& vendorIdx, int& snIdx) {
    for (const char* prefix : otp_layout::kSensorNodePrefixes) {
        Entry e = Look(prefix + std::to_string(position));
        if (!e.exists) {
            continue;
        }
        const otp_layout::NodeWord at = otp_layout::FirstNodeWord(e.bytes.data(), e.bytes.size());
        if (at.end > otp_layout::kSensorNodeReadBound) {
            vendorIdx = -1;
            snIdx = -1;
            return true;
        }
        std::string word = e.bytes.substr(at.start, at.end - at.start);
        if (word.find('\0') != std::string::npos) {
            return false;
        }
        for (char& c : word) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        bool c576 = word.find("c576") != std::string::npos;
        vendorIdx = c576 || word.find("c658") != std::string::npos ? 4 : 5;
        snIdx = c576 ? 6 : 7;
        return true;
    }
    vendorIdx = -1;
    snIdx = -1;
    return true;
}

void CheckIndices(int position) {
    int vendorIdx;
    int snIdx;
    if (!ExpectedIndices(position, vendorIdx, snIdx)) {
        GetVendorCodeIdx(position);
        GetModuleSnIdx(position);
        return;
    }
    if (GetVendorCodeIdx(position) != vendorIdx || GetModuleSnIdx(position) != snIdx) {
        fuzz::Fail("field indices disagree with the sensor node");
    }
}

void CheckFuseFile(unsigned int position, int count) {
    Entry e = Look(fuzz::FuseIdFileName(position));
    std::string first = e.bytes.substr(0, 99);
    first.resize(100, '\0');

    int support = IsCameraOemOtpSupport(fuzz::PositionName(position));
    bool flagged = e.exists && e.bytes.size() >= 62 && e.bytes[60] == '_' && e.bytes[61] == 'Y';
    if (support != (flagged ? 1 : 0)) {
        fuzz::Fail("IsCameraOemOtpSupport");
    }

    const char sentinel = 0x61;
    char* out = static_cast<char*>(std::malloc(61));
    std::memset(out, sentinel, 61);
    int ret = GetCameraFuseId(fuzz::PositionName(position), out, count);
    bool ok = e.exists && count >= 0 && count <= 60;
    if (ret != (ok ? 0 : -1)) {
        fuzz::Fail("GetCameraFuseId result");
    }
    if (ok) {
        bool upper = true;
        for (int i = 0; i < count; ++i) {
            char c = first[static_cast<size_t>(i)];
            upper = upper && c != '\0';
            if (upper && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (out[i] != c) {
                fuzz::Fail("GetCameraFuseId text");
            }
        }
        if (out[count] != '\0') {
            fuzz::Fail("GetCameraFuseId left its text unterminated");
        }
    } else {
        for (int i = 0; i < 61; ++i) {
            if (out[i] != sentinel) {
                fuzz::Fail("GetCameraFuseId wrote after a failure");
            }
        }
    }
    std::free(out);
}

// The positions the sensor nodes announce, in the folder's own order.
std::vector<int> ExpectedIds() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(g_root->CameraDir().c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::vector<int> ids;
    for (std::string prefix : otp_layout::kSensorNodePrefixes) {
        for (const std::string& name : names) {
            if (name.find(prefix) == std::string::npos || name.size() <= prefix.size()) {
                continue;
            }
            const char* text = name.c_str() + prefix.size();
            char* end = nullptr;
            errno = 0;
            long value = std::strtol(text, &end, 10);
            // Exactly one decimal int: a number past the int range is refused rather than wrapped.
            if (errno == ERANGE || end == text || *end != '\0' || value < INT_MIN || value > INT_MAX) {
                continue;
            }
            ids.push_back(static_cast<int>(value));
        }
        if (!ids.empty()) {
            break;
        }
    }
    return ids;
}

void CheckInfoList(uint8_t nullMask) {
    const int unset = -12345;
    const char sentinel = 0x7A;
    int* positions = static_cast<int*>(std::malloc(7 * sizeof(int)));
    char** names = static_cast<char**>(std::malloc(7 * sizeof(char*)));
    for (int i = 0; i < 7; ++i) {
        positions[i] = unset;
        names[i] = (nullMask >> i) & 1 ? nullptr : static_cast<char*>(std::malloc(20));
        if (names[i] != nullptr) {
            std::memset(names[i], sentinel, 20);
        }
    }
    int count = unset;
    int ret = GetCameraInfoList(positions, names, &count);

    std::vector<int> ids = ExpectedIds();
    int written = 0;
    for (size_t i = 0; i < 7; ++i) {
        bool write = i < ids.size() && ids[i] >= 0 && ids[i] < 7 && names[i] != nullptr;
        written += write ? 1 : 0;
        int wantPosition = write ? ids[i] : unset;
        if (positions[i] != wantPosition) {
            fuzz::Fail("GetCameraInfoList positions");
        }
        if (names[i] == nullptr) {
            continue;
        }
        std::string want = write ? fuzz::PositionName(static_cast<unsigned int>(ids[i])) : "";
        for (size_t k = 0; k < 20; ++k) {
            char expect = !write ? sentinel : k < want.size() ? want[k] : k == want.size() ? '\0' : sentinel;
            if (names[i][k] != expect) {
                fuzz::Fail("GetCameraInfoList names");
            }
        }
    }
    if (ret != 0 || count != written) {
        fuzz::Fail("GetCameraInfoList count");
    }
    for (int i = 0; i < 7; ++i) {
        std::free(names[i]);
    }
    std::free(names);
    std::free(positions);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = new fuzz::DeviceRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_root->Reset();
    fuzz::Reader in(data, size);
    int position = in.Byte() % 9 - 1;
    int count = in.Byte() % 68 - 3;
    uint8_t nullMask = in.Byte();
    size_t entries = in.Byte() % (kMaxEntries + 1);
    for (size_t i = 0; i < entries && !in.Empty(); ++i) {
        uint8_t kind = in.Byte();
        uint8_t nameByte = in.Byte();
        std::string name = EntryName(kind, nameByte, in);
        std::string content = in.Take(in.Byte() % 128);
        if (kind & 0x80) {
            g_root->MakeCameraDir(name);
        } else {
            g_root->WriteCameraFile(name, content);
        }
    }

    CheckIndices(position);
    if (position >= 0 && position < 7) {
        CheckFuseFile(static_cast<unsigned int>(position), count);
    }
    CheckInfoList(nullMask);
    return 0;
}
