// sizeof of a pointer for the four bytes it points to. The object is only known once the pointer's value is
// followed: gcc's access check does that; clang's diagnose_if sees only the argument as written, so with clang
// the fortified form (which follows it after optimisation) is the one that rejects it.
// reject: gcc:O0 gcc:O2 gcc:fortify clang:fortify
#include "bounds_checked.h"

int CopyThroughPointer(const char* src) {
    char buf[4];
    char* p = buf;
    int r = strcpy_s(p, sizeof(p), src);
    return r + buf[0];
}
