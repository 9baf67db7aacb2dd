// The two values the platform log takes beside each message (hilog/hilog.h): where its format lies in this
// library's log-format section, and a word of this library's build ID. The messages themselves go from the call
// site straight to HiLogPrintDictNew (common/log.h).
#include "common/log.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

// Provided by the linker for the section every OTP_LOG* format is placed in.
extern "C" const char __start_otp_log_formats[] __attribute__((visibility("hidden")));

namespace otp {
namespace {

constexpr char kGnuNoteName[] = "GNU";

size_t AlignUp(size_t value, size_t align) {
    return (value + align - 1) / align * align;
}

// The build-ID word from the notes of one note segment (`align` is the segment's alignment, 4 or 8), or 0 when
// none of them is a GNU build ID.
unsigned int BuildIdWordFromNotes(const unsigned char* notes, size_t size, size_t align) {
    size_t at = 0;
    while (at < size && size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        memcpy(&header, notes + at, sizeof(header));
        size_t name = at + sizeof(header);
        if (header.n_namesz > size - name)
            return 0;
        size_t desc = AlignUp(name + header.n_namesz, align);
        if (desc > size || header.n_descsz > size - desc)
            return 0;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == sizeof(kGnuNoteName) &&
            memcmp(notes + name, kGnuNoteName, sizeof(kGnuNoteName)) == 0 && header.n_descsz >= 4) {
            const unsigned char* id = notes + desc;
            return (static_cast<unsigned int>(id[0]) << 24) | (static_cast<unsigned int>(id[1]) << 16) |
                   (static_cast<unsigned int>(id[2]) << 8) | static_cast<unsigned int>(id[3]);
        }
        at = AlignUp(desc + header.n_descsz, align);
    }
    return 0;
}

bool ContainsAddress(const dl_phdr_info* info, uintptr_t address) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& phdr = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + phdr.p_vaddr;
        if (phdr.p_type == PT_LOAD && address >= start && address - start < phdr.p_memsz)
            return true;
    }
    return false;
}

// dl_iterate_phdr callback: stops at the loaded object that holds the log formats, i.e. this library.
int FindOwnBuildIdWord(dl_phdr_info* info, size_t, void* data) {
    if (!ContainsAddress(info, reinterpret_cast<uintptr_t>(__start_otp_log_formats)))
        return 0;
    auto* word = static_cast<unsigned int*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && *word == 0; ++i) {
        const ElfW(Phdr)& phdr = info->dlpi_phdr[i];
        if (phdr.p_type == PT_NOTE)
            *word = BuildIdWordFromNotes(reinterpret_cast<const unsigned char*>(info->dlpi_addr + phdr.p_vaddr),
                                         phdr.p_memsz, phdr.p_align == 8 ? 8 : 4);
    }
    return 1;
}

unsigned int ReadOwnBuildIdWord() {
    unsigned int word = 0;
    dl_iterate_phdr(FindOwnBuildIdWord, &word);
    return word;
}

}  // namespace

unsigned int LogFormatOffset(const char* format) {
    return static_cast<unsigned int>(format - __start_otp_log_formats);
}

unsigned int LogBuildIdWord() {
    static const unsigned int word = ReadOwnBuildIdWord();  // the library does not change while it is loaded
    return word;
}

}  // namespace otp
