// SecInputSW: the wide scanning engine.
#include "format_input.h"
#include "format_input_engine.h"
#include "scan_float.h"
#include "scan_integer.h"
#include "scan_reader.h"
#include "scan_string.h"

namespace otp {

// Tests the source's mode once to choose a string or stream reader at compile time, so each engine
// has its own code; flatten asks the compiler to inline the calls made here.
__attribute__((flatten)) int RunWideScan(ScanSource* source, const wchar_t* format, va_list args) {
    ScanFrame<wchar_t> frame;
    if ((source->mode & SRC_STRING) != 0) {
        ScanEngine<wchar_t, StringReader<wchar_t>> engine(source, format, &args, &frame);
        return engine.Run();
    }
    // Any mode without the SRC_STRING bit lands here.
    ScanEngine<wchar_t, StreamReader<wchar_t>> engine(source, format, &args, &frame);
    return engine.Run();
}

}  // namespace otp

extern "C" int SecInputSW(otp::ScanSource* source, const wchar_t* format, va_list args) {
    // Must precede RunWideScan, which reads source->mode unchecked.
    if (source == nullptr || format == nullptr)
        return otp::SCAN_ERROR;
    return otp::RunWideScan(source, format, args);
}
