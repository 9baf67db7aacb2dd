// What the floating-point differential tests share: the round count that OTP_TEST_ROUNDS_SCALE (above 0, at
// most 1) shrinks for slow runs, a failure tally that reports only the first few, and a locale whose decimal
// point is ",", compiled into a temporary folder for this process (the test skips where it cannot be built).
#ifndef TESTS_FLOAT_DIFF_SUPPORT_H
#define TESTS_FLOAT_DIFF_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

inline size_t ScaledRounds(size_t rounds) {
    const char* text = std::getenv("OTP_TEST_ROUNDS_SCALE");
    if (text == nullptr || *text == '\0')
        return rounds;
    double scale = std::strtod(text, nullptr);
    if (!(scale > 0) || scale > 1)
        return rounds;
    auto scaled = static_cast<size_t>(static_cast<double>(rounds) * scale);
    return scaled == 0 ? 1 : scaled;
}

class Failures {
public:
    void Note(const std::string& message) {
        if (message.empty())
            return;
        if (++count_ <= 10)
            ADD_FAILURE() << message;
    }
    size_t Count() const { return count_; }

private:
    size_t count_ = 0;
};

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/otp_locale_XXXXXX";
        if (mkdtemp(folder) == nullptr)
            GTEST_SKIP() << "no temporary folder";
        folder_ = folder;
        std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
        setenv("LOCPATH", folder_.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "the built locale does not load";
        // Some C libraries take any locale name and keep the C numbers (musl has no numeric locales at all).
        if (std::string(std::localeconv()->decimal_point) != ",")
            GTEST_SKIP() << "this C library has no locale whose decimal point is \",\" (de_DE.UTF-8 loads with \""
                         << std::localeconv()->decimal_point << "\")";
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

private:
    std::string folder_;
};

#endif  // TESTS_FLOAT_DIFF_SUPPORT_H
