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
    StringReader(ScanSource* source, ScanField* /*field*/, unsigned char* /*blockArea*/)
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

// File and stream sources. Units of a block already read are taken from local copies of the source's cursor
// and of the field's counters (so they can live in registers); everything else goes through SecGetChar and
// the push-back, with the copies written back before and read again after. Stream reads, seeks and
// conversions may set errno; a scan reports through its result only.
template <typename Unit>
class SourceReader {
public:
    // blockArea (SCAN_BLOCK_AREA_BYTES in the engine's frame) holds the block for the call: a heap block per
    // call would cost more than the scan of a short field.
    SourceReader(ScanSource* source, ScanField* field, unsigned char* blockArea)
        : source_(source), field_(field), blockArea_(blockArea), savedErrno_(errno) {
        if (source_->block == nullptr)
            source_->blockArea = blockArea_;
        Load();
    }

    int Get() {
        int unit;
        if (blockReady_ && left_ >= sizeof(Unit)) {
            unit = LoadUnit();
            if (unit == SCAN_END) {
                // A wide unit with the end's value: the input ends in front of it (see StringReader::Get).
                CountRead(&counters_, unit);
                return unit;
            }
            cur_ += sizeof(Unit);
            left_ -= sizeof(Unit);
            consumed_ += sizeof(Unit);
            CountRead(&counters_, unit);
            return unit;
        }
        Store();
        if constexpr (sizeof(Unit) == 1) {
            unit = SecGetChar(source_, field_);
        } else {
            unit = SecGetWideChar(source_, field_);
        }
        Load();
        return unit;
    }
    void Unget(int unit) {
        if (unit == SCAN_END)
            return;
        if (blockReady_) {
            UncountRead(&counters_);
            cur_ -= sizeof(Unit);
            left_ += sizeof(Unit);
            if (consumed_ >= sizeof(Unit))
                consumed_ -= sizeof(Unit);
            return;
        }
        Store();
        if constexpr (sizeof(Unit) == 1) {
            SecUngetChar(source_, field_, unit);
        } else {
            SecUngetWideChar(source_, field_, unit);
        }
        Load();
    }
    int ReadCount() const { return counters_.readCount; }
    bool LastReadEnded() const { return counters_.lastChar == SCAN_END; }
    void Finish() {
        Store();
        SecFinishSource(source_);
        if (source_->blockArea == blockArea_)
            source_->blockArea = nullptr;
        errno = savedErrno_;
    }

private:
    int LoadUnit() const {
        if constexpr (sizeof(Unit) == 1) {
            return *cur_;
        } else {
            Unit wc;
            memcpy(&wc, cur_, sizeof(wc));
            return static_cast<int>(wc);
        }
    }
    void Load() {
        blockReady_ = (source_->mode & SRC_BLOCK_READY) != 0;
        cur_ = source_->cur;
        left_ = source_->left;
        consumed_ = source_->consumed;
        counters_.lastChar = field_->lastChar;
        counters_.readCount = field_->readCount;
    }
    void Store() {
        source_->cur = cur_;
        source_->left = left_;
        source_->consumed = consumed_;
        field_->lastChar = counters_.lastChar;
        field_->readCount = counters_.readCount;
    }

    ScanSource* source_;
    ScanField* field_;
    unsigned char* blockArea_;
    int savedErrno_;
    bool blockReady_ = false;
    const unsigned char* cur_ = nullptr;
    size_t left_ = 0;
    size_t consumed_ = 0;
    ReadCounters counters_{};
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
