/*
 * Host stand-in of the event library (libbeaconix.so), which the camera library loads at run time.
 *
 * An event is created with its identifier, given parameters (string or 64-bit integer, each under a key) and
 * sent. Sending appends the event to <root>/data/log/beaconix/events.jsonl, where <root> is OTP_DEVICE_ROOT (or
 * "" when it is unset), as one JSON object on one line:
 *
 *   {"id":918009004,"params":[{"key":"MODULECODE","kind":"string","value":"M010"},
 *                             {"key":"RESULT","kind":"integer","value":131072}]}
 *
 * Parameters appear in the order they were set; setting a key again adds a second entry. Strings are escaped for
 * JSON; a byte that is not part of valid UTF-8 is written as \u00XX. Each line is written with one write(2) on
 * an O_APPEND descriptor, so lines of concurrent senders (threads or processes) never mix. An event that is
 * never sent leaves nothing, and neither does one whose parameters could not all be kept (out of memory).
 *
 * Every function accepts NULL arguments and then does nothing. An event object belongs to one thread at a time.
 */
#ifndef BEACONIX_H
#define BEACONIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BEACONIX_API __attribute__((visibility("default")))

typedef struct BeaconixEvent BeaconixEvent;

/* Returns a new event object, or NULL when memory is short. The caller releases it with
 * beaconix_destroy_eventobj. */
BEACONIX_API BeaconixEvent* beaconix_create_eventobj(uint32_t eventId);
/* Adds the parameter `key` with the text `value`. */
BEACONIX_API void beaconix_set_param_string_v2(BeaconixEvent* event, const char* key, const char* value);
/* Adds the parameter `key` with the integer `value`. */
BEACONIX_API void beaconix_set_param_integer_v2(BeaconixEvent* event, const char* key, int64_t value);
/* Appends the event to the event log; the object stays the caller's and may be sent again. */
BEACONIX_API void beaconix_send_event(BeaconixEvent* event);
/* Releases the object. */
BEACONIX_API void beaconix_destroy_eventobj(BeaconixEvent* event);

#ifdef __cplusplus
}
#endif

#endif /* BEACONIX_H */
