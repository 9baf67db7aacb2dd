// Stores an OTP body and a version-2 header for a camera position straight through the provbank stand-in, in the
// record layout the device uses: body chunks of at most 65024 bytes in records 0x154 + position (and 0x15B for
// the second chunk of position 0), the 64-byte header in reused area 204 under sub-type 0x10 + position with the
// length as a 32-bit little-endian integer at byte 55 and the version at byte 60.
#ifndef OTP_TESTS_IDENTITY_STORED_BODY_H
#define OTP_TESTS_IDENTITY_STORED_BODY_H

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "provbank/provbank.h"

namespace otp_test {

inline void StoreHeaderOnly(unsigned int position, size_t length) {
    unsigned char record[64] = {};
    record[0] = static_cast<unsigned char>('0' + position);
    record[1] = '1';
    record[54] = 0xFF;
    for (int i = 0; i < 4; ++i)
        record[55 + i] = static_cast<unsigned char>((length >> (8 * i)) & 0xFF);
    record[59] = '3';
    record[60] = 2;
    ASSERT_EQ(rmt_provbank_write_for_reused(204, static_cast<int>(0x10 + position), 64, record), 0);
}

inline void StoreBody(unsigned int position, const std::vector<unsigned char>& body) {
    const size_t chunk = 65024;
    const size_t first = std::min(body.size(), chunk);
    ASSERT_EQ(rmt_provbank_write(static_cast<int>(0x154 + position), static_cast<int>(first), body.data()), 0);
    if (body.size() > chunk) {
        ASSERT_EQ(position, 0u);
        ASSERT_EQ(rmt_provbank_write(0x15B, static_cast<int>(body.size() - chunk), body.data() + chunk), 0);
    }
    StoreHeaderOnly(position, body.size());
}

}  // namespace otp_test

#endif  // OTP_TESTS_IDENTITY_STORED_BODY_H
