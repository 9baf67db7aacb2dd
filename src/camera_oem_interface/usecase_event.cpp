// The OTP use-case event: what a report carries, and its hand-over to the event library, which is loaded for
// each report and may be absent.
#include <dlfcn.h>

#include <cstdint>

#include "beaconix/beaconix_event.h"
#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

namespace otp {
namespace {

constexpr size_t kFuseIdHashBufferSize = OTP_DIGEST_TEXT_LENGTH + 1;  // the hex text and its terminator

// Looked up in this order.
enum EventFunction { kCreate, kSetString, kSetInteger, kSend, kDestroy, kEventFunctionCount };
constexpr const char* EVENT_FUNCTION_NAMES[kEventFunctionCount] = {
    "beaconix_create_eventobj", "beaconix_set_param_string_v2", "beaconix_set_param_integer_v2", "beaconix_send_event",
    "beaconix_destroy_eventobj"};

struct EventLibrary {
    void* handle = nullptr;
    void* functions[kEventFunctionCount] = {};

    EventLibrary() = default;
    EventLibrary(const EventLibrary&) = delete;
    EventLibrary& operator=(const EventLibrary&) = delete;
    ~EventLibrary() {
        if (handle != nullptr)
            dlclose(handle);
    }

    template <typename Fn>
    Fn Get(EventFunction which) const {
        return reinterpret_cast<Fn>(functions[which]);
    }
};

// The use case in the upper half, the status code in the lower 16 bits, as a 32-bit value; built on unsigned
// arithmetic so that a large use case wraps instead of overflowing.
int32_t ComposeResult(int usecase, int status) {
    uint32_t composed = static_cast<uint32_t>(usecase) * kUsecaseResultFactor + static_cast<uint32_t>(status);
    return static_cast<int32_t>(composed);
}

// Hex text of the SHA-256 of the position's 60-byte fuse-ID buffer: the upper-cased text and the zero bytes that
// pad it, not the text alone.
int GetFuseIdHash(const char* positionName, char (&hashText)[kFuseIdHashBufferSize]) {
    char fuseId[kFuseIdTextBufferSize];
    unsigned char digest[kDigestSize];
    if (memset_s(fuseId, sizeof(fuseId), 0, sizeof(fuseId)) != 0 ||
        memset_s(digest, sizeof(digest), 0, sizeof(digest)) != 0 ||
        memset_s(hashText, sizeof(hashText), 0, sizeof(hashText)) != 0) {
        return -1;
    }
    const int fuseIdLength = OTP_FUSE_ID_TEXT_MAX;
    if (GetCameraFuseId(positionName, fuseId, fuseIdLength) != 0)
        return -1;
    if (GenerateHash(reinterpret_cast<const unsigned char*>(fuseId), fuseIdLength, digest) != 0)
        return -1;
    const unsigned int digestSize = static_cast<unsigned int>(kDigestSize);
    const unsigned int textLength = static_cast<unsigned int>(OTP_DIGEST_TEXT_LENGTH);
    if (ConvertBinToString(digest, digestSize, hashText, textLength) != 0)
        return -1;
    return 0;
}

void RecordByBeaconix(const char* moduleCode, int32_t result, const char* fuseIdHash) {
    EventLibrary library;
    library.handle = dlopen(kEventLibraryName, RTLD_LAZY);
    if (library.handle == nullptr) {
        OTP_LOGD("%s, invalid handle", "RecordByBeaconix");
        return;
    }
    bool complete = true;
    for (int i = 0; i < kEventFunctionCount; ++i) {
        library.functions[i] = dlsym(library.handle, EVENT_FUNCTION_NAMES[i]);
        if (library.functions[i] == nullptr)
            complete = false;
    }
    if (!complete) {
        OTP_LOGE("%s, function not found", "RecordByBeaconix");
        return;
    }
    BeaconixEvent* event = library.Get<BeaconixCreateEventObjFn>(kCreate)(kOtpUsecaseEventId);
    if (event == nullptr) {
        OTP_LOGE("%s, create event failed", "RecordByBeaconix");
        return;
    }
    library.Get<BeaconixSetParamStringFn>(kSetString)(event, "MODULECODE", moduleCode);
    library.Get<BeaconixSetParamIntegerFn>(kSetInteger)(event, "RESULT", static_cast<int64_t>(result));
    library.Get<BeaconixSetParamStringFn>(kSetString)(event, "FUSEID_HASH", fuseIdHash);
    library.Get<BeaconixSendEventFn>(kSend)(event);
    library.Get<BeaconixDestroyEventObjFn>(kDestroy)(event);
}

}  // namespace
}  // namespace otp

extern "C" void RecordOtpUsecase(int position, const char* moduleCode, int usecase) {
    OTP_LOGD("%s, start record for %d, %s", __func__, position, moduleCode != nullptr ? moduleCode : "(null)");
    const CameraInfoTbl* row = GetInfoTblByPosition(static_cast<unsigned int>(position));
    if (moduleCode == nullptr || row == nullptr)
        return;

    int32_t result = 0;
    if (usecase != 0) {
        int status = GetCameraOemOtpStatus(row->name);
        if (status == -1)
            return;
        result = otp::ComposeResult(usecase, status);
    }

    char fuseIdHash[otp::kFuseIdHashBufferSize];
    if (otp::GetFuseIdHash(row->name, fuseIdHash) != 0) {
        OTP_LOGE("%s, GetFuseIdHash failed", __func__);
        return;
    }
    OTP_LOGD("%s, otp usecase result is %d", __func__, result);
    otp::RecordByBeaconix(moduleCode, result, fuseIdHash);
}
