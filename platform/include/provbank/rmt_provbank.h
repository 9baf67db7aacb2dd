/*
 * The phone's provbank access library (libprovbank_shared.so): the five record operations of the factory-
 * information partition, as the camera library calls them. The host stand-in implements them over files
 * (platform/host/provbank/provbank.h).
 *
 * Body records are addressed by record type, records of the reused area by area identifier and sub-type. Every
 * function returns 0 on success and a non-zero value on failure, and checks its own arguments.
 */
#ifndef RMT_PROVBANK_H
#define RMT_PROVBANK_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROVBANK_API __attribute__((visibility("default")))

/* Replaces the record of `type` with the `length` bytes at `data`. */
PROVBANK_API int rmt_provbank_write(int type, int length, const void* data);
/* Fills `buffer` with the first `length` bytes of the record of `type`. Fails when the record is absent or holds
 * fewer than `length` bytes; `buffer` is then left as it was. */
PROVBANK_API int rmt_provbank_read(int type, int length, void* buffer);
/* Removes the record of `type`. Succeeds when the record is already absent. */
PROVBANK_API int rmt_provbank_erase(int type);
/* As rmt_provbank_write and rmt_provbank_read, for the record of `subType` in the reused area `areaId`. */
PROVBANK_API int rmt_provbank_write_for_reused(int areaId, int subType, int length, const void* data);
PROVBANK_API int rmt_provbank_read_for_reused(int areaId, int subType, int length, void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* RMT_PROVBANK_H */
