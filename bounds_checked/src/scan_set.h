// Scan sets ("%[...]"): a bit per member and a negation marker. The narrow engine keeps its 256 members in a
// 32-byte set in its frame; the wide engine keeps 65536 members in an 8192-byte heap block.
#ifndef BOUNDS_CHECKED_SCAN_SET_H
#define BOUNDS_CHECKED_SCAN_SET_H

#include <cstring>

#include "scan_flags.h"

namespace otp {

constexpr unsigned NARROW_SET_MEMBERS = 256;
constexpr unsigned WIDE_SET_MEMBERS = 65536;
constexpr size_t NARROW_SET_BYTES = NARROW_SET_MEMBERS / 8;
constexpr size_t WIDE_SET_BYTES = WIDE_SET_MEMBERS / 8;

struct ScanSet {
    unsigned char* bits;
    unsigned members;  // units from 0 to members - 1 can belong to the set
    bool negated;

    void Clear() {
        memset(bits, 0, members / 8);
        negated = false;
    }
    void Add(unsigned unit) {
        if (unit < members)
            bits[unit >> 3] |= static_cast<unsigned char>(1U << (unit & 7));
    }
    void AddRange(unsigned first, unsigned last) {
        if (last >= members)
            last = members - 1;
        for (unsigned unit = first; unit <= last; ++unit)
            Add(unit);
    }
    // A unit beyond the set's range never matches, negated or not.
    bool Matches(int unit) const {
        const auto u = static_cast<unsigned>(unit);
        if (u >= members)
            return false;
        const bool member = (bits[u >> 3] & (1U << (u & 7))) != 0;
        return member != negated;
    }
};

// A scan set is written "%[": "{" folds to the same letter, but written so it opens no set and ends the call.
constexpr bool OpensScanSet(int written) {
    return written == '[';
}

// The set's opening part after "[": a "^" negates the set, and a "]" right after "[" or "[^" is a member rather
// than the close. Returns the first unit after it.
struct ScanSetOpening {
    bool negated;
    bool closeIsMember;
};

template <typename Unit>
const Unit* ReadScanSetOpening(const Unit* p, ScanSetOpening* opening) {
    opening->negated = *p == '^';
    if (opening->negated)
        ++p;
    opening->closeIsMember = *p == ']';
    if (opening->closeIsMember)
        ++p;
    return p;
}

// The closing "]" of the set that starts at p (the unit after "["), or nullptr when the format ends first.
template <typename Unit>
const Unit* FindScanSetEnd(const Unit* p) {
    ScanSetOpening opening;
    for (p = ReadScanSetOpening(p, &opening); *p != 0; ++p) {
        if (*p == ']')
            return p;
    }
    return nullptr;
}

// Fills the set from the format at p (the unit after "["); returns the closing "]" or nullptr when the format
// ends first. A "-" between two members forms a range (reversed: both ends and "-" itself); ranges do not chain.
template <typename Unit>
const Unit* ParseScanSet(const Unit* p, ScanSet* set) {
    set->Clear();
    ScanSetOpening opening;
    p = ReadScanSetOpening(p, &opening);
    set->negated = opening.negated;
    bool havePrevious = false;
    unsigned previous = 0;
    if (opening.closeIsMember) {
        set->Add(']');
        previous = ']';
        havePrevious = true;
    }
    for (; *p != 0 && *p != ']'; ++p) {
        const unsigned unit = FormatUnitValue(*p);
        if (unit == '-' && havePrevious && p[1] != ']' && p[1] != 0) {
            const unsigned next = FormatUnitValue(p[1]);
            if (previous <= next) {
                set->AddRange(previous, next);
            } else {
                set->Add(next);
                set->Add('-');
            }
            havePrevious = false;
            ++p;
            continue;
        }
        set->Add(unit);
        previous = unit;
        havePrevious = true;
    }
    return *p == ']' ? p : nullptr;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_SET_H
