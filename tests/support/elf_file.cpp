#include "support/elf_file.h"

#include <cxxabi.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace otp_test {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string Demangle(const std::string& symbol) {
    int status = 0;
    char* text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // C names are not mangled and fail here, so they come back as they are. On success the text is
    // malloc'ed by the ABI call and must be freed.
    if (status != 0 || text == nullptr)
        return symbol;
    std::string result = text;
    std::free(text);
    return result;
}

// The symbol names `nm -D` lists with `options`, each without its version suffix.
std::set<std::string> NmSymbols(const std::string& library, const std::string& options) {
    std::set<std::string> names;
    std::istringstream lines(CommandOutput("nm -D " + options + " --format=posix '" + library + "'"));
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::string symbol = line.substr(0, space);
        // "foo@@V1" and "foo@V1" both become "foo"; without an '@', find gives npos and substr
        // keeps the whole name.
        names.insert(symbol.substr(0, symbol.find('@')));
    }
    return names;
}

}  // namespace

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before pclose. The exit status is dropped, so a failing
    // command yields whatever it printed.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::set<std::string> ListedExports(const std::string& exportsDir) {
    std::set<std::string> names;
    DIR* dir = opendir(exportsDir.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string file = e->d_name;
        // The length test comes first, since size() - 5 would wrap around for shorter names.
        if (file.size() < 5 || file.substr(file.size() - 5) != ".syms")
            continue;
        std::ifstream in(exportsDir + "/" + file);
        for (std::string line; std::getline(in, line);) {
            line = Trim(line);
            if (!line.empty() && line[0] != '#')
                names.insert(line);
        }
    }
    closedir(dir);
    return names;
}

std::set<std::string> DynamicExports(const std::string& library) {
    std::set<std::string> names;
    for (const std::string& symbol : NmSymbols(library, "--defined-only"))
        names.insert(Demangle(symbol));
    return names;
}

std::set<std::string> DynamicImports(const std::string& library) {
    return NmSymbols(library, "--undefined-only");
}

// readelf -d prints an entry as "0x... (KIND)   Label: [value]".
std::vector<std::string> DynamicEntries(const std::string& library, const std::string& kind) {
    std::vector<std::string> values;
    std::istringstream lines(CommandOutput("readelf -dW '" + library + "'"));
    for (std::string line; std::getline(lines, line);) {
        // The parentheses make the kind match as a whole: "PATH" does not find "(RUNPATH)".
        if (line.find("(" + kind + ")") == std::string::npos)
            continue;
        size_t open = line.find('[');
        size_t close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

std::vector<std::string> DynamicFlags(const std::string& library, const std::string& kind) {
    std::vector<std::string> values;
    std::istringstream lines(CommandOutput("readelf -dW '" + library + "'"));
    const std::string label = "(" + kind + ")";
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(label);
        if (at != std::string::npos)
            values.push_back(Trim(line.substr(at + label.size())));
    }
    return values;
}

// readelf -lW prints a program header as "  TYPE  Offset VirtAddr ...".
bool HasProgramHeader(const std::string& file, const std::string& type) {
    std::istringstream lines(CommandOutput("readelf -lW '" + file + "'"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string first;
        if (fields >> first && first == type)
            return true;
    }
    return false;
}

std::string Aarch64Features(const std::string& file) {
    std::string notes = CommandOutput("readelf -n '" + file + "'");
    const std::string label = "AArch64 feature: ";
    size_t at = notes.find(label);
    if (at == std::string::npos)
        return "";
    size_t end = notes.find('\n', at);
    return Trim(
        notes.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size()));
}

unsigned long BuildIdWord(const std::string& file) {
    std::string notes = CommandOutput("readelf -n '" + file + "'");
    const std::string label = "Build ID: ";
    size_t at = notes.find(label);
    if (at == std::string::npos)
        return 0;
    // Eight hex digits are four bytes: an ID starting 1a2b3c4d5e gives 0x1a2b3c4d.
    return std::strtoul(notes.substr(at + label.size(), 8).c_str(), nullptr, 16);
}

// readelf -SW prints a section as "[Nr] Name Type Address Off Size ...".
unsigned long SectionFileOffset(const std::string& file, const std::string& name) {
    std::istringstream table(CommandOutput("readelf -SW '" + file + "'"));
    for (std::string line; std::getline(table, line);) {
        size_t bracket = line.find(']');
        if (bracket == std::string::npos)
            continue;
        // Splitting starts after the bracket because small indexes are printed with a space, as in
        // "[ 1]", which would shift the fields by one.
        std::istringstream fields(line.substr(bracket + 1));
        std::string sectionName, type, address, offset;
        // The offset is printed in hex without a prefix, hence base 16: "001040" gives 0x1040.
        if (fields >> sectionName >> type >> address >> offset && sectionName == name)
            return std::strtoul(offset.c_str(), nullptr, 16);
    }
    return 0;
}

std::string FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace otp_test
