// The exported scanning functions: each checks its arguments, builds the ScanSource for its input and runs the
// narrow or the wide engine. At this interface both SCAN_EOF and SCAN_ERROR read as -1.
#include <cstring>
#include <cwchar>

#include "bounds_checked.h"
#include "format_input.h"
#include "scan_field.h"
#include "scan_flags.h"
#include "scan_set.h"

#if defined(__SANITIZE_THREAD__)
#define BC_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BC_THREAD_SANITIZER 1
#endif
#endif
#ifdef BC_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace {

int ScanResult(int engineResult) {
    return engineResult < 0 ? -1 : engineResult;
}

otp::ScanSource MakeSource(int mode, const void* text, size_t bytes, FILE* file) {
    otp::ScanSource source{};
    source.mode = mode;
    source.cur = static_cast<const unsigned char*>(text);
    source.left = bytes;
    source.file = file;
    return source;
}

// Clears the buffer of the first conversion of a scan that cannot start, so that a caller ignoring the -1 does
// not see old text there. Only "%c", "%s" and a closed scan set qualify, and only "%s" when the input was
// oversized rather than empty.
template <typename Unit>
void ClearFirstDestination(const Unit* buffer, const Unit* format, va_list args) {
    if (format == nullptr)
        return;
    const Unit* p = format;
    while (*p != 0 && *p != '%')
        ++p;
    if (*p == 0)
        return;
    ++p;
    otp::ScanField field;
    otp::ResetScanField(&field);
    if (!otp::SecDecodeScanFlag(&p, &field) || field.suppressed != 0)
        return;
    const int written = field.letter;
    otp::DefaultDestWidth(&field, written);
    if (otp::ConversionKindOf(written) != otp::ConversionKind::kString)
        return;
    const int letter = otp::FoldLetter(written);
    if (letter == '{' && (!otp::OpensScanSet(written) || otp::FindScanSetEnd(p + 1) == nullptr))
        return;
    if (buffer != nullptr && buffer[0] != 0 && letter != 's')
        return;
    va_list ap;
    va_copy(ap, args);
    void* dest = va_arg(ap, void*);
    const unsigned size = va_arg(ap, unsigned);
    va_end(ap);
    if (dest != nullptr && size != 0)
        otp::ClearDestUnit(dest, 0, field.destWidth);
}

// sscanf_s and vsscanf_s share this body so that the common variadic call makes one call less.
inline int ScanNarrowString(const char* buffer, const char* format, va_list args) {
    if (buffer == nullptr || format == nullptr)
        return -1;
    const size_t length = strlen(buffer);
    if (length == 0 || length > SEC_BYTE_MAX) {
        SecClearDestBuf(buffer, format, args);
        return -1;
    }
    otp::ScanSource source = MakeSource(otp::SRC_STRING, buffer, length, nullptr);
    return ScanResult(otp::RunNarrowScan(&source, format, args));
}

}  // namespace

extern "C" void SecClearDestBuf(const char* buffer, const char* format, va_list args) {
    ClearFirstDestination(buffer, format, args);
}

extern "C" void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list args) {
    ClearFirstDestination(buffer, format, args);
}

extern "C" int vsscanf_s(const char* buffer, const char* format, va_list args) {
    return ScanNarrowString(buffer, format, args);
}

extern "C" int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list args) {
    if (buffer == nullptr || format == nullptr)
        return -1;
    const size_t length = wcslen(buffer);
    if (length == 0 || length > SEC_WCHAR_MAX) {
        SecClearDestBufW(buffer, format, args);
        return -1;
    }
    otp::ScanSource source = MakeSource(otp::SRC_STRING, buffer, length * sizeof(wchar_t), nullptr);
    return ScanResult(otp::RunWideScan(&source, format, args));
}

namespace {

// Holds the stream's own lock for a whole scan, as the C library's scanf does: the engine reads with
// getc_unlocked, and no other thread may take units in between. The lock is recursive, so the engine's own stdio
// calls inside it (ungetc, ftell, fgetwc) take it again without blocking.
//
// ThreadSanitizer cannot see the C library's stream lock, so under it the hold is also announced as an acquire and a
// release of the stream; otherwise two threads reading the buffer in turn would look like a race.
class StreamLock {
public:
    explicit StreamLock(FILE* stream) : stream_(stream) {
        flockfile(stream_);
#ifdef BC_THREAD_SANITIZER
        __tsan_acquire(stream_);
#endif
    }
    ~StreamLock() {
#ifdef BC_THREAD_SANITIZER
        __tsan_release(stream_);
#endif
        funlockfile(stream_);
    }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    FILE* stream_;
};

}  // namespace

extern "C" int vscanf_s(const char* format, va_list args) {
    if (format == nullptr || stdin == nullptr)
        return -1;
    StreamLock lock(stdin);
    otp::ScanSource source = MakeSource(otp::SRC_STREAM, nullptr, 0, stdin);
    return ScanResult(otp::RunNarrowScan(&source, format, args));
}

extern "C" int vwscanf_s(const wchar_t* format, va_list args) {
    if (format == nullptr || stdin == nullptr)
        return -1;
    StreamLock lock(stdin);
    otp::ScanSource source = MakeSource(otp::SRC_STREAM, nullptr, 0, stdin);
    return ScanResult(otp::RunWideScan(&source, format, args));
}

extern "C" int vfscanf_s(FILE* stream, const char* format, va_list args) {
    if (stream == nullptr || format == nullptr)
        return -1;
    if (stream == stdin)
        return vscanf_s(format, args);
    StreamLock lock(stream);
    otp::ScanSource source = MakeSource(otp::SRC_FILE, nullptr, 0, stream);
    return ScanResult(otp::RunNarrowScan(&source, format, args));
}

extern "C" int vfwscanf_s(FILE* stream, const wchar_t* format, va_list args) {
    if (stream == nullptr || format == nullptr)
        return -1;
    if (stream == stdin)
        return vwscanf_s(format, args);
    StreamLock lock(stream);
    otp::ScanSource source = MakeSource(otp::SRC_FILE, nullptr, 0, stream);
    return ScanResult(otp::RunWideScan(&source, format, args));
}

extern "C" int sscanf_s(const char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ScanNarrowString(buffer, format, args);
    va_end(args);
    return result;
}

extern "C" int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vswscanf_s(buffer, format, args);
    va_end(args);
    return result;
}

extern "C" int fscanf_s(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vfscanf_s(stream, format, args);
    va_end(args);
    return result;
}

extern "C" int fwscanf_s(FILE* stream, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vfwscanf_s(stream, format, args);
    va_end(args);
    return result;
}

extern "C" int scanf_s(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vscanf_s(format, args);
    va_end(args);
    return result;
}

extern "C" int wscanf_s(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vwscanf_s(format, args);
    va_end(args);
    return result;
}
