#include "fmt_float.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "fmt_tables.h"

namespace otp::fmt {
namespace {

// Result capacities: the longest plain text of a double or long double beyond its precision, with room for the
// sign, the point and an exponent; a precision at or past the limits gives no output.
constexpr int DOUBLE_SLACK = 351;
constexpr int LONG_DOUBLE_SLACK = 4974;
constexpr int DOUBLE_PRECISION_MAX = 214748360 - 349;
constexpr int LONG_DOUBLE_PRECISION_LIMIT = 214743389;
constexpr int DEFAULT_PRECISION = 6;

template <typename V>
int CallPlatform(char* storage, size_t capacity, const FloatRequest& r, V value) {
    // A "*" width the engine turned positive for "-" goes back negative, as the caller wrote it.
    int width = (r.flags & F_MINUS) != 0 ? -r.width : r.width;
    if (r.widthFromArg && r.precisionFromArg)
        return SecFormatFloat(storage, capacity, r.spec, width, r.precision, value);
    if (r.widthFromArg)
        return SecFormatFloat(storage, capacity, r.spec, width, value);
    if (r.precisionFromArg)
        return SecFormatFloat(storage, capacity, r.spec, r.precision, value);
    return SecFormatFloat(storage, capacity, r.spec, value);
}

}  // namespace

int SecFormatFloat(char* buffer, size_t capacity, const char* spec, ...) {
    va_list args;
    va_start(args, spec);
    int n = vsnprintf(buffer, capacity, spec, args);
    va_end(args);
    return n;
}

int FormatFloatText(const FloatRequest& request, const FloatValue& value, char* scratch, std::unique_ptr<char[]>& heap,
                    const char** text) {
    bool extended = (request.flags & F_LONG_DOUBLE) != 0;
    int precision = request.precision < 0 ? DEFAULT_PRECISION : request.precision;
    if (extended ? precision >= LONG_DOUBLE_PRECISION_LIMIT : precision > DOUBLE_PRECISION_MAX)
        return -1;

    // A field padded to its width needs width + 1 bytes; the comparison is made with the padded size so that a
    // width just at the precision's capacity still fits.
    size_t capacity = static_cast<size_t>(precision) + (extended ? LONG_DOUBLE_SLACK : DOUBLE_SLACK);
    size_t padded = static_cast<size_t>(request.width) + 2;
    if (padded > capacity)
        capacity = padded;

    char* storage = scratch;
    if (capacity > static_cast<size_t>(SCRATCH_SIZE)) {
        heap.reset(new (std::nothrow) char[capacity]);
        if (!heap)
            return -1;
        storage = heap.get();
    }
    int n = extended ? CallPlatform(storage, capacity, request, value.extended)
                     : CallPlatform(storage, capacity, request, value.plain);
    if (n < 0 || static_cast<size_t>(n) >= capacity)
        return -1;
    *text = storage;
    return n;
}

}  // namespace otp::fmt
