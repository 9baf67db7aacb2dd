/*
 * Host stand-in of the event library (libbeaconix.so), which the camera library loads at run time: the five
 * functions of beaconix/beaconix_event.h.
 *
 * Sending appends the event to <root>/data/log/beaconix/events.jsonl, where <root> is OTP_DEVICE_ROOT (or "" when
 * it is unset), as one JSON object on one line:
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

#include "beaconix/beaconix_event.h"

#endif /* BEACONIX_H */
