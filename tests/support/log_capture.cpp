/*
 * Records the library's log messages for as long as the object lives. The constructor registers
 * Sink with this object as context, and the destructor unregisters it. Sink appends under the
 * mutex that every reader also takes, so messages may arrive from other threads while a test
 * looks. Readers return copies or plain values, never references into the list.
 */
#include "support/log_capture.h"

#include <cstring>

namespace otp_test {

LogCapture::LogCapture() {
    otp::SetLogCapture(&LogCapture::Sink, this);
}

LogCapture::~LogCapture() {
    otp::SetLogCapture(nullptr, nullptr);
}

void LogCapture::Sink(otp::LogLevel level, const char* tag, const char* text, void* context) {
    auto* self = static_cast<LogCapture*>(context);
    // Messages under other tags are dropped before the lock is taken.
    if (std::strcmp(tag, otp::kLogTag) != 0)
        return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->entries_.push_back({level, text});
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

bool LogCapture::Has(otp::LogLevel level, const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_) {
        // The whole text must match, including any trailing newline; Contains accepts a part and
        // ignores the level.
        if (e.level == level && e.text == text)
            return true;
    }
    return false;
}

bool LogCapture::Contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_) {
        if (e.text.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

size_t LogCapture::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

std::string LogCapture::Dump() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& e : entries_) {
        out += std::to_string(static_cast<int>(e.level)) + " " + e.text;
        // Adds a newline only where the message did not bring its own, so no blank lines appear
        // between entries.
        if (out.empty() || out.back() != '\n')
            out += '\n';
    }
    return out;
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& e : entries_)
        lines.push_back(std::to_string(static_cast<int>(e.level)) + " " + e.text);
    return lines;
}

}  // namespace otp_test
