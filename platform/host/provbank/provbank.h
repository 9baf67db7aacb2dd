/*
 * Host stand-in of the provbank access library (libprovbank_shared.so).
 *
 * Records live as one file each under <root>/data/vendor/provbank/, where <root> is OTP_DEVICE_ROOT (or "" when
 * it is unset). Body records are addressed by record type (2 to 353, at most 65024 bytes); records of the
 * reused area by area identifier and sub-type. Every function returns 0 on success and a non-zero value on
 * failure. Writes are atomic and durable: a reader or a crash sees the old record or the new one, never a mix.
 */
#ifndef PROVBANK_H
#define PROVBANK_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROVBANK_API __attribute__((visibility("default")))

PROVBANK_API int rmt_provbank_write(int type, int length, const void* data);
PROVBANK_API int rmt_provbank_read(int type, int length, void* buffer);
PROVBANK_API int rmt_provbank_erase(int type);
PROVBANK_API int rmt_provbank_write_for_reused(int areaId, int subType, int length, const void* data);
PROVBANK_API int rmt_provbank_read_for_reused(int areaId, int subType, int length, void* buffer);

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

/* Makes the next `count` calls of `op` on record type (or reused sub-type) `type` fail without touching the
 * store; PROVBANK_ANY_TYPE matches every type. A later call for the same op and type replaces the setting. */
PROVBANK_API void provbank_fail_next(ProvbankOp op, int type, int count);
/* Clears every pending fault. */
PROVBANK_API void provbank_clear_faults(void);

#ifdef __cplusplus
}
#endif

#endif /* PROVBANK_H */
