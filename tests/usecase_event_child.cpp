// Child process of the use-case event tests: loads the camera library named on the command line and reports one
// use case through it. The test starts it with LD_LIBRARY_PATH naming that library's folder, so the event library
// is looked for there alone, also under sanitizers, whose dlopen wrapper hides the camera library's own RUNPATH.
//
//   usecase_event_child <camera library> <position> <module code> <use case>
//
// Exit codes: 0 reported (whatever the outcome), 2 an event library was loaded before the report, 3 the camera
// library does not load, 4 it has no RecordOtpUsecase, 5 the event library was left loaded (where dlclose
// unloads), 64 bad arguments.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Whether the event library was closed again shows only where dlclose unloads: musl's never does.
#if defined(__GLIBC__)
constexpr bool kDlcloseUnloads = true;
#else
constexpr bool kDlcloseUnloads = false;
#endif

int main(int argc, char** argv) {
    if (argc != 5)
        return 64;
    const std::string library = argv[1];
    const std::string folder = library.substr(0, library.rfind('/'));
    if (dlopen("libbeaconix.so", RTLD_LAZY | RTLD_NOLOAD) != nullptr)
        return 2;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto record = reinterpret_cast<void (*)(int, const char*, int)>(dlsym(handle, "RecordOtpUsecase"));
    if (record == nullptr)
        return 4;
    record(atoi(argv[2]), argv[3], atoi(argv[4]));
    const std::string eventLibrary = folder + "/libbeaconix.so";
    if (kDlcloseUnloads && dlopen(eventLibrary.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr)
        return 5;
    dlclose(handle);
    return 0;
}
