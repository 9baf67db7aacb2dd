/*
 * Camera OTP store: the exported camera functions.
 *
 * A verified factory copy of each camera module's OTP calibration block is kept in provbank records: one 64-byte
 * header record and a body of one or two records per camera position. Positions are numbered 0 to 6 and named
 * "CAMERA_M", "CAMERA_S", "CAMERA_M1", "CAMERA_S1", "CAMERA_M2", "CAMERA_S2", "CAMERA_M3".
 *
 * Conventions: results are 0 for success and -1 for failure unless a function says otherwise. A NULL pointer
 * argument makes most functions return -1 at once. Functions that take both a position number and a name select
 * by name when the name is non-empty and by number when it is "". Every function may be called from any thread;
 * nothing needs to be initialised first. No exception leaves the library.
 *
 * Functions declared inside the extern "C" blocks are plain symbols; the others are C++ functions in the global
 * namespace whose symbols encode their parameter types, so their parameter types are part of the ABI.
 */
#ifndef CAMERA_OEM_INTERFACE_H
#define CAMERA_OEM_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

/* Marks the exported functions, on these declarations only: definitions take their visibility from here. */
#define OTP_API __attribute__((visibility("default")))

/* ---- Limits and status codes ---------------------------------------------------------------------------- */

/* Sizes and bounds the functions below hold to; callers size their buffers and bound their input with them. */
enum {
    OTP_POSITION_COUNT = 7,       /* camera positions 0 to 6 */
    OTP_HEADER_RECORD_SIZE = 64,  /* bytes of a header record */
    OTP_BODY_CHUNK_SIZE = 65024,  /* bytes of one body record; positions 1 to 6 have one, so this is their limit */
    OTP_BODY_MAX_LENGTH = 130048, /* bytes of a body: two records, which only position 0 has */
    OTP_TEXT_MAX_LENGTH = 262144, /* characters of OTP text: the hex of at most 131072 compressed bytes */
    OTP_FUSE_ID_TEXT_MAX = 60,    /* characters of fuse-ID text; buffers for it hold one more, the terminator */
    OTP_FUSE_ID_DIGITS = 40,      /* leading hex digits of the fuse-ID text: the sensor's 20-byte fuse ID */
    OTP_DIGEST_TEXT_LENGTH = 64   /* hex characters of a SHA-256 digest text */
};

/* The status code of a stored copy (GetCameraOemOtpStatus, GetOemOtpStatusByPosition, the use-case event). */
typedef enum OtpStatus {
    OTP_STATUS_VALID = 0,        /* the body matches the header digest and the header fuse ID is the fitted sensor's */
    OTP_STATUS_UNREADABLE = 1,   /* the header or the body cannot be read */
    OTP_STATUS_OTHER_SENSOR = 2, /* intact but bound to another sensor (or the sensor's fuse ID cannot be read) */
    OTP_STATUS_DAMAGED = 3       /* the body does not match the header digest (checked first) */
} OtpStatus;

/* ---- Shared types --------------------------------------------------------------------------------------- */

/* One row of the constant camera position table. */
typedef struct CameraInfoTbl {
    uint32_t position;      /* 0 to 6, equal to the row's index */
    const char* name;       /* position name */
    uint32_t headerType;    /* sub-type of the header record in reused area 204: 0x10 + position */
    uint32_t bodyType[2];   /* record types of body chunks 0 and 1; 354 marks "no second record" */
    const char* fuseIdPath; /* device path of the sensor's fuse-ID file */
} CameraInfoTbl;

/* In-memory form of a header record. Zero the whole struct before filling it. */
typedef struct OtpHeader {
    uint32_t position;     /* camera position 0 to 6 */
    char positionName[20]; /* NUL-padded; a name of exactly 20 characters has no terminator */
    uint8_t otpFlag;       /* 1 in every header this library composes */
    uint8_t hash[32];      /* raw SHA-256 digest of the stored body */
    uint8_t fuseId[21];    /* sensor fuse ID: 20 raw bytes and a zero byte */
    uint8_t status;        /* EEPROM status byte; 0xFF when none is known */
    size_t otpLength;      /* length of the stored body in bytes */
    char processName[2];   /* "2": stored by the camera hardware service, "3": by the diagnostic tool */
    uint8_t version;       /* 2 for every header composed here; 0 or 1 for the older length encoding */
} OtpHeader;

