// File and stream reading for the scan source: blocks of 1024 bytes, the byte-order mark at position 0, the
// character-mode fall-back for streams without a position, and the repositioning when the call ends.
#include "scan_source.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace otp {
namespace {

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
    source->block = source->blockArea != nullptr ? source->blockArea : static_cast<unsigned char*>(malloc(allocBytes));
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

// A block takes up to SCAN_BLOCK_BYTES, but no more than the stream's buffer already holds when it holds any:
// a read that runs into the stream's next buffer would leave the unused bytes out of reach of a cheap step back
// (see StepBackInBuffer), and every later call would pay a seek and a re-read for them.
size_t BlockRequest(FILE* file) {
#if defined(__GLIBC__)
    if (file->_IO_read_ptr != nullptr && file->_IO_read_end > file->_IO_read_ptr) {
        const auto buffered = static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr);
        return buffered < SCAN_BLOCK_BYTES ? buffered : SCAN_BLOCK_BYTES;
    }
#else
    (void)file;
#endif
    return SCAN_BLOCK_BYTES;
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

// Makes a narrow block ready when the current one is used up; false at end of input or out of memory.
bool RefillNarrow(ScanSource* source) {
    size_t kept = 0;
    if (source->block == nullptr) {
        if (StartBlock(source, NARROW_BLOCK_BYTES) != BlockStart::kReady)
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
        if (StartBlock(source, WIDE_BLOCK_BYTES) != BlockStart::kReady)
            return false;
        kept = ProbeBom(source, WIDE_BOM_BYTES, IsWideBom);
    } else if (source->left != 0) {
        memmove(source->block, source->cur, source->left);
        kept = source->left;
    }
    FillBlock(source, kept);
    return source->left >= sizeof(wchar_t);
}

// Steps a block-read stream back over the `unread` bytes it delivered last, when they are still in its buffer:
// the same position a seek would give, without the system call that glibc's fseek makes on every call. Only
// when the get area is the stream's own buffer (not the push-back area of an ungetc) and holds those bytes.
bool StepBackInBuffer(FILE* file, size_t unread) {
#if defined(__GLIBC__)
    flockfile(file);
    const bool inBuffer = file->_IO_buf_base != nullptr && file->_IO_read_base >= file->_IO_buf_base &&
                          file->_IO_read_ptr <= file->_IO_buf_end &&
                          static_cast<size_t>(file->_IO_read_ptr - file->_IO_read_base) >= unread;
    if (inBuffer) {
        file->_IO_read_ptr -= unread;
        file->_flags &= ~_IO_EOF_SEEN;  // as a seek would
    }
    funlockfile(file);
    return inBuffer;
#else
    (void)file;
    (void)unread;
    return false;
#endif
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
    // The bytes still in the block are exactly those read from the stream and not used. With none left the
    // stream already stands after the last unit used.
    if (source->left != 0 && !StepBackInBuffer(source->file, source->left)) {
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
