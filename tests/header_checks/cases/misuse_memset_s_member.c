// The size of the whole structure for one of its members.
// reject: all
#include "bounds_checked.h"

struct Pair {
    char small[4];
    char large[12];
};

int Clear(struct Pair* out) {
    struct Pair s;
    int r = memset_s(s.small, sizeof(s), 0, sizeof(s));
    *out = s;
    return r;
}