/* One row of the constant vendor table: codes 1 to 14 and their names "M010" ... "M0E0" (the code as one
 * upper-case hexadecimal digit between "M0" and "0"). Rows are handed out by GetVendorInfo. */
typedef struct VendorInfo {
    int32_t code;     /* vendor code as stored in the OTP body */
    const char* name; /* vendor name */
} VendorInfo;

/* ---- Camera position table ------------------------------------------------------------------------------ */

/* The lookups return pointers into a constant table that lives as long as the library is loaded; callers neither
 * change nor free them. They take no lock and allocate nothing. */

#ifdef __cplusplus
/* Returns the row whose name equals `positionName` exactly (case-sensitive, byte-wise), or NULL when no row does
 * (logged at DEBUG) or `positionName` is NULL (not logged). */
OTP_API const CameraInfoTbl* GetInfoTblByName(const char* positionName);
/* Returns the row of `position`, or NULL (logged at DEBUG) when `position` is 7 or more. */
OTP_API const CameraInfoTbl* GetInfoTblByPosition(unsigned int position);
/* Selects a row by `positionName` when it is non-NULL and non-empty, ignoring `position` (no fallback to
 * `position` when the name matches nothing); otherwise by `position`. NULL when nothing matches. */
OTP_API const CameraInfoTbl* GetInfoTbl(unsigned int position, const char* positionName);
extern "C" {
#endif
/* Returns the position (0 to 6) named `positionName`, or -1 when the name matches no row or an argument is bad.
 * `nameLength` is a pointer-sized value (declared as size_t, which is pointer-sized on every target we build for)
 * that must be non-zero; it is not otherwise used. */
OTP_API int GetCameraPositionByName(const char* positionName, size_t nameLength);
#ifdef __cplusplus
}
#endif

/* ---- Partition record access ---------------------------------------------------------------------------- */

/* The only functions that touch the partition. Each selects its row with GetInfoTbl(position, positionName),
 * checks its arguments, then holds the process-wide partition lock (writes and erase exclusively, reads shared)
 * for the provbank calls of this one operation only: a read-modify-write made of several calls is not atomic.
 * Argument errors are found before the partition is touched. Each returns 0 on success and -1 on failure. */

#ifdef __cplusplus
/* Stores the 64 bytes at `header` as the position's header record (reused area 204, sub-type 0x10 + position).
 * `positionName` and `header` must be non-NULL; "" selects by `position`. */
OTP_API int WriteOemOtpHeaderFunc(unsigned int position, const char* positionName, const char* header);
/* Fills the 64 bytes at `header` from the position's header record. After an argument error `header` is
 * untouched; after a partition failure its contents are unspecified. */
OTP_API int ReadOemOtpHeaderFunc(unsigned int position, const char* positionName, unsigned char* header);
/* Stores `length` bytes (1 to 130048) at `data` as the position's body: the first 65024 bytes in its first body
 * record, the rest in its second; only position 0 has a second record, so positions 1 to 6 take at most 65024
 * bytes. A body that does not fit the position's records is refused before anything is written. If the partition
 * fails on the second record, the first keeps the new bytes and the second whatever it held. */
OTP_API int WriteOemOtpInfoFunc(unsigned int position, const char* positionName, const char* data, int length);
/* Fills `length` bytes (1 to 130048) at `buffer`, which must hold that many, from the position's body records
 * (normally the length its header records). After an argument error `buffer` is untouched; after a partition
 * failure its contents are unspecified. */
OTP_API int ReadOemOtpInfoFunc(unsigned int position, const char* positionName, unsigned char* buffer, int length);
/* Erases the body records of the position that `positionName` names ("" selects position 0); the header record
 * stays. An already absent record counts as erased. */
OTP_API int EraseOemOtpInfoFunc(const char* positionName);
#endif

