// The camera library exports exactly the symbols listed in src/exports/*.syms: nothing missing (a wrong
// parameter type shows as a missing typed symbol) and nothing extra (no helper, no template instantiation).
#include <cxxabi.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::set<std::string> ExpectedSymbols() {
    std::set<std::string> names;
    std::string dirPath = std::string(OTP_SOURCE_DIR) + "/src/exports";
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string file = e->d_name;
        if (file.size() < 5 || file.substr(file.size() - 5) != ".syms")
            continue;
        std::ifstream in(dirPath + "/" + file);
        for (std::string line; std::getline(in, line);) {
            line = Trim(line);
            if (!line.empty() && line[0] != '#')
                names.insert(line);
        }
    }
    closedir(dir);
    return names;
}

std::string Demangle(const std::string& symbol) {
    int status = 0;
    char* text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr)
        return symbol;
    std::string result = text;
    std::free(text);
    return result;
}

// Defined dynamic symbols of the library, demangled.
std::set<std::string> ExportedSymbols(const std::string& library) {
    std::set<std::string> names;
    std::string command = "nm -D --defined-only --format=posix '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text = line;
        size_t space = text.find(' ');
        if (space == std::string::npos)
            continue;
        std::string symbol = text.substr(0, space);
        size_t at = symbol.find('@');
        if (at != std::string::npos)
            symbol = symbol.substr(0, at);
        names.insert(Demangle(symbol));
    }
    pclose(pipe);
    return names;
}

TEST(Exports, CameraLibraryExportsExactlyTheListedSymbols) {
    std::set<std::string> expected = ExpectedSymbols();
    std::set<std::string> actual = ExportedSymbols(OTP_CAMERA_LIB);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << OTP_CAMERA_LIB;
    for (const auto& name : expected) {
        EXPECT_TRUE(actual.count(name)) << "missing export: " << name;
    }
    for (const auto& name : actual) {
        EXPECT_TRUE(expected.count(name)) << "unexpected export: " << name;
    }
}

TEST(Exports, FaultInjectionStaysInTheStandIn) {
    std::set<std::string> camera = ExportedSymbols(OTP_CAMERA_LIB);
    std::set<std::string> provbank = ExportedSymbols(OTP_PROVBANK_LIB);
    EXPECT_TRUE(provbank.count("provbank_fail_next"));
    EXPECT_FALSE(camera.count("provbank_fail_next"));
    EXPECT_FALSE(camera.count("provbank_clear_faults"));
}

}  // namespace
