// SecInputSW: the wide scanning engine.
#include "format_input.h"
#include "format_input_engine.h"
#include "scan_float.h"
#include "scan_integer.h"
#include "scan_string.h"

namespace otp {
template class ScanEngine<wchar_t>;
}  // namespace otp

extern "C" __attribute__((visibility("default"))) int SecInputSW(ScanSource* source, const wchar_t* format,
                                                                 va_list args) {
    if (source == nullptr || format == nullptr)
        return otp::SCAN_ERROR;
    otp::ScanEngine<wchar_t> engine(source, format, args);
    return engine.Run();
}