/* ---- Header record, status byte and length -------------------------------------------------------------- */

/*
 * Each position has one 64-byte header record describing its stored body: [0] position digit, [1] flag digit
 * '1', [2..33] SHA-256 of the body, [34..53] the sensor's 20-byte fuse ID, [54] EEPROM status byte, [55..58]
 * body length (versions 0 and 1: lower-case hex text, NUL-padded, at most 0xFFFF; version 2 and above: 32-bit
 * little-endian), [59] process name ('2' or '3'), [60] version, [61..63] zero. Each record transfer is atomic by
 * itself; the read-change-write sequences below are not.
 */
#ifdef __cplusplus
/* Stores `header` as the record of the position its `positionName` names (its `position` field is ignored).
 * `positionName` is read within its 20 bytes only, so a name that fills the field needs no terminator (and
 * names no position). Returns -1, storing nothing, when the name selects no position, `otpFlag` or the position
 * is not one digit, a version-0/1 length exceeds 0xFFFF, or the store fails. Only the low 32 bits of
 * `otpLength` are recorded. */
OTP_API int WriteOemOtpHeader(OtpHeader header);
extern "C" {
#endif
/* Reads the record of `position` into `position`, `hash`, `fuseId` (20 bytes), `version` and `otpLength` of
 * *header; the other fields keep what the caller put there. The stored length is a signed 32-bit value and is
 * widened with its sign. Nothing is validated here. Returns -1 when `header` is NULL or the record cannot be
 * read; *header may then be partly filled. */
OTP_API int ReadOemOtpHeader(unsigned int position, OtpHeader* header);
/* Composes a version-2 header (flag 1, the first 40 characters of `fuseIdText` as the fuse ID, the 32 bytes at
 * `hash`, `otpLength`, the first character of `processName`, and the status byte of the record it replaces, or
 * 0xFF when there is none) and stores it with WriteOemOtpHeader. `unused` is ignored. Returns -1, storing
 * nothing, when `positionName` or `fuseIdText` is NULL (checked first), the name is longer than 20 characters
 * or selects no position, `hash` or `processName` is NULL, or the fuse-ID text has fewer than 40 hex digits. */
OTP_API int WriteOemOtpHeaderItems(const char* positionName, const char* fuseIdText, const unsigned char* hash,
                                   int unused, const char* processName, size_t otpLength);
/* Stores byte 54 of the named position's record (0 to 255) in *status; "" selects position 0. Returns -1 with
 * *status untouched when `status` is NULL or the record cannot be read. */
OTP_API int GetEepromStatus(const char* positionName, int* status);
/* Replaces byte 54 of the record of `position` with the low 8 bits of `status`, keeping the other 63 bytes.
 * Returns -1 when the record cannot be read (a position without a header cannot be given a status) or written. */
OTP_API int SetEepromStatus(unsigned int position, int status);
/* The low 32 bits of the header's body length, or -1 when the header cannot be read. */
OTP_API int GetOemOtpLength(unsigned int position);
#ifdef __cplusplus
}
#endif

/* ---- Plain body access ---------------------------------------------------------------------------------- */

/* Plain reads, writes and erases of a position's stored body, without any check of its content. Each returns 0 on
 * success and -1 on failure. */

#ifdef __cplusplus
/* Releases `buffer` with free(); NULL is ignored. For memory a caller got from malloc (nothing in this library
 * hands out such memory itself). */
OTP_API void FreeFunc(unsigned char* buffer);
extern "C" {
#endif
/* Fills `length` bytes (1 to 130048) at `buffer`, which must hold that many, from the body of `position`. Ask
 * GetOemOtpLength for the stored length first; verify the copy with the integrity checks. After an argument error
 * `buffer` is untouched; after a partition failure its contents are unspecified. */
OTP_API int ReadOemOtpInfo(unsigned int position, unsigned char* buffer, int length);
/* Stores `length` bytes (1 to 130048; at most 65024 except at position 0) at `data` as the body of the position
 * `positionName` names ("" selects position 0). Neither checked nor decompressed; the header record is left
 * alone, so its digest and length describe the previous body until a new header is written. */
OTP_API int WriteOemOtpInfo(const char* positionName, const char* data, int length);
/* Erases the body records of the position `positionName` names ("" selects position 0); the header stays. An
 * already absent body counts as erased. */
OTP_API int EraseProvbank(const char* positionName);
#ifdef __cplusplus
}
#endif

