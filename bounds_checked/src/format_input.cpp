// SecInputS: the narrow scanning engine.
#include "format_input.h"

#include "format_input_engine.h"
#include "scan_float.h"
#include "scan_integer.h"
#include "scan_string.h"

namespace otp {
template class ScanEngine<char>;
}  // namespace otp

extern "C" __attribute__((visibility("default"))) int SecInputS(ScanSource* source, const char* format, va_list args) {
    if (source == nullptr || format == nullptr)
        return otp::SCAN_ERROR;
    otp::ScanEngine<char> engine(source, format, args);
    return engine.Run();
}
