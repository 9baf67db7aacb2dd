// The five entries of the event library, over the event log of event_log.cpp.
#include "beaconix.h"

#include "event_log.h"

extern "C" {

BeaconixEvent* beaconix_create_eventobj(uint32_t eventId) {
    return beaconix::CreateEvent(eventId);
}

void beaconix_set_param_string_v2(BeaconixEvent* event, const char* key, const char* value) {
    beaconix::AddStringParam(event, key, value);
}

void beaconix_set_param_integer_v2(BeaconixEvent* event, const char* key, int64_t value) {
    beaconix::AddIntegerParam(event, key, value);
}

void beaconix_send_event(BeaconixEvent* event) {
    beaconix::AppendEvent(event);
}

void beaconix_destroy_eventobj(BeaconixEvent* event) {
    beaconix::DestroyEvent(event);
}

}  // extern "C"