/* ---- Verified write ------------------------------------------------------------------------------------- */

/*
 * OTP text is the hex text (either case) of a zlib stream, at most 262144 characters; the check digest is the
 * 64-character hex SHA-256 of the sensor's upper-cased fuse-ID text followed by the lower-case hex of the
 * compressed bytes. The verified write reads the fuse ID of the sensor fitted at `position`, verifies the check
 * digest, decompresses the stream and stores the body (at most 130048 bytes at position 0, 65024 elsewhere),
 * then a version-2 header with the body's SHA-256, the fuse ID, the length, the status byte carried over and
 * the caller's process name: "3" from the diagnostic tool, "2" from the camera hardware service.
 *
 * Returns 0 when body and header are stored. Returns -1 on a NULL argument, an unknown position, an unreadable
 * fuse-ID file, a digest mismatch, bad or oversized text, a stream that does not inflate into 262144 bytes, or a
 * body the position cannot hold; all of these are found before anything is stored, and the store is left as it
 * was. A failing store is not rolled back: a body written without its header stands under the old header, and
 * the copy then fails the integrity checks until a write succeeds.
 */
#ifdef __cplusplus
extern "C" {
#endif
OTP_API int WriteOemOtpInfoFromDiag(int position, const char* otpText, const char* checkHash);
OTP_API int WriteOemOtpInfoFromHidl(int position, const char* otpText, const char* checkHash);
/* Decodes `textLength` characters of hex text (an odd last character is ignored) and inflates them into `out`,
 * whose capacity the caller gives in *outLength; on success *outLength is the inflated length. Text longer than
 * 262144 characters is refused before anything is decoded. Returns -1 on a NULL argument, over-long text, a
 * non-hex character (a terminator before `textLength` characters included), a damaged or truncated stream, or
 * output that does not fit; `out` may then hold partial output. */
OTP_API int UncompressOtp(const char* otpText, size_t textLength, unsigned char* out, unsigned long* outLength);
#ifdef __cplusplus
}
#endif

/* ---- Hex and digest primitives -------------------------------------------------------------------------- */

/*
 * Hex text is two characters per byte, high nibble first. It is produced in lower case and accepted in either
 * case. Digest texts are 64 characters (65 accepted, the 65th not looked at). None of these functions allocates
 * or keeps state; all are safe to call from any thread.
 */
#ifdef __cplusplus
/* Upper-/lower-cases ASCII letters of `text` in place, at most `length` characters, stopping at the first NUL.
 * A NULL `text` or a `length` below 1 changes nothing. */
OTP_API void ToUpperStr(char* text, int length);
OTP_API void ToLowerStr(char* text, int length);
/* True for '0'-'9', 'a'-'f' and 'A'-'F'. */
OTP_API bool IfCharIsHex(char c);
/* Parses at most `length` leading hex digits of `text` (stopping at the first non-hex character) into *result,
 * keeping the low 32 bits; no digit gives 0. Never fails; NULL `text` or `result` leaves *result as it was. */
OTP_API void HexString2Int(const char* text, int length, int* result);
/* Returns 0 when the SHA-256 of the `dataLength` bytes at `data` equals the digest that `digestText` spells, in
 * either case; -1 on a mismatch, a NULL pointer, a `digestTextLength` other than 64 or 65, a non-hex character
 * among the first 64, or a digest that cannot be computed. `data` is only read. */
OTP_API int HashCompareSec(char* data, unsigned int dataLength, const char* digestText, unsigned int digestTextLength);
/* Decodes the first 2 x `numLen` characters of `str` into `numLen` bytes at `num`. Returns -1 when a pointer is
 * NULL, `numLen` is 0 or `strLen` < 2 x `numLen` (`num` untouched), or at the first non-hex character (a NUL
 * included, so a shorter string is never read past its terminator); then the bytes decoded before it stay in
 * `num` and the rest is untouched. */
