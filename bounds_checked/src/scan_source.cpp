// File and stream reading for the scan source: blocks of 1024 bytes, the byte-order mark at position 0, the
// character-mode fall-back for streams without a position, and the repositioning when the call ends.
//
// A narrow file source whose stream buffer can be looked at (glibc) takes its blocks in place: a block is a
// window of up to 1024 bytes onto that buffer, and only the bytes used are taken from the stream, when the
// window is done or the call ends. The stream then needs no repositioning, and nothing is copied ahead.
// Otherwise blocks are read with fread into the block area and the unused rest is given back afterwards.
#include "scan_source.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "scan_stream_buffer.h"

namespace otp {
namespace {

constexpr size_t NARROW_BOM_BYTES = 3;
// Smaller stream buffers (and unbuffered streams) are read with fread: a window onto them would be tiny.
constexpr size_t IN_PLACE_MIN_BUFFER = 64;
constexpr size_t WIDE_BOM_BYTES = 2;

// First read of a SRC_FILE source. A stream whose position cannot be read turns into a SRC_STREAM source.
bool StartPosition(ScanSource* source) {
    long pos = ftell(source->file);
    if (pos < 0) {
        source->mode = SRC_STREAM;
        return false;
    }
    source->startPos = pos;
    return true;
}

bool TakeBlock(ScanSource* source, size_t allocBytes) {
    source->block = source->blockArea != nullptr ? source->blockArea : static_cast<unsigned char*>(malloc(allocBytes));
    return source->block != nullptr;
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

// A block takes up to SCAN_BLOCK_BYTES, but no more than the stream's buffer already holds when it holds any:
// a read that runs into the stream's next buffer would leave the unused bytes out of reach of a cheap step back
// (see StepBackInBuffer), and every later call would pay a seek and a re-read for them.
size_t BlockRequest(FILE* file) {
    const size_t buffered = StreamBufferedBytes(file);
    return buffered != 0 && buffered < SCAN_BLOCK_BYTES ? buffered : SCAN_BLOCK_BYTES;
}

void FillBlock(ScanSource* source, size_t kept) {
    size_t got = fread(source->block + kept, 1, BlockRequest(source->file), source->file);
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

// Takes `count` bytes that a window showed from the stream.
void TakeFromStream(ScanSource* source, size_t count) {
    if (count != 0)
        TakeFromStreamBuffer(source->file, count);
}

// Shows the next window of the stream's buffer as the block. False at end of input (the block is then empty)
// or when the buffer cannot be shown.
bool ShowWindow(ScanSource* source) {
    const unsigned char* data = nullptr;
    size_t length = 0;
    if (!PeekStreamBuffer(source->file, IN_PLACE_MIN_BUFFER, &data, &length))
        return false;
    source->block = const_cast<unsigned char*>(data);
    source->cur = data;
    source->left = length < SCAN_BLOCK_BYTES ? length : SCAN_BLOCK_BYTES;
    source->mode |= SRC_BLOCK_READY | SRC_IN_PLACE;
    return true;
}

// The first window. Its position matters only when it starts with a byte-order mark, which is dropped at
// position 0; a stream without a position (a pipe) keeps it, as one read character by character would. Read in
// place, such a stream ends each call exactly where character reads with push-back would leave it.
bool StartInPlace(ScanSource* source) {
    if (source->blockArea == nullptr || !ShowWindow(source))
        return false;
    if (source->left >= NARROW_BOM_BYTES && IsNarrowBom(source->cur) && ftell(source->file) == 0) {
        TakeFromStream(source, NARROW_BOM_BYTES);
        source->bomLength = NARROW_BOM_BYTES;
        if (!ShowWindow(source)) {
            source->block = source->blockArea;
            source->cur = source->blockArea;
            source->left = 0;
        }
    }
    return true;
}

// A used-up window is taken from the stream and the next one shown. When the buffer can no longer be shown
// (not at end of input), reading continues with fread into the block area.
bool NextWindow(ScanSource* source) {
    TakeFromStream(source, static_cast<size_t>(source->cur - source->block));
    if (ShowWindow(source))
        return true;
    source->block = source->blockArea;
    source->cur = source->blockArea;
    source->left = 0;
    if (feof(source->file) || ferror(source->file))
        return false;
    source->mode &= ~SRC_IN_PLACE;
    FillBlock(source, 0);
    return source->left != 0;
}

// Makes a narrow block ready when the current one is used up; false at end of input or out of memory.
bool RefillNarrow(ScanSource* source) {
    if (source->block == nullptr) {
        if (StartInPlace(source))
            return source->left != 0;
        if (!StartPosition(source))
            return false;
        if (!TakeBlock(source, NARROW_BLOCK_BYTES))
            return false;
        FillBlock(source, ProbeBom(source, NARROW_BOM_BYTES, IsNarrowBom));
        return source->left != 0;
    }
    if ((source->mode & SRC_IN_PLACE) != 0)
        return NextWindow(source);
    FillBlock(source, 0);
    return source->left != 0;
}

// The same for wide units; the 1 to 3 bytes of an incomplete unit move to the block's start first.
bool RefillWide(ScanSource* source) {
    size_t kept = 0;
    if (source->block == nullptr) {
        if (!StartPosition(source) || !TakeBlock(source, WIDE_BLOCK_BYTES))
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
    } else if ((source->mode & SRC_STREAM) != 0 && source->file != nullptr) {
        return ReadStreamWideChar(source->file);
    } else {
        return SCAN_END;
    }
    wchar_t wc;
    memcpy(&wc, source->cur, sizeof(wc));
    // A unit with the end's value ends the input in front of it: left in the block, so the stream is put back
    // before it when the call finishes.
    if (static_cast<int>(wc) == SCAN_END)
        return SCAN_END;
    if ((source->mode & SRC_FILE) != 0)
        source->consumed += sizeof(wchar_t);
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
    // The bytes still in the block are exactly those read from the stream and not used. With none left the
    // stream already stands after the last unit used.
    if ((source->mode & SRC_IN_PLACE) != 0) {
        TakeFromStream(source, static_cast<size_t>(source->cur - source->block));
        source->mode &= ~SRC_IN_PLACE;
        source->block = nullptr;
        return;
    }
    if (source->left != 0 && !StepBackInStreamBuffer(source->file, source->left)) {
        // Just after the last unit delivered: the position found before the first block, the bytes delivered,
        // and a dropped byte-order mark.
        size_t forward = source->consumed + source->bomLength;
        if (source->startPos >= 0 && forward <= static_cast<size_t>(LONG_MAX - source->startPos)) {
            fseek(source->file, source->startPos + static_cast<long>(forward), SEEK_SET);
        }
    }
    if (source->block != source->blockArea)
        free(source->block);
    source->block = nullptr;
}

}  // namespace otp
