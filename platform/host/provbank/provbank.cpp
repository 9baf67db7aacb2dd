// The five access functions: argument checks, fault switches, then the record file.
#include "provbank.h"

#include <cstdio>

#include "fault_injection.h"
#include "record_file.h"

namespace {

constexpr int kFailure = -1;
// The longest name, "reused_65535_65535", takes 19 bytes with its terminator, so the snprintf
// results below need no check for truncation.
constexpr size_t kMaxRecordName = 32;

bool ValidType(int type) {
    return type >= PROVBANK_MIN_TYPE && type <= PROVBANK_MAX_TYPE;
}
// A length that passes is positive, so the later casts to size_t keep its value.
bool ValidLength(int length) {
    return length >= 1 && length <= PROVBANK_MAX_RECORD_LENGTH;
}
// Negative values are refused, so PROVBANK_ANY_TYPE (-1) cannot arrive at ConsumeFault as a real
// sub-type.
bool ValidAreaKey(int value) {
    return value >= 0 && value <= PROVBANK_MAX_AREA_ID;
}

// The array is taken by reference so that sizeof(name) is the whole buffer and not the size of a
// pointer.
void BodyRecordName(int type, char (&name)[kMaxRecordName]) {
    snprintf(name, sizeof(name), "body_%d", type);
}

// The underscore between the numbers keeps keys apart: area 1 with sub-type 23 gives
// "reused_1_23", area 12 with sub-type 3 gives "reused_12_3".
void ReusedRecordName(int areaId, int subType, char (&name)[kMaxRecordName]) {
    snprintf(name, sizeof(name), "reused_%d_%d", areaId, subType);
}

}  // namespace

extern "C" {

int rmt_provbank_write(int type, int length, const void* data) {
    if (!ValidType(type) || !ValidLength(length) || data == nullptr)
        return kFailure;
    // Asked only after the argument checks, because ConsumeFault counts the call and may use up a
    // setting.
    if (provbank::ConsumeFault(PROVBANK_OP_WRITE, type))
        return kFailure;
    char name[kMaxRecordName];
    BodyRecordName(type, name);
    return provbank::WriteRecordFile(name, data, static_cast<size_t>(length)) == 0 ? 0 : kFailure;
}

int rmt_provbank_read(int type, int length, void* buffer) {
    if (!ValidType(type) || !ValidLength(length) || buffer == nullptr)
        return kFailure;
    if (provbank::ConsumeFault(PROVBANK_OP_READ, type))
        return kFailure;
    char name[kMaxRecordName];
    BodyRecordName(type, name);
    return provbank::ReadRecordFile(name, buffer, static_cast<size_t>(length)) == 0 ? 0 : kFailure;
}

int rmt_provbank_erase(int type) {
    if (!ValidType(type))
        return kFailure;
    // An injected fault is reported even for an absent record, which would otherwise erase
    // successfully.
    if (provbank::ConsumeFault(PROVBANK_OP_ERASE, type))
        return kFailure;
    char name[kMaxRecordName];
    BodyRecordName(type, name);
    return provbank::RemoveRecordFile(name) == 0 ? 0 : kFailure;
}

int rmt_provbank_write_for_reused(int areaId, int subType, int length, const void* data) {
    if (!ValidAreaKey(areaId) || !ValidAreaKey(subType) || !ValidLength(length) || data == nullptr)
        return kFailure;
    // The area is not passed on, so a fault set for sub-type 5 hits the next write of sub-type 5
    // in whichever area comes first.
    if (provbank::ConsumeFault(PROVBANK_OP_WRITE_REUSED, subType))
        return kFailure;
    char name[kMaxRecordName];
    ReusedRecordName(areaId, subType, name);
    return provbank::WriteRecordFile(name, data, static_cast<size_t>(length)) == 0 ? 0 : kFailure;
}

int rmt_provbank_read_for_reused(int areaId, int subType, int length, void* buffer) {
    if (!ValidAreaKey(areaId) || !ValidAreaKey(subType) || !ValidLength(length) || buffer == nullptr)
        return kFailure;
    if (provbank::ConsumeFault(PROVBANK_OP_READ_REUSED, subType))
        return kFailure;
    char name[kMaxRecordName];
    ReusedRecordName(areaId, subType, name);
    return provbank::ReadRecordFile(name, buffer, static_cast<size_t>(length)) == 0 ? 0 : kFailure;
}

}  // extern "C"
