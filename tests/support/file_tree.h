// Removing a folder tree a test or a harness made, for the tests and the fuzz harnesses alike (no GoogleTest).
#ifndef OTP_TESTS_SUPPORT_FILE_TREE_H
#define OTP_TESTS_SUPPORT_FILE_TREE_H

#include <filesystem>
#include <string>
#include <system_error>

namespace otp_test {

// Removes `path` and everything below it; symbolic links are removed, never followed. A path that is absent, or
// cannot be removed, is left as it is: the callers clean up and have nothing to report.
inline void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace otp_test

#endif  // OTP_TESTS_SUPPORT_FILE_TREE_H
