// How an engine takes units from its source. A string source is read in place: its cursor lives in the
// engine, the units read are the distance walked, and since a string yields nothing after its end, "the last
// read found the end" is a flag set once. Every other source goes through SecGetChar and the push-back, which
// keep ScanField::lastChar and ScanField::readCount.
#ifndef BOUNDS_CHECKED_SCAN_READER_H
#define BOUNDS_CHECKED_SCAN_READER_H

#include <cerrno>
#include <cstring>

#include "scan_field.h"
#include "scan_source.h"

namespace otp {

template <typename Unit>
class StringReader {
public:
    StringReader(ScanSource* source, ScanField* /*field*/)
        : source_(source),
          begin_(source->cur),
          cur_(source->cur),
          end_(source->cur + (source->left - source->left % sizeof(Unit))) {}

    int Get() {
        if (cur_ == end_) {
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
        }
        cur_ += sizeof(Unit);
        return unit;
    }
    void Unget(int unit) {
        if (unit != SCAN_END)
            cur_ -= sizeof(Unit);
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

// Stream reads, seeks and conversions may set errno; a scan reports through its result only.
template <typename Unit>
class SourceReader {
public:
    SourceReader(ScanSource* source, ScanField* field) : source_(source), field_(field), savedErrno_(errno) {}

    int Get() {
        if constexpr (sizeof(Unit) == 1) {
            return SecGetChar(source_, field_);
        } else {
            return SecGetWideChar(source_, field_);
        }
    }
    void Unget(int unit) {
        if constexpr (sizeof(Unit) == 1) {
            SecUngetChar(source_, field_, unit);
        } else {
            SecUngetWideChar(source_, field_, unit);
        }
    }
    int ReadCount() const { return field_->readCount; }
    bool LastReadEnded() const { return field_->lastChar == SCAN_END; }
    void Finish() {
        SecFinishSource(source_);
        errno = savedErrno_;
    }

private:
    ScanSource* source_;
    ScanField* field_;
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
