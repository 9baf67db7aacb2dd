// SecInputS: the narrow scanning engine.
#include "format_input.h"

#include "format_input_engine.h"
#include "scan_float.h"
#include "scan_integer.h"
#include "scan_reader.h"
#include "scan_string.h"

namespace otp {

// Runs a narrow scan with the reader chosen once, by the source's SRC_STRING bit, after SecInputS
// has refused null pointers.
__attribute__((flatten)) int RunNarrowScan(ScanSource* source, const char* format, va_list args) {
    // Declared before either engine, which keeps pointers into its buffers until Run returns.
    ScanFrame<char> frame;
    if ((source->mode & SRC_STRING) != 0) {
        ScanEngine<char, StringReader<char>> engine(source, format, &args, &frame);
        return engine.Run();
    }
    ScanEngine<char, StreamReader<char>> engine(source, format, &args, &frame);
    return engine.Run();
}

}  // namespace otp

extern "C" int SecInputS(otp::ScanSource* source, const char* format, va_list args) {
    if (source == nullptr || format == nullptr)
        return otp::SCAN_ERROR;
    // RunNarrowScan reads source->mode unchecked, so both pointers must be non-null here.
    return otp::RunNarrowScan(source, format, args);
}
