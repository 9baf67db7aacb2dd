// File and stream reading for the scan source: blocks of 1024 bytes, the byte-order mark at position 0, the
// character-mode fall-back for streams without a position, and the repositioning when the call ends.
#include "scan_source.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace otp {
namespace {

// A block holds the bytes kept at its start (a byte-order-mark probe or an incomplete wide unit), up to
// SCAN_BLOCK_BYTES read after them, and a terminating zero byte.
constexpr size_t NARROW_BLOCK_ALLOC = 1028;
constexpr size_t WIDE_BLOCK_ALLOC = 1030;
constexpr size_t NARROW_BOM_BYTES = 3;
constexpr size_t WIDE_BOM_BYTES = 2;

enum class BlockStart { kReady, kNoPosition, kNoMemory };

// First read of a SRC_FILE source. A stream whose position cannot be read turns into a SRC_STREAM source.
BlockStart StartBlock(ScanSource* source, size_t allocBytes) {
    long pos = ftell(source->file);
    if (pos < 0) {
        source->mode = SRC_STREAM;
        return BlockStart::kNoPosition;
    }
    source->startPos = pos;
    source->block = static_cast<unsigned char*>(malloc(allocBytes));
    return source->block == nullptr ? BlockStart::kNoMemory : BlockStart::kReady;
}

bool IsNarrowBom(const unsigned char* bytes) {
    return bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

bool IsWideBom(const unsigned char* bytes) {
    return (bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE);
}

// At position 0 the first bytes are probed for a byte-order mark; anything else stays at the block's start.
size_t ProbeBom(ScanSource* source, size_t bomBytes, bool (*isBom)(const unsigned char*)) {
    if (source->startPos != 0)
        return 0;
    size_t got = fread(source->block, 1, bomBytes, source->file);
    if (got == bomBytes && isBom(source->block)) {
        source->bomLength = bomBytes;
        return 0;
    }
    return got;
}

void FillBlock(ScanSource* source, size_t kept) {
    size_t got = fread(source->block + kept, 1, SCAN_BLOCK_BYTES, source->file);
    source->cur = source->block;
    source->left = kept + got;
    source->mode |= SRC_BLOCK_READY;
    source->block[source->left] = 0;
}

int ReadStreamChar(FILE* file) {
    int c = fgetc(file);
    return c == EOF ? SCAN_END : c;
}

int ReadStreamWideChar(FILE* file) {
    wint_t c = fgetwc(file);
    return c == WEOF ? SCAN_END : static_cast<int>(static_cast<wchar_t>(c));
}

// Makes a narrow block ready when the current one is used up; false at end of input or out of memory.
bool RefillNarrow(ScanSource* source) {
    size_t kept = 0;
    if (source->block == nullptr) {
        if (StartBlock(source, NARROW_BLOCK_ALLOC) != BlockStart::kReady)
            return false;
        kept = ProbeBom(source, NARROW_BOM_BYTES, IsNarrowBom);
    }
    FillBlock(source, kept);
    return source->left != 0;
}

// The same for wide units; the 1 to 3 bytes of an incomplete unit move to the block's start first.
bool RefillWide(ScanSource* source) {
    size_t kept = 0;
    if (source->block == nullptr) {
        if (StartBlock(source, WIDE_BLOCK_ALLOC) != BlockStart::kReady)
            return false;
        kept = ProbeBom(source, WIDE_BOM_BYTES, IsWideBom);
    } else if (source->left != 0) {
        memmove(source->block, source->cur, source->left);
        kept = source->left;
    }
    FillBlock(source, kept);
    return source->left >= sizeof(wchar_t);
}

}  // namespace

int SecGetCharFromSource(ScanSource* source) {
    if ((source->mode & SRC_STRING) != 0) {
        if (source->left == 0)
            return SCAN_END;
        --source->left;
        return *source->cur++;
    }
    if ((source->mode & SRC_FILE) != 0) {
        if (source->file == nullptr)
            return SCAN_END;
        if (source->left == 0 && !RefillNarrow(source)) {
            return source->mode == SRC_STREAM ? ReadStreamChar(source->file) : SCAN_END;
        }
        --source->left;
        ++source->consumed;
        return *source->cur++;
    }
    if ((source->mode & SRC_STREAM) != 0 && source->file != nullptr)
        return ReadStreamChar(source->file);
    return SCAN_END;
}

int SecGetWideCharFromSource(ScanSource* source) {
    if ((source->mode & SRC_STRING) != 0) {
        if (source->left < sizeof(wchar_t))
            return SCAN_END;
    } else if ((source->mode & SRC_FILE) != 0) {
        if (source->file == nullptr)
            return SCAN_END;
        if (source->left < sizeof(wchar_t) && !RefillWide(source)) {
            return source->mode == SRC_STREAM ? ReadStreamWideChar(source->file) : SCAN_END;
        }
        source->consumed += sizeof(wchar_t);
    } else if ((source->mode & SRC_STREAM) != 0 && source->file != nullptr) {
        return ReadStreamWideChar(source->file);
    } else {
        return SCAN_END;
    }
    wchar_t wc;
    memcpy(&wc, source->cur, sizeof(wc));
    source->cur += sizeof(wchar_t);
    source->left -= sizeof(wchar_t);
    return static_cast<int>(wc);
}

void SecUngetWideCharToStream(ScanSource* source, int unit) {
    ungetwc(static_cast<wint_t>(static_cast<wchar_t>(unit)), source->file);
}

void SecFinishSource(ScanSource* source) {
    if (source->block == nullptr)
        return;
    if (!(source->left == 0 && feof(source->file))) {
        // Just after the last unit delivered: the position found before the first block, the bytes delivered,
        // and a dropped byte-order mark.
        size_t forward = source->consumed + source->bomLength;
        if (source->startPos >= 0 && forward <= static_cast<size_t>(LONG_MAX - source->startPos)) {
            fseek(source->file, source->startPos + static_cast<long>(forward), SEEK_SET);
        }
    }
    free(source->block);
    source->block = nullptr;
}

}  // namespace otp
