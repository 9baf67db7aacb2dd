// Truncation policies: for every wrapper and every destSize (and count) from 0 to the text's length + 2, the
// result and the whole destination are what the wrapper's policy says, and nothing is stored past destSize:
// the destination ends right at an inaccessible page, so a stray store faults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "support/va_call.h"

namespace {

// Compares formatting wrappers with a prediction instead of with fixed strings. The platform's own
// snprintf or swprintf produces the full text, a Check template then sweeps the sizes, and
// Expected works out from that text what the destination must hold. For each size the template
// maps a fresh GuardedBuffer, fills it with the sentinel through Reset, makes the call through a
// lambda that hides the format arguments, and compares both the result and Contents. The lambdas
// must therefore pass the same arguments the reference text was made from. The last test uses one
// fixed size and fields far longer than it.
constexpr unsigned char SENTINEL = 0xA5;

// units of CharT that end exactly where a PROT_NONE page begins.
template <typename CharT>
class GuardedBuffer {
public:
    // Leaves data_ null when mapping or protecting fails, so callers must check Data() before use.
    // The data pointer stays aligned for CharT, because it lies a whole number of units below a
    // page boundary.
    explicit GuardedBuffer(size_t units) : units_(units) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the bytes up to whole pages and adds one, so even zero units get a mapped page
        // before the guard. With 4096-byte pages, 16 bytes give 2 data pages: the guard starts at
        // 8192 and the data at 8176. Zero units give 1 data page and a non-null pointer equal to
        // the guard's address.
        size_t dataPages = (units * sizeof(CharT) + page - 1) / page + 1;
        mapSize_ = (dataPages + 1) * page;
        void* map = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        // Stored before mprotect is tried, so the destructor also unmaps the region when
        // protecting the guard fails.
        map_ = static_cast<unsigned char*>(map);
        unsigned char* guard = map_ + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            return;
        data_ = reinterpret_cast<CharT*>(guard - units * sizeof(CharT));
    }
    ~GuardedBuffer() {
        if (map_ != nullptr)
            munmap(map_, mapSize_);
    }
    // A copy would share the mapping, and the second destructor would unmap it again.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    CharT* Data() { return data_; }
    void Reset() {
        if (data_ != nullptr)
            std::memset(data_, SENTINEL, units_ * sizeof(CharT));
    }
    // Takes all units_ units rather than stopping at a terminator, so leftovers and sentinels
    // after it take part in the comparison. Data() must be non-null.
    std::basic_string<CharT> Contents() const { return std::basic_string<CharT>(data_, units_); }

private:
    size_t units_;
    size_t mapSize_ = 0;
    unsigned char* map_ = nullptr;
    CharT* data_ = nullptr;
};

template <typename CharT>
CharT Sentinel() {
    // Repeats the sentinel byte through the whole character, as Reset does in memory; a four-byte
    // wchar_t becomes 0xA5A5A5A5.
    CharT c;
    std::memset(&c, SENTINEL, sizeof(c));
    return c;
}

// What a destination of destSize units holds when the engine ran with `units` units and the wrapper then
// applied its policy: `kept` leading characters of the text, a terminator after them, the sentinel beyond
// the engine's units; a cleared result also has its first unit set to the terminator.
template <typename CharT>
std::basic_string<CharT> Expected(const std::basic_string<CharT>& text, size_t destSize, size_t units, size_t kept,
                                  bool cleared) {
    // Needs units no larger than destSize and kept below destSize, so a zero destSize must be
    // handled by the caller. For "abc-00042|ff%" with destSize 5, units 5, kept 4 and cleared set,
    // the result is NUL, 'b', 'c', '-', NUL: clearing replaces only the first unit and the rest of
    // the cut text stays.
    std::basic_string<CharT> buffer(destSize, Sentinel<CharT>());
    size_t written = text.size() < units ? text.size() : units;
    for (size_t i = 0; i < written; ++i)
        buffer[i] = text[i];
    // Comes after the copy because a cut text has filled this unit too: with units 5 and kept 4,
    // the fifth character is written first and then replaced by the terminator.
    buffer[kept] = CharT{0};
    if (cleared)
        buffer[0] = CharT{0};
    return buffer;
}

// With "abc", 42 and 255u this gives "abc-00042|ff%", 13 characters, so the sweeps over it run
// from 0 to 15.
const char* const FORMAT = "%s-%05d|%x%%";
// %ls is needed here because the argument is a wide string; the text has the same 13 characters as
// the narrow one.
const wchar_t* const WIDE_FORMAT = L"%ls-%05d|%x%%";

