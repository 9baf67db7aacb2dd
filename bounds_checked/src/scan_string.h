// The string procedure of the scanning engine: "c", "s" and scan sets, into narrow or wide destinations that
// are never written beyond the size the caller passed after the pointer.
#ifndef BOUNDS_CHECKED_SCAN_STRING_H
#define BOUNDS_CHECKED_SCAN_STRING_H

#include <climits>
#include <cwchar>

#include "format_input_engine.h"
#include "scan_field.h"
#include "scan_reader.h"
#include "scan_set.h"

namespace otp {

// A multibyte sequence of the input is given up once it is this long without being accepted.
constexpr size_t MB_SEQUENCE_LIMIT = 6;

// What storing a unit returns when its form does not fit into the units left.
constexpr size_t NO_ROOM = static_cast<size_t>(-1);

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::ScanString(Reader& in, int unit, int written) {
    if (field_.letter == 'c' && field_.hasWidth == 0) {
        field_.hasWidth = 1;
        field_.width = 1;
    }
    in.Unget(unit);
    DefaultDestWidth(&field_, written);
    if (field_.suppressed == 0) {
        if (!TakeDestination())
            return Step::kError;
        const unsigned size = va_arg(*args_, unsigned);
        const unsigned limit = field_.destWidth == DEST_WIDE ? SEC_WCHAR_MAX : SEC_BYTE_MAX;
        if (size == 0 || size > limit)
            return Step::kEnd;
        // "s" and scan sets keep one unit for the terminator; "c" stores none.
        field_.destUnits = field_.letter == 'c' ? size : size - 1;
    }
    if (field_.letter == '{') {
        if (!OpensScanSet(written))
            return Step::kEnd;
        if (!PrepareScanSet())
            return Step::kEnd;
        const Unit* close = ParseScanSet(format_ + 1, &set_);
        if (close == nullptr) {
            if (field_.suppressed == 0)
                ClearFirstUnit();
            return Step::kEnd;
        }
        format_ = close;
    }
    return ScanStringUnits(in);
}

template <typename Unit, typename Reader>
Step ScanEngine<Unit, Reader>::ScanStringUnits(Reader& in) {
    if (field_.suppressed != 0)
        return ScanStringLetter<StringStore::kSkip>(in);
    if constexpr (sizeof(Unit) == 1) {
        if (field_.destWidth == DEST_NARROW)
            return ScanStringLetter<StringStore::kByte>(in);
    }
    return ScanStringLetter<StringStore::kConverted>(in);
}

template <typename Unit, typename Reader>
template <StringStore Store>
Step ScanEngine<Unit, Reader>::ScanStringLetter(Reader& in) {
    if (field_.letter == 's')
        return ScanStringRun<'s', Store>(in);
    return field_.letter == 'c' ? ScanStringRun<'c', Store>(in) : ScanStringRun<'{', Store>(in);
}

// One loop for every string field, made per letter and kind of store so that the tests of each unit are fixed.
// The field's state is held in locals: the stores into the caller's buffer could otherwise alias it.
template <typename Unit, typename Reader>
template <int Letter, StringStore Store>
Step ScanEngine<Unit, Reader>::ScanStringRun(Reader& in) {
    if constexpr (Store == StringStore::kByte)
        return ScanByteRun<Letter>(in);
    uint64_t budget = WidthBudget(&field_);
    void* const dest = field_.dest;
    size_t room = field_.destUnits;
    size_t stored = 0;
    bool readAny = false;
    while (budget != 0) {
        const int unit = in.Get();
        if (EndsStringField<Letter>(unit)) {
            in.Unget(unit);
            break;
        }
        --budget;
        readAny = true;
        if (Store == StringStore::kSkip)
            continue;
        const size_t written = room != 0 ? StoreUnit<Store>(in, unit, dest, stored, room) : NO_ROOM;
        if (written == NO_ROOM) {
            ClearFirstUnit();
            return Step::kEnd;
        }
        stored += written;
        room -= written;
    }
    if (Store == StringStore::kSkip)
        return readAny ? Step::kDone : Step::kEnd;
    return StringFieldStored<Letter>(stored);
}

// The end of a field that stored `stored` units: none is no conversion; "s" and scan sets are terminated.
template <typename Unit, typename Reader>
template <int Letter>
Step ScanEngine<Unit, Reader>::StringFieldStored(size_t stored) {
    if (stored == 0)
        return Step::kEnd;
    if (Letter != 'c')
        Terminate(stored);
    ++assigned_;
    return Step::kDone;
}

// Whether a unit read for a field of this letter ends it: the input's end, white space for "s", a unit outside the
// set for a scan set.
template <typename Unit, typename Reader>
template <int Letter>
bool ScanEngine<Unit, Reader>::EndsStringField(int unit) {
    return unit == SCAN_END || (Letter == 's' && IsStringSpace(unit)) || (Letter == '{' && !set_.Matches(unit));
}

// The loop above for narrow input into a narrow buffer, where every unit takes one byte: the units the field may
// take and the room left bound one copy, and only a field that fills the room with units still allowed looks at
// one more, which fails it when it belongs to the field. Same results, read counts and stores as the loop above.
template <typename Unit, typename Reader>
template <int Letter>
Step ScanEngine<Unit, Reader>::ScanByteRun(Reader& in) {
    const uint64_t budget = WidthBudget(&field_);
    const size_t room = field_.destUnits;
    const size_t limit = budget < room ? static_cast<size_t>(budget) : room;
    const size_t stored = in.CopyUnitsUntil(static_cast<char*>(field_.dest), limit,
                                            [this](int unit) { return EndsStringField<Letter>(unit); });
    if (stored != limit || budget > room) {
        // The unit after the copy: the end, one that ends the field, or, with the room full, one that does not fit.
        const int unit = in.Get();
        if (!EndsStringField<Letter>(unit)) {
            ClearFirstUnit();
            return Step::kEnd;
        }
        in.Unget(unit);
    }
    return StringFieldStored<Letter>(stored);
}

// The narrow engine keeps its set in the frame; the wide engine takes its heap block at the first set.
template <typename Unit, typename Reader>
bool ScanEngine<Unit, Reader>::PrepareScanSet() {
    if constexpr (sizeof(Unit) != 1) {
        if (set_.bits == nullptr) {
            set_.bits = static_cast<unsigned char*>(malloc(WIDE_SET_BYTES));
            set_.members = WIDE_SET_MEMBERS;
        }
    }
    return set_.bits != nullptr;
}

// Stores one input unit at `stored` in dest, which has `room` units free (at least one): a wide destination
// takes a wide character, a narrow one the byte or the multibyte form of a wide unit. Returns the units written
// (0 for a wide unit without a multibyte form), or NO_ROOM when that form does not fit.
template <typename Unit, typename Reader>
template <StringStore Store>
size_t ScanEngine<Unit, Reader>::StoreUnit(Reader& in, int unit, void* dest, size_t stored, size_t room) {
    if (Store != StringStore::kByte && field_.destWidth == DEST_WIDE) {
        const wchar_t wc = WideFromInput(in, unit);
        memcpy(static_cast<wchar_t*>(dest) + stored, &wc, sizeof(wc));
        return 1;
    }
    if constexpr (sizeof(Unit) == 1) {
        static_cast<char*>(dest)[stored] = static_cast<char>(unit);
        return 1;
    } else {
        char bytes[MB_LEN_MAX + 1];
        mbstate_t state{};
        size_t length;
        {
            ErrnoKeeper keepErrno;
            length = wcrtomb(bytes, static_cast<wchar_t>(unit), &state);
        }
        if (length == static_cast<size_t>(-1))
            return 0;
        if (length > room)
            return NO_ROOM;
        memcpy(static_cast<char*>(dest) + stored, bytes, length);
        return length;
    }
}

// A byte of 0x80 or more starts a multibyte sequence: further bytes are pulled (they do not count against the
// width) while the sequence is incomplete. A sequence that cannot be completed stores "?"; the byte that made
// it invalid is pushed back so it is read again on its own.
template <typename Unit, typename Reader>
wchar_t ScanEngine<Unit, Reader>::WideFromInput(Reader& in, int unit) {
    if constexpr (sizeof(Unit) != 1) {
        return static_cast<wchar_t>(unit);
    } else {
        char bytes[MB_SEQUENCE_LIMIT];
        bytes[0] = static_cast<char>(unit);
        size_t length = 1;
        size_t limit = unit < 0x80 ? 1 : MB_CUR_MAX;
        if (limit > MB_SEQUENCE_LIMIT)
            limit = MB_SEQUENCE_LIMIT;
        for (;;) {
            wchar_t wc = L'?';
            mbstate_t state{};
            size_t result;
            {
                ErrnoKeeper keepErrno;
                result = mbrtowc(&wc, bytes, length, &state);
            }
            if (result <= length)
                return result == 0 ? L'\0' : wc;
            if (result == static_cast<size_t>(-1)) {
                if (length > 1)
                    in.Unget(static_cast<unsigned char>(bytes[length - 1]));
                return L'?';
            }
            if (length >= limit)
                return L'?';
            const int next = in.Get();
            if (next == SCAN_END)
                return L'?';
            bytes[length++] = static_cast<char>(next);
        }
    }
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::ClearFirstUnit() {
    ClearDestUnit(field_.dest, 0, field_.destWidth);
}

template <typename Unit, typename Reader>
void ScanEngine<Unit, Reader>::Terminate(size_t stored) {
    ClearDestUnit(field_.dest, stored, field_.destWidth);
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_STRING_H
