// Stream sources: the byte-order mark at position 0, wide units, and giving back what was read and not used.
#include "scan_source.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "scan_field.h"

namespace otp {
namespace {

constexpr int NARROW_BOM_FIRST = 0xEF;
constexpr int NARROW_BOM_SECOND = 0xBB;
constexpr int NARROW_BOM_THIRD = 0xBF;
constexpr size_t WIDE_BOM_BYTES = 2;

// Fills bytes[have] up to bytes[want - 1] from the stream while it has bytes; returns how many bytes[] holds.
size_t ReadBytes(FILE* file, unsigned char* bytes, size_t have, size_t want) {
    for (; have < want; ++have) {
        const int c = ReadStreamByte(file);
        if (c == SCAN_END)
            break;
        bytes[have] = static_cast<unsigned char>(c);
    }
    return have;
}

// Called with the first byte of a file source read. The mark is dropped only when it starts at position 0; a
// stream without a position (a pipe) keeps it, as one read character by character would. Bytes that only start
// like a mark stay input: the stream goes back to just after the first of them (ungetc promises only one byte).
int DropNarrowBom(FILE* file, int first) {
    if (first != NARROW_BOM_FIRST || ftell(file) != 1)
        return first;
    if (ReadStreamByte(file) == NARROW_BOM_SECOND && ReadStreamByte(file) == NARROW_BOM_THIRD)
        return ReadStreamByte(file);
    fseek(file, 1, SEEK_SET);
    return first;
}

bool IsWideBom(const unsigned char* bytes) {
    return (bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE);
}

// Completes a raw unit of which `have` bytes are already in `bytes`. An incomplete unit at the end of input, or
// a unit with the end's value, ends the input in front of it: its bytes are given back when the call ends.
int CompleteRawUnit(StreamState* stream, unsigned char* bytes, size_t have) {
    have = ReadBytes(stream->file, bytes, have, sizeof(wchar_t));
    if (have == 0)
        return SCAN_END;
    wchar_t wc = 0;
    if (have == sizeof(wchar_t))
        memcpy(&wc, bytes, sizeof(wc));
    if (have < sizeof(wchar_t) || static_cast<int>(wc) == SCAN_END) {
        stream->unitsLeft = true;
        stream->phase = StreamState::kEnded;
        return SCAN_END;
    }
    stream->consumed += sizeof(wchar_t);
    return static_cast<int>(wc);
}

// The first wide read decides how units are taken: a file with a position as raw units, with the two-byte mark
// dropped at position 0; a stream without one (and standard input) through fgetwc.
int FirstWideUnit(StreamState* stream) {
    stream->phase = StreamState::kReading;
    if ((stream->mode & SRC_FILE) != 0) {
        stream->startPos = ftell(stream->file);
        stream->rawUnits = stream->startPos >= 0;
    }
    if (!stream->rawUnits || stream->startPos != 0)
        return ReadWideUnit(stream);
    unsigned char bytes[sizeof(wchar_t)];
    size_t have = ReadBytes(stream->file, bytes, 0, WIDE_BOM_BYTES);
    if (have == WIDE_BOM_BYTES && IsWideBom(bytes)) {
        stream->consumed = WIDE_BOM_BYTES;
        have = 0;
    }
    return CompleteRawUnit(stream, bytes, have);
}

}  // namespace

void StartStream(StreamState* stream, const ScanSource* source) {
    stream->file = source->file;
    stream->mode = source->mode;
    const bool readable = source->file != nullptr && (source->mode & (SRC_FILE | SRC_STREAM)) != 0;
    stream->phase = readable ? StreamState::kFirst : StreamState::kEnded;
}

int TakeNarrowUnit(StreamState* stream) {
    switch (stream->phase) {
        case StreamState::kHeld:
            stream->phase = StreamState::kReading;
            return stream->held;
        case StreamState::kFirst: {
            stream->phase = StreamState::kReading;
            const int first = ReadStreamByte(stream->file);
            return (stream->mode & SRC_FILE) != 0 ? DropNarrowBom(stream->file, first) : first;
        }
        case StreamState::kEnded:
            return SCAN_END;
        default:
            return ReadStreamByte(stream->file);
    }
}

int ReadWideUnit(StreamState* stream) {
    if (stream->rawUnits) {
        unsigned char bytes[sizeof(wchar_t)];
        return CompleteRawUnit(stream, bytes, 0);
    }
    const wint_t c = fgetwc(stream->file);
    return c == WEOF ? SCAN_END : static_cast<int>(static_cast<wchar_t>(c));
}

int TakeWideUnit(StreamState* stream) {
    switch (stream->phase) {
        case StreamState::kHeld:
            stream->phase = StreamState::kReading;
            return stream->held;
        case StreamState::kFirst:
            return FirstWideUnit(stream);
        case StreamState::kEnded:
            return SCAN_END;
        default:
            return ReadWideUnit(stream);
    }
}

void FinishNarrowStream(StreamState* stream) {
    if (stream->phase == StreamState::kHeld)
        ungetc(stream->held, stream->file);
}

// A raw unit given back is four bytes, more than ungetc promises to take: the stream is put at the position
// right after the last unit used instead.
void FinishWideStream(StreamState* stream) {
    if (!stream->rawUnits) {
        if (stream->phase == StreamState::kHeld)
            ungetwc(static_cast<wint_t>(static_cast<wchar_t>(stream->held)), stream->file);
        return;
    }
    const bool held = stream->phase == StreamState::kHeld;
    if (!held && !stream->unitsLeft)
        return;
    const size_t used = stream->consumed - (held ? sizeof(wchar_t) : 0);
    if (used <= static_cast<size_t>(LONG_MAX - stream->startPos))
        fseek(stream->file, stream->startPos + static_cast<long>(used), SEEK_SET);
}

}  // namespace otp
