/*
 * Host stand-in of the event library (libbeaconix.so), loaded at run time. A sent event is appended to
 * <root>/data/log/beaconix/events.jsonl as one JSON object per line.
 */
#ifndef BEACONIX_H
#define BEACONIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BEACONIX_API __attribute__((visibility("default")))

typedef struct BeaconixEvent BeaconixEvent;

BEACONIX_API BeaconixEvent* beaconix_create_eventobj(uint32_t eventId);
BEACONIX_API void beaconix_set_param_string_v2(BeaconixEvent* event, const char* key, const char* value);
BEACONIX_API void beaconix_set_param_integer_v2(BeaconixEvent* event, const char* key, int64_t value);
BEACONIX_API void beaconix_send_event(BeaconixEvent* event);
BEACONIX_API void beaconix_destroy_eventobj(BeaconixEvent* event);

#ifdef __cplusplus
}
#endif

#endif /* BEACONIX_H */
