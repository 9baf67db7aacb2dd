// The scan source: where the engines take their input units from, one at a time, with a one-unit push-back.
#ifndef BOUNDS_CHECKED_SCAN_SOURCE_H
#define BOUNDS_CHECKED_SCAN_SOURCE_H

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "scan_field.h"

// Source modes, a bit set.
constexpr int SRC_STRING = 1;       // memory
constexpr int SRC_FILE = 2;         // a stream read in blocks and repositioned after the call
constexpr int SRC_STREAM = 4;       // a stream read one character at a time
constexpr int SRC_BLOCK_READY = 8;  // the first block of a SRC_FILE source has been read
constexpr int SRC_IN_PLACE = 16;    // the block is a window onto the stream's own buffer (see scan_source.cpp)

// Filled by a scanning function, read by the engine. For a wide source cur and left still count bytes.
struct ScanSource {
    int mode;
    unsigned char* block;
    const unsigned char* cur;
    size_t left;
    FILE* file;
    size_t consumed;
    long startPos;
    size_t bomLength;  // bytes of a byte-order mark dropped at position 0; the repositioning skips them too
    // Storage of at least SCAN_BLOCK_AREA_BYTES for the block, provided by the engine for the call; without it
    // the block comes from the heap.
    unsigned char* blockArea;
};

namespace otp {

constexpr size_t SCAN_BLOCK_BYTES = 1024;
// A block holds the bytes kept at its start (a byte-order-mark probe or an incomplete wide unit), up to
// SCAN_BLOCK_BYTES read after them, and a terminating zero byte: 1028 bytes narrow, 1030 wide.
constexpr size_t NARROW_BLOCK_BYTES = 1028;
constexpr size_t WIDE_BLOCK_BYTES = 1030;
constexpr size_t SCAN_BLOCK_AREA_BYTES = WIDE_BLOCK_BYTES;

// Out-of-line parts of SecGetChar for file and stream sources. They return the unit or SCAN_END.
int SecGetCharFromSource(ScanSource* source);
int SecGetWideCharFromSource(ScanSource* source);

// Repositions a block-read stream right after the last unit delivered and releases the block.
void SecFinishSource(ScanSource* source);

// The two counters that run through a whole call: the last unit read and the units taken so far.
struct ReadCounters {
    int lastChar;
    int readCount;
};

// A read that returns SCAN_END neither counts nor is pushed back, so readCount is always the number of units
// taken from the source, which is what "%n" reports. The count wraps rather than overflows on endless streams.
template <typename Counters>
inline void CountRead(Counters* counters, int unit) {
    counters->lastChar = unit;
    if (unit != SCAN_END)
        counters->readCount = static_cast<int>(static_cast<unsigned>(counters->readCount) + 1U);
}

template <typename Counters>
inline void UncountRead(Counters* counters) {
    counters->readCount = static_cast<int>(static_cast<unsigned>(counters->readCount) - 1U);
}

inline int SecGetChar(ScanSource* source, ScanField* field) {
    int unit;
    if (source->mode == SRC_STRING) {
        if (source->left == 0) {
            unit = SCAN_END;
        } else {
            unit = *source->cur++;
            --source->left;
        }
    } else if ((source->mode & SRC_BLOCK_READY) != 0 && source->left != 0) {
        unit = *source->cur++;
        --source->left;
        ++source->consumed;
    } else {
        unit = SecGetCharFromSource(source);
    }
    CountRead(field, unit);
    return unit;
}

inline void SecUngetChar(ScanSource* source, ScanField* field, int unit) {
    if (unit == SCAN_END)
        return;
    UncountRead(field);
    if ((source->mode & (SRC_STRING | SRC_BLOCK_READY)) != 0) {
        --source->cur;
        ++source->left;
        if ((source->mode & SRC_BLOCK_READY) != 0 && source->consumed > 0)
            --source->consumed;
    } else if ((source->mode & SRC_STREAM) != 0) {
        ungetc(unit, source->file);
    }
}

// Wide units are returned as the int value of the wchar_t; a unit equal to SCAN_END ends the input in front of
// it: the source stays there.
inline int SecGetWideChar(ScanSource* source, ScanField* field) {
    int unit;
    if (source->mode == SRC_STRING) {
        if (source->left < sizeof(wchar_t)) {
            unit = SCAN_END;
        } else {
            wchar_t wc;
            memcpy(&wc, source->cur, sizeof(wc));
            unit = static_cast<int>(wc);
            if (unit != SCAN_END) {
                source->cur += sizeof(wchar_t);
                source->left -= sizeof(wchar_t);
            }
        }
    } else {
        unit = SecGetWideCharFromSource(source);
    }
    CountRead(field, unit);
    return unit;
}

void SecUngetWideCharToStream(ScanSource* source, int unit);

inline void SecUngetWideChar(ScanSource* source, ScanField* field, int unit) {
    if (unit == SCAN_END)
        return;
    UncountRead(field);
    if ((source->mode & (SRC_STRING | SRC_BLOCK_READY)) != 0) {
        source->cur -= sizeof(wchar_t);
        source->left += sizeof(wchar_t);
        if ((source->mode & SRC_BLOCK_READY) != 0 && source->consumed >= sizeof(wchar_t)) {
            source->consumed -= sizeof(wchar_t);
        }
    } else if ((source->mode & SRC_STREAM) != 0) {
        SecUngetWideCharToStream(source, unit);
    }
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_SOURCE_H
