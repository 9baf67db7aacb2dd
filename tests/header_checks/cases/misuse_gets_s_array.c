// reject: all
#include "bounds_checked.h"

int ReadLine(void) {
    char line[8];
    return gets_s(line, 80) != 0 ? line[0] : -1;
}
