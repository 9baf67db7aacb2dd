// The scan source: what a scanning function fills for the engine, and the stream state behind its reader.
#ifndef BOUNDS_CHECKED_SCAN_SOURCE_H
#define BOUNDS_CHECKED_SCAN_SOURCE_H

#include <cstddef>
#include <cstdio>

#include "scan_field.h"

namespace otp {

// Source modes, a bit set.
constexpr int SRC_STRING = 1;  // memory
constexpr int SRC_FILE = 2;    // a stream whose byte-order mark at position 0 is dropped
constexpr int SRC_STREAM = 4;  // a stream read as it comes (standard input)

// Filled by a scanning function, read by the engine. For a wide string source cur and left count bytes. After
// the call a string source's cur and left stand at the first unit not used. The exported engines take the record
// in this layout; block, consumed and startPos stay in it unused, since streams are now read through the C
// library's own buffer (StreamState keeps what a stream source needs).
struct ScanSource {
    int mode;
    unsigned char* block;
    const unsigned char* cur;
    size_t left;
    FILE* file;
    size_t consumed;
    long startPos;
};

// A stream source during one call. The scanning functions hold the stream's lock for the whole call, so units
// are taken with getc_unlocked; the one unit looked at and not used is kept here and given back to the stream
// once, when the call ends, so the stream stands right after the last unit used.
struct StreamState {
    enum Phase : unsigned char {
        kReading,  // the next unit comes from the stream
        kHeld,     // the next unit is `held`
        kFirst,    // nothing read yet: the next read looks for a byte-order mark
        kEnded,    // the input has ended where it stands; every read finds the end again
    };
    FILE* file;
    int mode;
    Phase phase;
    bool rawUnits;    // wide file: raw wchar_t units of the stream's bytes; otherwise fgetwc
    int held;         // the unit given back by the engine (phase kHeld)
    long startPos;    // raw units: the stream position before the first read
    size_t consumed;  // raw units: bytes of the units delivered (a held one too) and of a dropped mark
    bool unitsLeft;   // raw units: bytes read but not used (an incomplete or end-valued unit) wait at the end
};

// Starts the stream state of one engine call from the source a scanning function filled: a SRC_FILE or
// SRC_STREAM source with a stream is read from its next unit, the first read looking for a byte-order mark
// (SRC_FILE only); any other source reads as ended input. The caller holds the stream's lock for the whole call,
// and ends it with FinishNarrowStream or FinishWideStream.
void StartStream(StreamState* stream, const ScanSource* source);

// The next byte of a stream, or SCAN_END; the one place a byte is taken from a stream.
inline int ReadStreamByte(FILE* file) {
    const int c = getc_unlocked(file);
    return c < 0 ? SCAN_END : c;
}

// The slow parts of a read: the phases other than kReading, and wide units. They return the unit or SCAN_END.
int TakeNarrowUnit(StreamState* stream);
int TakeWideUnit(StreamState* stream);
int ReadWideUnit(StreamState* stream);

// Gives the held unit (and any bytes read ahead) back to the stream.
void FinishNarrowStream(StreamState* stream);
void FinishWideStream(StreamState* stream);

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_SOURCE_H
