/*
 * Host stand-in of the provbank access library (libprovbank_shared.so): the five record operations of
 * provbank/rmt_provbank.h, and the test controls that only the stand-in offers.
 *
 * Records live as one file each under <root>/data/vendor/provbank/, where <root> is OTP_DEVICE_ROOT (or "" when
 * it is unset): body records as "body_<type>", records of the reused area as "reused_<areaId>_<subType>", numbers
 * in decimal. Body record types run from 2 to 353; a record holds 1 to 65024 bytes. Every function returns 0 on
 * success and a non-zero value on failure, and checks its own arguments: a type, area, sub-type or length out of
 * range, or a NULL pointer, fails without touching the store.
 *
 * Writes are atomic and durable: the bytes go to the record's one temporary file ".<name>.tmp" in the same
 * folder, which is synced and then renamed over the record, and the folder is synced. Writers of one record, in
 * any process, take turns on a lock of that file, so a temporary file left by a killed writer is the only one of
 * its record and the next write of the record takes it over. A reader, a crash at any moment, or writers in
 * several processes leave the old record or a new one whole, never a mix. Only a regular file is read as a
 * record; a FIFO, socket, device or folder in its place reads as an absent record. The folder is created 0700 on
 * the first write; records are 0600.
 */
#ifndef PROVBANK_H
#define PROVBANK_H

#include "provbank/rmt_provbank.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Limits the stand-in enforces. */
#define PROVBANK_MIN_TYPE 2
#define PROVBANK_MAX_TYPE 353
#define PROVBANK_MAX_RECORD_LENGTH 65024
#define PROVBANK_MAX_AREA_ID 0xFFFF /* reused-area identifiers and sub-types: 0 to 0xFFFF */

/* ---- Test control: fault injection. Offered by the stand-in only; the camera library never exports it. ---- */

/* The operations that can be made to fail. */
typedef enum ProvbankOp {
    PROVBANK_OP_WRITE = 0,
    PROVBANK_OP_READ = 1,
    PROVBANK_OP_ERASE = 2,
    PROVBANK_OP_WRITE_REUSED = 3,
    PROVBANK_OP_READ_REUSED = 4,
} ProvbankOp;

#define PROVBANK_ANY_TYPE (-1)

/* Makes the next `count` calls of `op` on record type (or reused sub-type, whatever the area) `type` fail without
 * touching the store; PROVBANK_ANY_TYPE matches every type. A call that matches both a setting for its own type
 * and one for PROVBANK_ANY_TYPE uses up the one for its own type. A later call for the same op and type replaces
 * the setting; a count of 0 removes it. A call refused for its arguments uses up nothing. At most 64 settings are
 * kept at once; further ones are ignored. Thread-safe; the settings are per process. */
PROVBANK_API void provbank_fail_next(ProvbankOp op, int type, int count);
/* Clears every pending fault, the call-count fault below included. */
PROVBANK_API void provbank_clear_faults(void);

/* Counts the calls of every op that pass their argument checks, so a test can learn how many provbank calls an
 * operation makes and then fail each of them in turn. provbank_fail_call(n) restarts the count and makes the n-th
 * call from now fail without touching the store (1 = the next one; 0 = none); that call uses up no setting of
 * provbank_fail_next. provbank_call_count() gives the calls counted since the last restart. Thread-safe. */
PROVBANK_API void provbank_fail_call(unsigned long n);
PROVBANK_API unsigned long provbank_call_count(void);
/* Restarts the same count and runs hook(context) once, right before the n-th counted call from now does its work
 * (0 = never), as another writer of the store would act between two calls. Calls the hook makes on its own
 * thread are neither counted nor failed. provbank_clear_faults() drops a hook that has not run. */
typedef void (*ProvbankHook)(void* context);
PROVBANK_API void provbank_before_call(unsigned long n, ProvbankHook hook, void* context);

#ifdef __cplusplus
}
#endif

#endif /* PROVBANK_H */
