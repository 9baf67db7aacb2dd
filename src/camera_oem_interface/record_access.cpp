// The five record operations: the only code that calls the provbank access library. Each checks its arguments
// and selects the position's row first, then holds the partition lock around the provbank calls only.
#include <cstdint>

#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "camera_oem_interface/partition_lock.h"
#include "common/log.h"
#include "provbank/rmt_provbank.h"

namespace otp {
namespace {

struct BodyChunk {
    int index;
    uint32_t type;
    int offset;
    int length;
};

struct ChunkPlan {
    BodyChunk chunks[kOtpBodyMaxChunks];
    int count;
};

// Splits a body of `length` bytes (already within 1 to OTP_BODY_MAX_LENGTH) over the row's body records: chunk 0 is
// the first min(length, OTP_BODY_CHUNK_SIZE) bytes, chunk 1 the rest.
ChunkPlan PlanChunks(const CameraInfoTbl& row, int length) {
    ChunkPlan plan{};
    int remaining = length;
    for (int index = 0; index < kOtpBodyMaxChunks && remaining > 0; ++index) {
        int chunk = remaining < OTP_BODY_CHUNK_SIZE ? remaining : OTP_BODY_CHUNK_SIZE;
        plan.chunks[index] = {index, row.bodyType[index], index * OTP_BODY_CHUNK_SIZE, chunk};
        plan.count++;
        remaining -= chunk;
    }
    return plan;
}

// The first chunk whose record type the partition does not have, or nullptr. Checked before anything is
// transferred, so a body that cannot be stored whole leaves the records as they were.
const BodyChunk* FirstInvalidChunk(const ChunkPlan& plan) {
    for (int i = 0; i < plan.count; ++i) {
        if (!IsValidBodyRecordType(plan.chunks[i].type))
            return &plan.chunks[i];
    }
    return nullptr;
}

// Logs a length outside 1 to 130048 under the caller's name; true when the length is valid.
bool CheckBodyLength(const char* func, int length) {
    if (IsValidBodyLength(length))
        return true;
    OTP_LOGE("%s: invalid otp body length: %d", func, length);
    return false;
}

void LogInvalidChunk(const char* func, const CameraInfoTbl& row, const BodyChunk& chunk, int length) {
    OTP_LOGE("%s: index: %d, invalid provbank type %u, position: %u, name: %s, otp length: %d", func, chunk.index,
             chunk.type, row.position, row.name, length);
}

// Plans the chunks of a body write and logs the first chunk without a record under the caller's name; false
// when the body cannot be written whole.
bool PlanBodyWrite(const char* func, const CameraInfoTbl& row, int length, ChunkPlan* plan) {
    *plan = PlanChunks(row, length);
    if (const BodyChunk* bad = FirstInvalidChunk(*plan)) {
        LogInvalidChunk(func, row, *bad, length);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace otp

using otp::LockMode;
using otp::PartitionLockGuard;

int WriteOemOtpHeaderFunc(unsigned int position, const char* positionName, const char* header) {
    if (positionName == nullptr || header == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTbl(position, positionName);
    if (row == nullptr) {
        OTP_LOGE("%s: no satisfied item found", __func__);
        return -1;
    }
    PartitionLockGuard lock(LockMode::kExclusive);
    if (!lock.Held() || rmt_provbank_write_for_reused(otp::kReusedAreaId, static_cast<int>(row->headerType),
                                                      OTP_HEADER_RECORD_SIZE, header) != 0) {
        OTP_LOGE("%s: write header to provbank failed, position: %u, name: %s", __func__, row->position, row->name);
        return -1;
    }
    lock.Release();
    OTP_LOGI("%s: write header to provbank success, position: %u, name: %s", __func__, row->position, row->name);
    return 0;
}

int ReadOemOtpHeaderFunc(unsigned int position, const char* positionName, unsigned char* header) {
    if (positionName == nullptr || header == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTbl(position, positionName);
    if (row == nullptr) {
        OTP_LOGE("%s: no satisfied item found", __func__);
        return -1;
    }
    PartitionLockGuard lock(LockMode::kShared);
    if (!lock.Held() || rmt_provbank_read_for_reused(otp::kReusedAreaId, static_cast<int>(row->headerType),
                                                     OTP_HEADER_RECORD_SIZE, header) != 0) {
        OTP_LOGE("%s: read header from provbank failed, position: %u, name: %s", __func__, row->position, row->name);
        return -1;
    }
    lock.Release();
    OTP_LOGI("%s: read header from provbank success, position: %u, name: %s", __func__, row->position, row->name);
    return 0;
}

int WriteOemOtpInfoFunc(unsigned int position, const char* positionName, const char* data, int length) {
    if (positionName == nullptr || data == nullptr)
        return -1;
    if (!otp::CheckBodyLength(__func__, length))
        return -1;
    const CameraInfoTbl* row = GetInfoTbl(position, positionName);
    if (row == nullptr) {
        OTP_LOGE("%s: no satisfied item found", __func__);
        return -1;
    }
    otp::ChunkPlan plan;
    if (!otp::PlanBodyWrite(__func__, *row, length, &plan))
        return -1;
    // One exclusive hold across both chunks: no reader of this process sees half a body.
    PartitionLockGuard lock(LockMode::kExclusive);
    for (int i = 0; i < plan.count; ++i) {
        const otp::BodyChunk& c = plan.chunks[i];
        if (!lock.Held() || rmt_provbank_write(static_cast<int>(c.type), c.length, data + c.offset) != 0) {
            OTP_LOGE("%s: write body to provbank failed, position: %u, name: %s", __func__, row->position, row->name);
            return -1;
        }
        // A success at ERROR level: the log contract fixes that level for the per-chunk message.
        OTP_LOGE("%s: index: %d, success write %d byte to provbank type %u, position: %u, name: %s", __func__, c.index,
                 c.length, c.type, row->position, row->name);
    }
    lock.Release();
    OTP_LOGI("%s: write body to provbank success, position: %u, name: %s", __func__, row->position, row->name);
    return 0;
}

int ReadOemOtpInfoFunc(unsigned int position, const char* positionName, unsigned char* buffer, int length) {
    if (positionName == nullptr || buffer == nullptr)
        return -1;
    if (!otp::CheckBodyLength(__func__, length))
        return -1;
    const CameraInfoTbl* row = GetInfoTbl(position, positionName);
    if (row == nullptr)
        return -1;
    // A read takes the chunks in turn: chunk 0 is read before the type of chunk 1 is looked at.
    const otp::ChunkPlan plan = otp::PlanChunks(*row, length);
    PartitionLockGuard lock(LockMode::kShared);
    for (int i = 0; i < plan.count; ++i) {
        const otp::BodyChunk& c = plan.chunks[i];
        if (!otp::IsValidBodyRecordType(c.type)) {
            otp::LogInvalidChunk(__func__, *row, c, length);
            return -1;
        }
        if (!lock.Held() || rmt_provbank_read(static_cast<int>(c.type), c.length, buffer + c.offset) != 0) {
            OTP_LOGE("%s: read body from provbank failed, position: %u, name: %s", __func__, row->position, row->name);
            return -1;
        }
        // A success at ERROR level: the log contract fixes that level for the per-chunk message.
        OTP_LOGE("%s: index: %d, success read %d byte from provbank type %u, position: %u, name: %s", __func__, c.index,
                 c.length, c.type, row->position, row->name);
    }
    lock.Release();
    OTP_LOGI("%s: read body success, length: %d, position: %u, name: %s", __func__, length, row->position, row->name);
    return 0;
}

int EraseOemOtpInfoFunc(const char* positionName) {
    if (positionName == nullptr)
        return -1;
    const CameraInfoTbl* row = GetInfoTbl(0, positionName);
    if (row == nullptr)
        return -1;
    PartitionLockGuard lock(LockMode::kExclusive);
    for (int index = 0; index < otp::kOtpBodyMaxChunks; ++index) {
        uint32_t type = row->bodyType[index];
        if (!otp::IsValidBodyRecordType(type)) {
            OTP_LOGE("%s: index: %d, skip not valid provbank type %u, position: %u, name: %s", __func__, index, type,
                     row->position, row->name);
            continue;
        }
        if (!lock.Held() || rmt_provbank_erase(static_cast<int>(type)) != 0) {
            OTP_LOGE("%s: rmt_provbank_erase for %s failed", __func__, positionName);
            return -1;
        }
    }
    lock.Release();
    OTP_LOGI("%s: rmt_provbank_erase for %s success", __func__, positionName);
    return 0;
}
