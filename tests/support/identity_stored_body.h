// Stored copies for the identity tests, planted in the provbank stand-in directly (see support/store_records.h).
#ifndef OTP_TESTS_IDENTITY_STORED_BODY_H
#define OTP_TESTS_IDENTITY_STORED_BODY_H

#include <gtest/gtest.h>

#include <vector>

#include "support/store_records.h"

namespace otp_test {

// A version-2 header claiming a body of `length` bytes, with no body behind it.
inline void StoreHeaderOnly(unsigned int position, uint32_t length) {
    HeaderFields fields;
    fields.position = position;
    fields.hash = Bytes(32, 0);
    fields.fuseId = Bytes(20, 0);
    fields.length = length;
    ASSERT_TRUE(PlantHeaderRecord(position, MakeHeaderRecord(fields)));
}

// The body and its version-2 header.
inline void StoreBody(unsigned int position, const std::vector<unsigned char>& body) {
    ASSERT_TRUE(PlantCopy(position, body, "00112233445566778899AABBCCDDEEFF00112233", 0xFF));
}

}  // namespace otp_test

#endif  // OTP_TESTS_IDENTITY_STORED_BODY_H