OTP_API int ConvertStringToBin(const char* str, unsigned int strLen, unsigned char* num, unsigned int numLen);
/* Writes `binLen` bytes as 2 x `binLen` lower-case hex characters to `str`, which has room for `strLen`. No
 * terminator is written: callers clear `str` first and leave room for one. Returns -1 (`str` untouched) when a
 * pointer is NULL, `binLen` is 0 or `strLen` < 2 x `binLen`. */
OTP_API int ConvertBinToString(const unsigned char* bin, unsigned int binLen, char* str, unsigned int strLen);
extern "C" {
#endif
/* Writes the 32-byte SHA-256 of the `length` bytes at `data` to `digest`. Returns -1 for a NULL pointer, a
 * negative `length` or a digest that cannot be computed, with `digest` untouched. */
OTP_API int GenerateHash(const unsigned char* data, int length, unsigned char* digest);
#ifdef __cplusplus
}
#endif

/* ---- Sensor fuse ID ------------------------------------------------------------------------------------- */

/*
 * Each position has a fuse-ID file written by others: bytes 0 to 59 are the fuse-ID text (ending at the first
 * NUL; its first 40 characters are the sensor's 20-byte fuse ID in hex), bytes 60 and 61 the support flag. The
 * file is read afresh on every call, never cached; nothing is locked.
 */
#ifdef __cplusplus
/* Copies the raw bytes of the named position's fuse-ID file, NUL bytes included, into `out` and terminates them:
 * at most `outSize` - 1 bytes. An empty file gives "" and 0. Returns -1 when `out` is NULL or `outSize` is 0
 * (`out` untouched), or the name selects no position or the file cannot be opened. */
OTP_API int GetCameraInfo(const char* positionName, char* out, unsigned long outSize);
/* Opens the named position's fuse-ID file read-only (close-on-exec) and stores the descriptor, or -1 when the
 * open fails, in *fd; the caller closes it. A NULL `fd` or a name that selects no position leaves *fd as it was. */
OTP_API void ReadFuseIdTag(const char* positionName, int* fd);
extern "C" {
#endif
/* Writes the first `count` (0 to 60) bytes of the named position's fuse-ID file, terminated and upper-cased up
 * to their first NUL, into `fuseId`, which must have room for 61 bytes. Returns -1 with `fuseId` untouched when
 * a pointer is NULL or the file cannot be read; -1 also for a `count` outside 0 to 60. */
OTP_API int GetCameraFuseId(const char* positionName, char* fuseId, int count);
/* GetCameraFuseId of the position numbered `position` (0 to 6), 60 bytes. */
OTP_API int GetCameraFuseIdByPosition(unsigned int position, char* fuseId);
#ifdef __cplusplus
}
#endif

/* ---- Integrity checks ----------------------------------------------------------------------------------- */

/*
 * A stored copy is valid when its header can be read, the SHA-256 of its body equals the header digest, and the
 * header fuse ID is that of the sensor fitted now (compared case-insensitively, 40 hex characters). The checks
 * only read; header and body are read afresh by each call and not as one atomic step, so a write running at the
 * same time can make a check fail.
 */
#ifdef __cplusplus
/* True when the first 40 characters of the named position's fuse-ID text equal the hex of the first 20 bytes of
 * `header.fuseId`, ignoring letter case; a sensor text shorter than 40 characters never matches. */
OTP_API bool CheckFuseIdIsSame(const char* positionName, OtpHeader header);
/* 0 when the `header.otpLength` bytes of the named position's body hash to `header.hash`. A length the body read
 * refuses (0, above 130048, or any value that does not fit in 32 bits) fails instead of being cut down. */
OTP_API int CheckOemOtpOnly(const char* positionName, OtpHeader header);
/* 0 when `checkHash` (64 or 65 characters, either case) is the SHA-256 of `fuseIdText` followed directly by the
 * lower-case hex of the `dataLength` bytes at `data`. Fails for data over 131072 bytes (including lengths that do
 * not fit in 32 bits), and for data of exactly 131072 bytes when `fuseIdText` has 60 characters or more. */