std::string FullText() {
    char text[64];
    int n = std::snprintf(text, sizeof(text), FORMAT, "abc", 42, 255u);
    // The returned length is used as the string's size, so the text must fit in the array; a
    // longer format needs a larger array.
    return std::string(text, static_cast<size_t>(n));
}

std::wstring FullWideText() {
    wchar_t text[64];
    // The size is in wide characters, not bytes, so sizeof(text) would be wrong here.
    int n = std::swprintf(text, 64, WIDE_FORMAT, L"abc", 42, 255u);
    return std::wstring(text, static_cast<size_t>(n));
}

// Lets the functions that take a va_list be called with plain arguments, so they go through the
// same checks as their variadic partners.
constexpr auto CallVsprintf = otp_test::VaCall<vsprintf_s>;
constexpr auto CallVsnprintf = otp_test::VaCall<vsnprintf_s>;
constexpr auto CallVtruncated = otp_test::VaCall<vsnprintf_truncated_s>;
constexpr auto CallVswprintf = otp_test::VaCall<vswprintf_s>;

// sprintf_s, vsprintf_s and the wide pair: the whole text or an empty string.
template <typename CharT, typename Call>
void CheckWholeOrNothing(const std::basic_string<CharT>& text, Call call, const char* name) {
    // For 13 characters, size 13 still fails because the terminator has no room, 14 is the first
    // that fits, and 15 leaves one sentinel that must survive.
    for (size_t destSize = 0; destSize <= text.size() + 2; ++destSize) {
        GuardedBuffer<CharT> buffer(destSize);
        ASSERT_NE(buffer.Data(), nullptr);
        buffer.Reset();
        int result = call(buffer.Data(), destSize);
        // The call has already been made with a pointer to the guard page itself, so a store would
        // have faulted. There are no contents to compare, and Expected could not place a
        // terminator.
        if (destSize == 0) {
            EXPECT_EQ(result, -1) << name;
            continue;
        }
        bool fits = text.size() < destSize;
        EXPECT_EQ(result, fits ? static_cast<int>(text.size()) : -1) << name << " destSize " << destSize;
        // On failure the engine is expected to have filled the whole destination before the first
        // unit was cleared, so the cut text after it is compared as well.
        auto expected = fits ? Expected(text, destSize, destSize, text.size(), false)
                             : Expected(text, destSize, destSize, destSize - 1, true);
        EXPECT_EQ(buffer.Contents(), expected) << name << " destSize " << destSize;
    }
}

TEST(FormatOutputTruncation, SprintfKeepsTheWholeTextOrNothing) {
    std::string text = FullText();
    CheckWholeOrNothing(
        text, [](char* d, size_t s) { return sprintf_s(d, s, FORMAT, "abc", 42, 255u); }, "sprintf_s");
    CheckWholeOrNothing(
        text, [](char* d, size_t s) { return CallVsprintf(d, s, FORMAT, "abc", 42, 255u); }, "vsprintf_s");
}

TEST(FormatOutputTruncation, SwprintfKeepsTheWholeTextOrNothing) {
    std::wstring text = FullWideText();
    CheckWholeOrNothing(
        text, [](wchar_t* d, size_t s) { return swprintf_s(d, s, WIDE_FORMAT, L"abc", 42, 255u); }, "swprintf_s");
    CheckWholeOrNothing(
        text, [](wchar_t* d, size_t s) { return CallVswprintf(d, s, WIDE_FORMAT, L"abc", 42, 255u); }, "vswprintf_s");
}

// Checks the wrappers that take both a size and a count. Which of the two is the smaller limit
// decides whether a long text is cut and kept or cleared, although the result is -1 in both cases.
template <typename Call>
void CheckSnprintf(const std::string& text, Call call, const char* name) {
    for (size_t destSize = 0; destSize <= text.size() + 2; ++destSize) {
        for (size_t count = 0; count <= text.size() + 2; ++count) {
            GuardedBuffer<char> buffer(destSize);
            ASSERT_NE(buffer.Data(), nullptr);
            buffer.Reset();
            int result = call(buffer.Data(), destSize, count);
            std::string where =
                std::string(name) + " destSize " + std::to_string(destSize) + " count " + std::to_string(count);
            if (destSize == 0) {
                EXPECT_EQ(result, -1) << where;
                continue;
            }
            std::string expected;
            int expectedResult = -1;
            // The engine gets count + 1 units here, which is at most destSize, so units past the
            // terminator's place must keep the sentinel. With destSize 8 and count 3 the result is
            // -1 and the buffer holds "abc", a terminator and four sentinels.
            if (destSize > count) {
                // At most count characters; a longer text is cut to them.
                if (text.size() <= count) {
                    expectedResult = static_cast<int>(text.size());
                    expected = Expected(text, destSize, count + 1, text.size(), false);
                } else {
                    expected = Expected(text, destSize, count + 1, count, false);
                }
            } else if (text.size() < destSize) {
                // The count is no smaller than the destination but the text fits anyway: destSize
                // 14 with count 15 returns 13.
                expectedResult = static_cast<int>(text.size());
                expected = Expected(text, destSize, destSize, text.size(), false);
            } else {
                // The destination, not the count, is too small, so the text is cleared instead of
                // kept: destSize 5 with count 5 returns -1 and an empty string.
                expected = Expected(text, destSize, destSize, destSize - 1, true);
            }
            EXPECT_EQ(result, expectedResult) << where;
            EXPECT_EQ(buffer.Contents(), expected) << where;
        }
    }
}

