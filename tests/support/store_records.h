// Header and body records planted in and read from the provbank stand-in directly (never through the library),
// so tests can set up a stored copy of their own making and look at exactly what the library stored.
#ifndef OTP_TESTS_STORE_RECORDS_H
#define OTP_TESTS_STORE_RECORDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace otp_test {

using Bytes = std::vector<unsigned char>;

// The fields of a header record, laid out by MakeHeaderRecord as the library stores them: [0] position digit,
// [1] '1', [2..33] digest, [34..53] fuse ID, [54] status, [55..58] length (32-bit little-endian), [59] process
// name, [60] version (2), the rest zero.
struct HeaderFields {
    unsigned int position = 0;
    Bytes hash;    // 32 bytes
    Bytes fuseId;  // 20 bytes
    uint8_t status = 0xFF;
    uint32_t length = 0;
    char process = '3';
};
Bytes MakeHeaderRecord(const HeaderFields& fields);

// The version-2 header record of a stored body: its SHA-256, the fuse ID of `fuseIdText` (its first 40 hex
// characters), its length.
Bytes HeaderRecordFor(unsigned int position, const Bytes& body, const std::string& fuseIdText, uint8_t status = 0xFF,
                      char process = '3');

// The 64-byte header record of `position` (sub-type 0x10 + position in reused area 204); empty when absent.
Bytes ReadHeaderRecord(unsigned int position);
// Stores 64 bytes as the header record of `position`; false on failure.
bool PlantHeaderRecord(unsigned int position, const Bytes& record);

// The body of `position` in chunks of 65024 bytes: record 0x154 + position, then for position 0 record 0x15B.
// Reading gives empty when a record is missing or shorter than asked.
Bytes ReadBody(unsigned int position, size_t length);
bool PlantBody(unsigned int position, const Bytes& body);

// A whole stored copy: body and the header record that describes it.
bool PlantCopy(unsigned int position, const Bytes& body, const std::string& fuseIdText, uint8_t status = 0xFF);

}  // namespace otp_test

#endif  // OTP_TESTS_STORE_RECORDS_H