OTP_API int CheckConcatString(const char* fuseIdText, unsigned char* data, unsigned long dataLength,
                              const char* checkHash);
/* Decodes the first 2 x (`textLength` / 2) characters of `otpText` and returns CheckConcatString of the bytes.
 * A half-length above 262144 is refused before anything is decoded; fewer than 2 characters fail. */
OTP_API int VerifyOtp(const char* otpText, unsigned long textLength, const char* fuseIdText, const char* checkHash);
extern "C" {
#endif
/* 0 when the copy at `position` is valid; -1 otherwise (a damaged body is reported before a foreign fuse ID). */
OTP_API int CheckOemOtpInfo(unsigned int position);
/* CheckOemOtpInfo of the named position; -1 for a NULL or unknown name. */
OTP_API int CheckOemOtpInfoByName(const char* positionName);
/* 0 when the copy is valid and `digestText` begins with the lower-case hex of its header digest (compared as
 * text: upper case does not match, fewer than 64 characters never match, characters after the 64th are
 * ignored). The header is read again for the comparison and must be the one whose body was checked. */
OTP_API int CheckOemOtpInfoByHash(unsigned int position, const char* digestText);
#ifdef __cplusplus
}
#endif

/* ---- Support and status queries ------------------------------------------------------------------------- */

/*
 * A position keeps a provbank copy when bytes 60 and 61 of its fuse-ID file are "_Y". The status code of a copy is
 * an OtpStatus (0 to 3; a damaged foreign copy is OTP_STATUS_DAMAGED), or -1 when the query could not be made: a
 * NULL or unknown name, or no memory for the body buffer.
 * The queries only read; each call reads the fuse-ID file and the partition afresh.
 */
#ifdef __cplusplus
extern "C" {
#endif
/* Returns 1 when the position named supports a provbank copy, else 0 (also for a NULL or unknown name, a missing
 * fuse-ID file, or one shorter than 62 bytes). */
OTP_API int IsCameraOemOtpSupport(const char* positionName);
/* As IsCameraOemOtpSupport for position 0 to 6; 0 for any other position. */
OTP_API int IsOemOtpSupport(unsigned int position);
/* Returns the status code of the copy kept for the position named (see above). */
OTP_API int GetCameraOemOtpStatus(const char* positionName);
/* Stores in *valid 1 when nothing is wrong with the position named (it does not support a copy, or its copy passes
 * CheckOemOtpInfo), and 0 when it supports a copy that fails the check; note the sense is the opposite of the
 * status code. Returns 0, or -1 for a NULL argument or an unknown name, leaving *valid as it was. */
OTP_API int GetOemOtpStatus(const char* positionName, int* valid);
/* Stores in *support whether `position` supports a copy (1 or 0) and, only when it does, the copy's status code in
 * *status; for an unsupported position *status is left as it was. Returns 0, or -1 for a NULL pointer or a
 * position outside 0 to 6, writing nothing. */
OTP_API int GetOemOtpStatusByPosition(unsigned int position, int* support, int* status);
#ifdef __cplusplus
}
#endif

/* ---- Content comparison --------------------------------------------------------------------------------- */

/*
 * Is the position's stored copy valid and the same data the caller holds. Both questions are asked only after
 * the copy passes CheckOemOtpInfo; a copy that fails it fails them without the caller's data being looked at.
 * The header and body they then read again must still be the copy that passed, so a store running at the same
 * time can make them fail, never succeed. Nothing here writes the partition.
 */
#ifdef __cplusplus
/* Returns 0 when `checkHash` (64 hex characters, either case) is the check digest of `fuseIdText` followed by
 * the lower-case hex of the stored body of `position` compressed again with zlib's compress() at the default
 * level, else -1. The same body compressed with other settings gives other bytes and does not match. */