TEST(FormatOutputTruncation, SnprintfCutsToCountOrFails) {
    std::string text = FullText();
    CheckSnprintf(
        text, [](char* d, size_t s, size_t c) { return snprintf_s(d, s, c, FORMAT, "abc", 42, 255u); }, "snprintf_s");
    CheckSnprintf(
        text, [](char* d, size_t s, size_t c) { return CallVsnprintf(d, s, c, FORMAT, "abc", 42, 255u); },
        "vsnprintf_s");
}

// Checks the wrappers that treat a cut as success: the result is the number of characters stored,
// not the full length. With destSize 5 that is 4 and "abc-"; with destSize 1 it is 0 and a lone
// terminator.
template <typename Call>
void CheckTruncated(const std::string& text, Call call, const char* name) {
    for (size_t destSize = 0; destSize <= text.size() + 2; ++destSize) {
        GuardedBuffer<char> buffer(destSize);
        ASSERT_NE(buffer.Data(), nullptr);
        buffer.Reset();
        int result = call(buffer.Data(), destSize);
        if (destSize == 0) {
            EXPECT_EQ(result, -1) << name;
            continue;
        }
        bool fits = text.size() < destSize;
        EXPECT_EQ(result, fits ? static_cast<int>(text.size()) : static_cast<int>(destSize - 1))
            << name << " destSize " << destSize;
        size_t kept = fits ? text.size() : destSize - 1;
        EXPECT_EQ(buffer.Contents(), Expected(text, destSize, destSize, kept, false))
            << name << " destSize " << destSize;
    }
}

TEST(FormatOutputTruncation, TruncatedVariantsKeepWhatFits) {
    std::string text = FullText();
    CheckTruncated(
        text, [](char* d, size_t s) { return snprintf_truncated_s(d, s, FORMAT, "abc", 42, 255u); },
        "snprintf_truncated_s");
    CheckTruncated(
        text, [](char* d, size_t s) { return CallVtruncated(d, s, FORMAT, "abc", 42, 255u); }, "vsnprintf_truncated_s");
}

