// One call of a memory or string function as the reference models see it: where its pointers point in an arena
// that holds destination and source, its capacity, count and (for memset_s) fill value.
#ifndef OTP_TESTS_SUPPORT_BOUNDS_MODEL_CALL_H
#define OTP_TESTS_SUPPORT_BOUNDS_MODEL_CALL_H

#include <cstddef>
#include <sstream>
#include <string>

namespace otp_test {

// A pointer into the arena (offset in units), or null.
struct Ptr {
    bool null = false;
    size_t off = 0;
};

struct Call {
    Ptr dest;
    size_t destSize = 0;
    Ptr src;
    size_t count = 0;
    int c = 0;

    std::string Describe() const {
        std::ostringstream out;
        out << "dest=" << (dest.null ? std::string("null") : std::to_string(dest.off)) << " destSize=" << destSize
            << " src=" << (src.null ? std::string("null") : std::to_string(src.off)) << " count=" << count
            << " c=" << c;
        return out.str();
    }
};

}  // namespace otp_test

#endif  // OTP_TESTS_SUPPORT_BOUNDS_MODEL_CALL_H