OTP_API int CheckCompressData(int position, const char* fuseIdText, const char* checkHash);
extern "C" {
#endif
/* Returns 0 when the copy of the position named is valid and `checkHash` is its check digest for the sensor
 * fitted now (as CheckCompressData with the sensor's fuse-ID text), else -1. */
OTP_API int CheckOemOtpInfoWithHash(const char* positionName, const char* checkHash);
/* Returns 0 when the copy of `position` is valid and `otpText` (`textLength` hex characters of a zlib stream, as
 * handed to WriteOemOtpInfoFromHidl) inflates to a body with the stored body's SHA-256 digest, else -1. */
OTP_API int CompareOemOtpContent(unsigned int position, const char* otpText, size_t textLength);
#ifdef __cplusplus
}
#endif

/* ---- Sensor node discovery, sensor name and field index, vendor-name rewriting -------------------------- */

/*
 * Each fitted image sensor is announced by a sensor node file in /data/vendor/camera/, named "vexa_sensor" or
 * "sensor" followed by its camera position in decimal; the file's first white-space-separated word is the
 * sensor's name. Nodes of the "vexa_sensor" scheme win: the "sensor" scheme is consulted only when the first
 * finds nothing. These functions only read the files; they take no lock.
 */

#ifdef __cplusplus
extern "C" {
/*
 * Appends to `ids` the positions the sensor node files announce, in the order the directory yields its entries
 * (no sorting, no de-duplication). Entries whose text after the prefix is not exactly one decimal int are
 * skipped. The list is never cleared: when it is non-empty after the "vexa_sensor" scan, whether or not that
 * scan added anything, the "sensor" scan is not made.
 * Returns 0 when the folder could be read, even if nothing was found, and -1 when either scan cannot open it (or
 * memory runs short; `ids` may then hold part of what was found). The caller owns `ids`.
 */
OTP_API int GetCameraPositionIdList(std::vector<int>& ids);

/*
 * Rewrites the vendor code in `name` (a NUL-terminated text of segments joined by "_"): the third character of
 * the second segment becomes `vendorCode` as one lower-case hexadecimal digit. A second segment shorter than
 * three characters is kept as it is. The result has the length of `name`, except that a trailing "_" of `name`
 * is dropped.
 * Returns 0 and replaces the contents of `out`; or -1 when `name` is NULL, `vendorCode` is 16 or more or
 * negative (a negative code is refused only where there is a character to rewrite), or `name` has fewer than two
 * segments. On failure `out` is left as it was.
 */
OTP_API int HandleVendorName(const char* name, std::string& out, int vendorCode);
#endif

/*
 * Fills the caller's arrays from the discovered positions (see GetCameraPositionIdList): for the i-th discovered
 * position that is a camera position 0 to 6, positions[i] receives it and names[i] (a buffer of at least 20
 * bytes) its position name, NUL-terminated. Both arrays must hold 7 entries, one per camera position; only
 * entries 0 to 6 are ever written, and a discovered position at index 7 or beyond is skipped (and logged).
 * Entries of unknown positions, and entries whose names[i] is NULL, are skipped and keep what the caller put
 * there, so the written entries need not be contiguous. *count receives the number of entries written.
 * Returns 0, or -1 when an argument is NULL or the folder cannot be read; on failure *count is not written.
 */
OTP_API int GetCameraInfoList(int* positions, char** names, int* count);

/*
 * The offset of the vendor-code byte in the stored body of `position`, chosen by its sensor name: 4 when the
 * lower-cased name contains "c576" or "c658", else 5. Returns -1 when no sensor node file of `position` opens.
 */
OTP_API int GetVendorCodeIdx(int position);

/*
 * The offset of the 30-byte module serial in the stored body of `position`: 6 when the lower-cased sensor name
 * contains "c576", else 7. Returns -1 when no sensor node file of `position` opens.
 */
OTP_API int GetModuleSnIdx(int position);

/*
 * Rewrites `sensorName` (NUL-terminated) with the vendor code stored in the body of `position` (see
 * HandleVendorName) and copies the rewritten characters, WITHOUT a terminating NUL, to `out` (`outLen` bytes).
 * `out` may be `sensorName` itself: the rewritten text is never longer than the input, so the input's terminator
 * stays in place. Returns 0; or -1 when an argument is NULL, no sensor node file opens, the stored code cannot
 * be read (where the name has a code character) or is 16 or more, or the text does not fit `outLen`. Before the
 * copy `out` is untouched; a failed copy leaves `out` as memcpy_s does (cleared).
 */
OTP_API int UpdateVendorNameByPosition(int position, const char* sensorName, char* out, size_t outLen);

/*
 * UpdateVendorNameByPosition in place for the position named `positionName` ("CAMERA_M" ...); `len` is the size
 * of the `sensorName` buffer. Returns 0, or -1 when an argument is NULL, the name matches no position, or the
 * rewrite fails.
 */
OTP_API int UpdateVendorNameFromProvbank(const char* positionName, char* sensorName, size_t len);
#ifdef __cplusplus
}
#endif

