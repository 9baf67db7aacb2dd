// Integer conversion: one digit at a time into an unsigned 64-bit accumulator, then the range rules. Each
// operation exists for the 32-bit class (on ScanField::value) and the 64-bit class (on ScanField::value64); the
// tables pick one by ScanField::wants64 (entry 0 the 32-bit class, entry 1 the 64-bit class).
#ifndef BOUNDS_CHECKED_SCAN_NUMBER_H
#define BOUNDS_CHECKED_SCAN_NUMBER_H

#include <array>

#include "scan_field.h"

namespace otp {

using SecDecodeNumberFn = void (*)(ScanField* field, int digit);
using SecFinishNumberFn = void (*)(ScanField* field);

void SecDecodeNumberHex(ScanField* field, int digit);
void SecDecodeNumberOctal(ScanField* field, int digit);
void SecDecodeNumberDecimal(ScanField* field, int digit);
void SecDecodeNumber64Hex(ScanField* field, int digit);
void SecDecodeNumber64Octal(ScanField* field, int digit);
void SecDecodeNumber64Decimal(ScanField* field, int digit);

// The range rules: the accumulated magnitude, the sign and the overflow mark become the value to store.
void SecFinishNumber(ScanField* field);
void SecFinishNumber64(ScanField* field);

constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberHex = {SecDecodeNumberHex, SecDecodeNumber64Hex};
constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberOctal = {SecDecodeNumberOctal, SecDecodeNumber64Octal};
constexpr std::array<SecDecodeNumberFn, 2> secDecodeNumberDecimal = {SecDecodeNumberDecimal, SecDecodeNumber64Decimal};
constexpr std::array<SecFinishNumberFn, 2> secFinishNumber = {SecFinishNumber, SecFinishNumber64};

// Index into the tables above.
inline size_t NumberClass(const ScanField* field) {
    return field->wants64 != 0 ? 1 : 0;
}

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_NUMBER_H
