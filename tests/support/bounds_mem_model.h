// Reference model of the memory functions (memcpy_s, memmove_s, memset_s, wmemcpy_s, wmemmove_s and the fast-path
// entries), written from the documented check order: the result code, and what the call leaves in an arena of
// units that holds both destination and source. Shared by the model test and the fuzz harness.
#ifndef OTP_TESTS_SUPPORT_BOUNDS_MEM_MODEL_H
#define OTP_TESTS_SUPPORT_BOUNDS_MEM_MODEL_H

#include <cstddef>
#include <vector>

#include "bounds_checked.h"
#include "support/bounds_model_call.h"

namespace otp_test {
namespace mem_model {

using otp_test::Call;
using otp_test::Ptr;

// ---- the model, in units of T (bytes or wide characters) ----

inline bool ModelOverlap(size_t dest, size_t src, size_t count) {
    if (src < dest) {
        return src + count > dest;
    }
    if (dest < src) {
        return dest + count > src;
    }
    return false;
}

template <typename T>
void ModelZero(std::vector<T>& arena, size_t dest, size_t units) {
    for (size_t i = 0; i < units; ++i) {
        arena[dest + i] = 0;
    }
}

template <typename T>
void ModelMove(std::vector<T>& arena, size_t dest, size_t src, size_t count) {
    std::vector<T> temp(arena.begin() + src, arena.begin() + src + count);
    for (size_t i = 0; i < count; ++i) {
        arena[dest + i] = temp[i];
    }
}

// memcpy_s (allowOverlap false) and memmove_s (true); `limit` is the capacity limit of the unit, `trustAnySize`
// drops the limit from the ordinary test as the ...OptTc entry does.
template <typename T>
int ModelCopy(std::vector<T>& arena, const Call& call, size_t limit, bool allowOverlap, bool trustAnySize) {
    const size_t d = call.dest.off;
    const size_t s = call.src.off;
    if (!allowOverlap && call.count != 0 && (trustAnySize || call.destSize <= limit) && !call.dest.null &&
        !call.src.null && call.count <= call.destSize && d != s && !ModelOverlap(d, s, call.count)) {
        ModelMove(arena, d, s, call.count);
        return 0;
    }
    if (call.destSize == 0 || call.destSize > limit) {
        return ERANGE;
    }
    if (call.dest.null) {
        return EINVAL;
    }
    if (call.src.null) {
        ModelZero(arena, d, call.destSize);
        return EINVAL_CLEARED;
    }
    if (call.count > call.destSize) {
        ModelZero(arena, d, call.destSize);
        return ERANGE_CLEARED;
    }
    if (call.count == 0 || d == s) {
        return 0;
    }
    if (!allowOverlap && ModelOverlap(d, s, call.count)) {
        ModelZero(arena, d, call.destSize);
        return EOVERLAP_CLEARED;
    }
    ModelMove(arena, d, s, call.count);
    return 0;
}

inline int ModelFill(std::vector<unsigned char>& arena, const Call& call, bool trustAnySize) {
    auto value = static_cast<unsigned char>(call.c);
    if (!call.dest.null && (trustAnySize || call.destSize <= SEC_BYTE_MAX) && call.count <= call.destSize) {
        for (size_t i = 0; i < call.count; ++i) {
            arena[call.dest.off + i] = value;
        }
        return 0;
    }
    if (call.destSize == 0 || call.destSize > SEC_BYTE_MAX) {
        return ERANGE;
    }
    if (call.dest.null) {
        return EINVAL;
    }
    for (size_t i = 0; i < call.destSize; ++i) {
        arena[call.dest.off + i] = value;
    }
    return ERANGE_CLEARED;
}

inline int ModelWide(std::vector<wchar_t>& arena, const Call& call, bool allowOverlap) {
    if (call.destSize == 0 || call.destSize > SEC_WCHAR_MAX) {
        return ERANGE;
    }
    if (call.count > call.destSize) {
        if (call.dest.null) {
            return ERANGE;
        }
        ModelZero(arena, call.dest.off, call.destSize);
        return ERANGE_CLEARED;
    }
    return ModelCopy(arena, call, SEC_BYTE_MAX, allowOverlap, false);
}

}  // namespace mem_model
}  // namespace otp_test

#endif  // OTP_TESTS_SUPPORT_BOUNDS_MEM_MODEL_H