/* ---- Vendor code, extended name and module serial ------------------------------------------------------- */

#ifdef __cplusplus
/*
 * The byte at offset `index` of the body stored for `position` (its length taken from the position's header),
 * 0 to 255. Reads the whole body on every call. Returns -1 when the header or body cannot be read, or `index` is
 * not inside the stored body.
 */
OTP_API int GetVendorCode(int position, unsigned int index);

/*
 * The constant table row of `vendorCode` (1 to 14), or NULL. The row belongs to the library; do not change or
 * free it.
 */
OTP_API const VendorInfo* GetVendorInfo(int vendorCode);
extern "C" {
#endif
/*
 * Writes "<token>_<vendor name>" to `out` (`outLen` bytes, NUL-terminated): <token> is the first token of
 * `name` (leading underscores skipped, up to the next "_" or the end) and the vendor name is that of
 * `vendorCode`. `name` may hold at most 20 characters. Returns 0; or -1 when an argument is NULL, `outLen` is 0,
 * the code has no table row, `name` is too long or has no token, or the result needs more than `outLen` - 1
 * characters. `out` is written only by the final formatting: untouched on every earlier failure, as snprintf_s
 * leaves it when the formatting fails.
 */
OTP_API int GetExtendNameByCode(int vendorCode, const char* name, char* out, size_t outLen);

/*
 * GetExtendNameByCode with the vendor code stored at `index` of the body of `position` (GetVendorCode), into
 * `out`, which must hold 30 bytes. Returns 0, or -1 as GetVendorCode and GetExtendNameByCode fail.
 */
OTP_API int GetExtendName(int position, unsigned int index, const char* name, char* out);

/*
 * The module serial of the position named `positionName` ("CAMERA_M" ...): the 30 body bytes at its
 * module-serial index (GetModuleSnIdx), as 60 lower-case hexadecimal characters in sn[0..59], WITHOUT a
 * terminating NUL; sn[60] and beyond are never touched. `snLen` must be at least 60. Returns 0; or -1 when an
 * argument is NULL, the name matches no position, no sensor node file opens, the body cannot be read, or `snLen`
 * is less than 60. On failure `sn` is left as it was.
 */
OTP_API int GetModuleSnFromProvbank(const char* positionName, char* sn, size_t snLen);
#ifdef __cplusplus
}
#endif

/* ---- Use-case event ------------------------------------------------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif
/* Reports that the OTP data of `position` (0 to 6) was used for `usecase`: sends event 918009004 through the
 * event library libbeaconix.so, loaded for this call only, with "MODULECODE" = `moduleCode`, "RESULT" = 0 for
 * use case 0, else `usecase` * 65536 + the status code of GetCameraOemOtpStatus taken as a 32-bit value, and
 * "FUSEID_HASH" = the lower-case hex SHA-256 of the sensor's 60-byte fuse-ID buffer (the upper-cased text,
 * zero-padded). Nothing is sent for an unknown position, a NULL `moduleCode`, a failed status query, an unreadable
 * fuse ID, or when the event library or one of its functions is missing. The outcome is only logged. */
OTP_API void RecordOtpUsecase(int position, const char* moduleCode, int usecase);
#ifdef __cplusplus
}
#endif

#endif /* CAMERA_OEM_INTERFACE_H */
