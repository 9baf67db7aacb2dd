// Placeholder: events are accepted and dropped until the event log is written.
#include "beaconix.h"

#include <new>

struct BeaconixEvent {
    uint32_t id;
};

extern "C" {
BeaconixEvent* beaconix_create_eventobj(uint32_t eventId) { return new (std::nothrow) BeaconixEvent{eventId}; }
void beaconix_set_param_string_v2(BeaconixEvent*, const char*, const char*) {}
void beaconix_set_param_integer_v2(BeaconixEvent*, const char*, int64_t) {}
void beaconix_send_event(BeaconixEvent*) {}
void beaconix_destroy_eventobj(BeaconixEvent* event) { delete event; }
}
