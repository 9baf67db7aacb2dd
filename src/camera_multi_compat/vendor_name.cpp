// Vendor-name rewriting: names are segments joined by underscores; the third character of the second (key)
// segment carries the vendor code as one lower-case hexadecimal digit.
#include <string>
#include <utility>
#include <vector>

#include "bounds_checked.h"
#include "camera_oem_interface.h"
#include "camera_oem_interface/otp_constants.h"
#include "common/log.h"

namespace otp {
namespace {

constexpr const char* kSegmentPattern = "_";
constexpr size_t kKeySegmentIndex = 1;
constexpr size_t kCodeCharIndex = 2;

// Empty pieces before a leading pattern and between adjacent patterns are segments; the empty piece after a
// trailing pattern is not.
std::vector<std::string> MatchPattern(const std::string& text, const std::string& pattern) {
    std::vector<std::string> segments;
    if (!text.empty() && !pattern.empty()) {
        size_t start = 0;
        for (size_t found = text.find(pattern); found != std::string::npos; found = text.find(pattern, start)) {
            segments.push_back(text.substr(start, found - start));
            start = found + pattern.size();
        }
        if (start < text.size())
            segments.push_back(text.substr(start));
    } else if (!text.empty()) {
        segments.push_back(text);
    }
    OTP_LOGI("%s, pattern matched count: %zu", "MatchPattern", segments.size());
    return segments;
}

// A key segment shorter than three characters has no code position and comes back unchanged.
int HandleKeySeg(const std::string& keySegment, int vendorCode, std::string& newKeySegment) {
    std::string result;
    for (size_t i = 0; i < keySegment.size(); ++i) {
        if (i != kCodeCharIndex) {
            result.push_back(keySegment[i]);
            continue;
        }
        char digit[2] = {};
        // A negative code formats to eight digits and does not fit the count of one.
        if (snprintf_s(digit, sizeof(digit), 1, "%x", static_cast<unsigned int>(vendorCode)) < 0) {
            OTP_LOGE("%s, snprintf_s failed", "HandleKeySeg");
            return -1;
        }
        OTP_LOGI("%s, code is %s", "HandleKeySeg", digit);
        result += digit;
    }
    newKeySegment.swap(result);
    return 0;
}

std::string JoinSegments(const std::vector<std::string>& segments, const char* separator) {
    std::string joined;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += segments[i];
    }
    return joined;
}

}  // namespace
}  // namespace otp

extern "C" int HandleVendorName(const char* name, std::string& out, int vendorCode) {
    if (name == nullptr)
        return -1;
    if (vendorCode >= otp::kVendorCodeLimit) {
        OTP_LOGE("%s, vendor code exceeds", __func__);
        return -1;
    }
    try {
        std::vector<std::string> segments = otp::MatchPattern(name, otp::kSegmentPattern);
        if (segments.size() <= otp::kKeySegmentIndex)
            return -1;
        std::string newKeySegment;
        if (otp::HandleKeySeg(segments[otp::kKeySegmentIndex], vendorCode, newKeySegment) != 0) {
            OTP_LOGE("%s, HandleKeySeg failed", __func__);
            return -1;
        }
        OTP_LOGI("%s, newKeySeg: %s", __func__, newKeySegment.c_str());
        segments[otp::kKeySegmentIndex].swap(newKeySegment);
        std::string joined = otp::JoinSegments(segments, otp::kSegmentPattern);
        OTP_LOGI("%s, outStream: %s", __func__, joined.c_str());
        out.swap(joined);
        return 0;
    } catch (...) {
        return -1;
    }
}
