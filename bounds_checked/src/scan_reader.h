// How an engine takes units from its source: one reader for strings, one for streams. Both count the units
// taken (what "%n" reports), remember whether the last read found the end, and take back the one unit the
// engine looked at and did not use.
#ifndef BOUNDS_CHECKED_SCAN_READER_H
#define BOUNDS_CHECKED_SCAN_READER_H

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scan_field.h"
#include "scan_source.h"

namespace otp {

// A string source is read in place: the units read are the distance walked, and since a string yields nothing
// after its end, "the last read found the end" is a flag set once.
template <typename Unit>
class StringReader {
public:
    explicit StringReader(ScanSource* source)
        : source_(source),
          begin_(source->cur),
          cur_(source->cur),
          end_(source->cur + (source->left - source->left % sizeof(Unit))) {}

    int Get() {
        if (__builtin_expect(cur_ == end_, 0)) {
            ended_ = true;
            return SCAN_END;
        }
        int unit;
        if constexpr (sizeof(Unit) == 1) {
            unit = *cur_;
        } else {
            Unit wc;
            memcpy(&wc, cur_, sizeof(wc));
            unit = static_cast<int>(wc);
            // A wide unit with the end's value (WEOF as a wchar_t) ends the input where it stands, as the
            // platform's wide scanf has it: not consumed, not counted, and every later read finds it again.
            if (unit == SCAN_END) {
                ended_ = true;
                return SCAN_END;
            }
        }
        cur_ += sizeof(Unit);
        return unit;
    }
    void Unget(int unit) {
        if (unit != SCAN_END)
            cur_ -= sizeof(Unit);
    }
    // Copies narrow units into dest while they last, up to limit and up to the first unit `ends` takes, which
    // stays unread; returns the units copied. As Get and a store per unit would, in one pass over the memory.
    template <typename Ends>
    size_t CopyUnitsUntil(char* dest, size_t limit, Ends ends) {
        static_assert(sizeof(Unit) == 1, "narrow units only");
        const size_t left = static_cast<size_t>(end_ - cur_);
        const size_t most = limit < left ? limit : left;
        size_t n = 0;
        while (n != most && !ends(cur_[n])) {
            dest[n] = static_cast<char>(cur_[n]);
            ++n;
        }
        cur_ += n;
        return n;
    }
    int ReadCount() const { return static_cast<int>(static_cast<size_t>(cur_ - begin_) / sizeof(Unit)); }
    bool LastReadEnded() const { return ended_; }
    void Finish() {
        source_->left -= static_cast<size_t>(cur_ - begin_);
        source_->cur = cur_;
        begin_ = cur_;
    }

private:
    ScanSource* source_;
    const unsigned char* begin_;
    const unsigned char* cur_;
    const unsigned char* end_;
    bool ended_ = false;
};

// A stream source (see StreamState). Stream reads, seeks and conversions may set errno; a scan reports through
// its result only, so errno is put back when the call ends.
template <typename Unit>
class StreamReader {
public:
    explicit StreamReader(ScanSource* source) : savedErrno_(errno) { StartStream(&stream_, source); }

    int Get() {
        int unit;
        if constexpr (sizeof(Unit) == 1) {
            if (stream_.phase == StreamState::kReading) {
                unit = ReadStreamByte(stream_.file);
            } else {
                unit = TakeNarrowUnit(&stream_);
            }
        } else {
            unit = stream_.phase == StreamState::kReading ? ReadWideUnit(&stream_) : TakeWideUnit(&stream_);
        }
        lastChar_ = unit;
        if (unit != SCAN_END)
            ++readCount_;
        return unit;
    }
    // At most one unit is given back before the next read.
    void Unget(int unit) {
        if (unit == SCAN_END)
            return;
        --readCount_;
        stream_.held = unit;
        stream_.phase = StreamState::kHeld;
    }
    // As StringReader's: the unit that ends the copy is read and given back.
    template <typename Ends>
    size_t CopyUnitsUntil(char* dest, size_t limit, Ends ends) {
        size_t n = 0;
        while (n != limit) {
            const int unit = Get();
            if (unit == SCAN_END || ends(unit)) {
                Unget(unit);
                break;
            }
            dest[n++] = static_cast<char>(unit);
        }
        return n;
    }
    // The count wraps rather than overflows on endless streams.
    int ReadCount() const { return static_cast<int>(readCount_); }
    bool LastReadEnded() const { return lastChar_ == SCAN_END; }
    void Finish() {
        if constexpr (sizeof(Unit) == 1) {
            FinishNarrowStream(&stream_);
        } else {
            FinishWideStream(&stream_);
        }
        errno = savedErrno_;
    }

private:
    StreamState stream_{};
    unsigned readCount_ = 0;
    int lastChar_ = 0;
    int savedErrno_;
};

// Keeps errno across one platform conversion call.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_READER_H
