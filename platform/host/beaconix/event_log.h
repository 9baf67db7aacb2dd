// The event object of the event stand-in and the event log it is appended to. Kept apart from the exported
// entries so that a test can build a stand-in that lacks some of them over the same event log.
#ifndef BEACONIX_EVENT_LOG_H
#define BEACONIX_EVENT_LOG_H

#include <cstdint>

#include "beaconix.h"

namespace beaconix {

// Device path of the event log.
constexpr const char* kEventLogPath = "/data/log/beaconix/events.jsonl";

BeaconixEvent* CreateEvent(uint32_t id);
void DestroyEvent(BeaconixEvent* event);
void AddStringParam(BeaconixEvent* event, const char* key, const char* value);
void AddIntegerParam(BeaconixEvent* event, const char* key, int64_t value);
// Appends the event as one line; returns 0, or -1 when it was not written whole.
int AppendEvent(const BeaconixEvent* event);

}  // namespace beaconix

#endif  // BEACONIX_EVENT_LOG_H
