// What the binutils say about a built ELF file, so tests judge a library by the file itself rather than by
// its own account: dynamic symbols, dynamic-section entries, the build ID, where a section lies.
#ifndef OTP_TESTS_ELF_FILE_H
#define OTP_TESTS_ELF_FILE_H

#include <set>
#include <string>
#include <vector>

namespace otp_test {

// The standard output of a shell command ("" when it cannot be started).
std::string CommandOutput(const std::string& command);

// The names the export lists (*.syms in `exportsDir`) give: C names bare, C++ names demangled.
std::set<std::string> ListedExports(const std::string& exportsDir);
// The defined dynamic symbols of `library`, demangled, without version suffixes.
std::set<std::string> DynamicExports(const std::string& library);
// The dynamic symbols `library` needs from other objects, as their plain names.
std::set<std::string> DynamicImports(const std::string& library);

// The values of the dynamic-section entries of one kind ("NEEDED", "RUNPATH", "RPATH", "SONAME").
std::vector<std::string> DynamicEntries(const std::string& library, const std::string& kind);

// The text readelf -d shows after "(KIND)" for each entry of that kind without a bracketed value ("FLAGS",
// "FLAGS_1"), blanks trimmed.
std::vector<std::string> DynamicFlags(const std::string& library, const std::string& kind);
// Whether the file has a program header of `type` ("GNU_RELRO", "GNU_PROPERTY", ...).
bool HasProgramHeader(const std::string& file, const std::string& type);
// The AArch64 features of the file's GNU property note ("BTI, PAC"); "" when it has none.
std::string Aarch64Features(const std::string& file);

// The first four bytes of the GNU build ID, most significant first; 0 when the file has none.
unsigned long BuildIdWord(const std::string& file);
// The file offset of section `name`; 0 when the file has no such section.
unsigned long SectionFileOffset(const std::string& file, const std::string& name);

// The whole content of a file ("" when it cannot be read).
std::string FileContent(const std::string& path);

}  // namespace otp_test

#endif  // OTP_TESTS_ELF_FILE_H
