/*
 * The phone's event library (libbeaconix.so), which the camera library loads at run time and calls through the
 * function types below: an event is created with its identifier, given parameters (string or 64-bit integer,
 * each under a key), sent and destroyed. The host stand-in implements it (platform/host/beaconix/beaconix.h).
 */
#ifndef BEACONIX_EVENT_H
#define BEACONIX_EVENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BEACONIX_API __attribute__((visibility("default")))

/* The library's opaque event object. */
typedef struct BeaconixEvent BeaconixEvent;

/* Returns a new event object, or NULL when memory is short. The caller releases it with
 * beaconix_destroy_eventobj. */
BEACONIX_API BeaconixEvent* beaconix_create_eventobj(uint32_t eventId);
/* Adds the parameter `key` with the text `value`. */
BEACONIX_API void beaconix_set_param_string_v2(BeaconixEvent* event, const char* key, const char* value);
/* Adds the parameter `key` with the integer `value`. */
BEACONIX_API void beaconix_set_param_integer_v2(BeaconixEvent* event, const char* key, int64_t value);
/* Sends the event; the object stays the caller's and may be sent again. */
BEACONIX_API void beaconix_send_event(BeaconixEvent* event);
/* Releases the object. */
BEACONIX_API void beaconix_destroy_eventobj(BeaconixEvent* event);

/* The five functions' types, for callers that look them up with dlsym: a call through any other function type
 * (void* for the object, say) is undefined behaviour. */
typedef BeaconixEvent* (*BeaconixCreateEventObjFn)(uint32_t eventId);
typedef void (*BeaconixSetParamStringFn)(BeaconixEvent* event, const char* key, const char* value);
typedef void (*BeaconixSetParamIntegerFn)(BeaconixEvent* event, const char* key, int64_t value);
typedef void (*BeaconixSendEventFn)(BeaconixEvent* event);
typedef void (*BeaconixDestroyEventObjFn)(BeaconixEvent* event);

#ifdef __cplusplus
}
#endif

#endif /* BEACONIX_EVENT_H */