// Floating-point fields under every policy, for every destSize around their end: each layout of the field
// (no fill, fill before, "-" fill after, "0" zeros after the sign; with and without a sign), at the start of
// the output, after text and before more text; digits of the exact path, of the C++ library (precision 25) and
// of the platform (a long double), infinities and NaNs. A field that exactly fits and one a unit too long are
// among the sizes of each.
TEST(FormatOutputTruncation, FloatingPointTextFollowsThePolicies) {
    const char* const formats[] = {"%s=%.3f",  "%s=%-9.2f|", "%s%+012.4e", "%.2f",    "%s%g|",    "%s% .6f",
                                   "%10.3e%s", "%s%-+12g|",  "%s%08.2f",   "%s%.25f", "%s%#.0e|", "%s%5.1G"};
    const double values[] = {3.14159, -2.5, 12345.678, -0.0, 0.000123456, 1e300, INFINITY, -NAN};
    for (const char* format : formats) {
        for (double value : values) {
            // Must hold the whole text, since the untruncated length n is used to build the
            // string. The longest is 1e300 under "%s%.25f": 3 + 301 + 1 + 25 = 330 characters.
            char reference[512];
            int n = std::snprintf(reference, sizeof(reference), format, "abc", value);
            ASSERT_GT(n, 0) << format;
            std::string text(reference, static_cast<size_t>(n));
            std::string name = std::string(format) + " of " + reference;
            CheckWholeOrNothing(
                text, [format, value](char* d, size_t s) { return sprintf_s(d, s, format, "abc", value); },
                name.c_str());
            // Sweeps size and count together, so the work grows with the square of the text's
            // length: 330 characters mean 333 * 333 mapped buffers. Longer values or precisions
            // make this test much slower.
            CheckSnprintf(
                text,
                [format, value](char* d, size_t s, size_t c) { return snprintf_s(d, s, c, format, "abc", value); },
                name.c_str());
            CheckTruncated(
                text, [format, value](char* d, size_t s) { return snprintf_truncated_s(d, s, format, "abc", value); },
                name.c_str());
            std::string narrow(format);
            // Widens character by character, which is enough because the formats are plain ASCII.
            std::wstring wideFormat(narrow.begin(), narrow.end());
            // The wide calls pass L"abc", so "%s=%.3f" has to become "%ls=%.3f". The search
            // resumes three units on, just past the inserted "%ls".
            for (size_t at = wideFormat.find(L"%s"); at != std::wstring::npos; at = wideFormat.find(L"%s", at + 3))
                wideFormat.replace(at, 2, L"%ls");
            wchar_t wideReference[512];
            int wideLength = std::swprintf(wideReference, 512, wideFormat.c_str(), L"abc", value);
            // Unlike snprintf, swprintf returns a negative value when the text does not fit, so
            // this also catches an array that is too small.
            ASSERT_GT(wideLength, 0) << format;
            CheckWholeOrNothing(
                std::wstring(wideReference, static_cast<size_t>(wideLength)),
                [&wideFormat, value](wchar_t* d, size_t s) {
                    return swprintf_s(d, s, wideFormat.c_str(), L"abc", value);
                },
                name.c_str());
        }
    }
    // The L conversions need a long double argument, so they cannot share the loop above, which
    // passes a double.
    const char* const longDoubleFormats[] = {"%s=%Lf|", "%s%-12.3Le", "%s%+010.2Lg"};
    for (const char* format : longDoubleFormats) {
        char reference[128];
        int n = std::snprintf(reference, sizeof(reference), format, "abc", 2.5L);
        ASSERT_GT(n, 0) << format;
        std::string text(reference, static_cast<size_t>(n));
        CheckSnprintf(
            text, [format](char* d, size_t s, size_t c) { return snprintf_s(d, s, c, format, "abc", 2.5L); }, format);
        CheckTruncated(
            text, [format](char* d, size_t s) { return snprintf_truncated_s(d, s, format, "abc", 2.5L); }, format);
    }
}

TEST(FormatOutputTruncation, LongFieldsStopAtTheGuard) {
    // Padding, long texts and huge widths are emitted in runs; each run must stop at the end of the output.
    const size_t destSize = 100;
    GuardedBuffer<char> buffer(destSize);
    ASSERT_NE(buffer.Data(), nullptr);
    std::string longText(300, 'q');
    EXPECT_EQ(snprintf_truncated_s(buffer.Data(), destSize, "%s", longText.c_str()), 99);
    // The buffer is not reset between these calls, but each expected text differs from the one
    // before it, so leftovers of an earlier call cannot pass for a new result.
    EXPECT_EQ(std::string(buffer.Data()), std::string(99, 'q'));
    // The padding alone overruns the output, so the digit at its far end is never stored and only
    // spaces remain.
    EXPECT_EQ(snprintf_truncated_s(buffer.Data(), destSize, "%214748369d", 1), 99);
    EXPECT_EQ(std::string(buffer.Data()), std::string(99, ' '));
    // The '-' flag puts the digit first and the fill after it, so the digit survives and 98 spaces
    // follow.
    EXPECT_EQ(snprintf_truncated_s(buffer.Data(), destSize, "%-*d", 214748360, 1), 99);
    EXPECT_EQ(std::string(buffer.Data()), "1" + std::string(98, ' '));
    // The field is 499 zeros and then the digit, so the 99 characters kept are all zeros.
    EXPECT_EQ(snprintf_truncated_s(buffer.Data(), destSize, "%0500x", 1u), 99);
    EXPECT_EQ(std::string(buffer.Data()), std::string(99, '0'));
    EXPECT_EQ(snprintf_truncated_s(buffer.Data(), destSize, "%.600f", 1.0), 99);
    EXPECT_EQ(std::string(buffer.Data()), "1." + std::string(97, '0'));
    GuardedBuffer<wchar_t> wide(destSize);
    ASSERT_NE(wide.Data(), nullptr);
    // A plain %s in a wide format takes a narrow string, hence the char text. This wrapper keeps
    // all or nothing, so 300 characters give -1 and an empty string instead of 99.
    EXPECT_EQ(swprintf_s(wide.Data(), destSize, L"%s", longText.c_str()), -1);
    EXPECT_EQ(wide.Data()[0], L'\0');
    // The two widths straddle the limit: 100 digits plus a terminator need 101 units and fail,
    // while 99 plus a terminator fill the 100 units exactly.
    EXPECT_EQ(swprintf_s(wide.Data(), destSize, L"%0100d", 5), -1);
    EXPECT_EQ(swprintf_s(wide.Data(), destSize, L"%099d", 5), 99);
}

}  // namespace
