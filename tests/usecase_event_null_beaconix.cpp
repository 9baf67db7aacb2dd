// An event library whose creator gives no event object; the other four abort when called, so a caller that
// hands them the missing object on regardless dies in the test.
#include <cstdlib>

#include "beaconix.h"

extern "C" {

BeaconixEvent* beaconix_create_eventobj(uint32_t) {
    return nullptr;
}
void beaconix_set_param_string_v2(BeaconixEvent*, const char*, const char*) {
    abort();
}
void beaconix_set_param_integer_v2(BeaconixEvent*, const char*, int64_t) {
    abort();
}
void beaconix_send_event(BeaconixEvent*) {
    abort();
}
void beaconix_destroy_eventobj(BeaconixEvent*) {
    abort();
}

}  // extern "C"
