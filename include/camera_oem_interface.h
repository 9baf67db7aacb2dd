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

#define OTP_API __attribute__((visibility("default")))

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
    uint32_t position;       /* camera position 0 to 6 */
    char positionName[20];   /* NUL-padded; a name of exactly 20 characters has no terminator */
    uint8_t otpFlag;         /* 1 in every header this library composes */
    uint8_t hash[32];        /* raw SHA-256 digest of the stored body */
    uint8_t fuseId[21];      /* sensor fuse ID: 20 raw bytes and a zero byte */
    uint8_t status;          /* EEPROM status byte; 0xFF when none is known */
    size_t otpLength;        /* length of the stored body in bytes */
    char processName[2];     /* "2": stored by the camera hardware service, "3": by the diagnostic tool */
    uint8_t version;         /* 2 for every header composed here; 0 or 1 for the older length encoding */
} OtpHeader;

/* One row of the constant vendor table: codes 1 to 14 and their names "M010" ... "M0E0". */
typedef struct VendorInfo {
    int32_t code;
    const char* name;
} VendorInfo;

/* ---- Camera position table ------------------------------------------------------------------------------ */

#ifdef __cplusplus
OTP_API const CameraInfoTbl* GetInfoTblByName(const char* positionName);
OTP_API const CameraInfoTbl* GetInfoTblByPosition(unsigned int position);
OTP_API const CameraInfoTbl* GetInfoTbl(unsigned int position, const char* positionName);
extern "C" {
#endif
/* `nameLength` is a pointer-sized value that must be non-zero; it is not otherwise used. */
OTP_API int GetCameraPositionByName(const char* positionName, size_t nameLength);
#ifdef __cplusplus
}
#endif

/* ---- Partition record access ---------------------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API int WriteOemOtpHeaderFunc(unsigned int position, const char* positionName, const char* header);
OTP_API int ReadOemOtpHeaderFunc(unsigned int position, const char* positionName, unsigned char* header);
OTP_API int WriteOemOtpInfoFunc(unsigned int position, const char* positionName, const char* data, int length);
OTP_API int ReadOemOtpInfoFunc(unsigned int position, const char* positionName, unsigned char* buffer, int length);
OTP_API int EraseOemOtpInfoFunc(const char* positionName);
#endif

/* ---- Header record, status byte and length -------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API int WriteOemOtpHeader(OtpHeader header);
extern "C" {
#endif
OTP_API int ReadOemOtpHeader(unsigned int position, OtpHeader* header);
OTP_API int WriteOemOtpHeaderItems(const char* positionName, const char* fuseIdText, const unsigned char* hash,
                                   int unused, const char* processName, size_t otpLength);
OTP_API int GetEepromStatus(const char* positionName, int* status);
OTP_API int SetEepromStatus(unsigned int position, int status);
OTP_API int GetOemOtpLength(unsigned int position);
#ifdef __cplusplus
}
#endif

/* ---- Plain body access ---------------------------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API void FreeFunc(unsigned char* buffer);
extern "C" {
#endif
OTP_API int ReadOemOtpInfo(unsigned int position, unsigned char* buffer, int length);
OTP_API int WriteOemOtpInfo(const char* positionName, const char* data, int length);
OTP_API int EraseProvbank(const char* positionName);
#ifdef __cplusplus
}
#endif

/* ---- Verified write ------------------------------------------------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif
OTP_API int WriteOemOtpInfoFromDiag(int position, const char* otpText, const char* checkHash);
OTP_API int WriteOemOtpInfoFromHidl(int position, const char* otpText, const char* checkHash);
OTP_API int UncompressOtp(const char* otpText, size_t textLength, unsigned char* out, unsigned long* outLength);
#ifdef __cplusplus
}
#endif

/* ---- Hex and digest primitives -------------------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API void ToUpperStr(char* text, int length);
OTP_API void ToLowerStr(char* text, int length);
OTP_API bool IfCharIsHex(char c);
OTP_API void HexString2Int(const char* text, int length, int* result);
OTP_API int HashCompareSec(char* data, unsigned int dataLength, const char* digestText, unsigned int digestTextLength);
OTP_API int ConvertStringToBin(const char* str, unsigned int strLen, unsigned char* num, unsigned int numLen);
OTP_API int ConvertBinToString(const unsigned char* bin, unsigned int binLen, char* str, unsigned int strLen);
extern "C" {
#endif
OTP_API int GenerateHash(const unsigned char* data, int length, unsigned char* digest);
#ifdef __cplusplus
}
#endif

/* ---- Sensor fuse ID ------------------------------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API int GetCameraInfo(const char* positionName, char* out, unsigned long outSize);
OTP_API void ReadFuseIdTag(const char* positionName, int* fd);
extern "C" {
#endif
OTP_API int GetCameraFuseId(const char* positionName, char* fuseId, int count);
OTP_API int GetCameraFuseIdByPosition(unsigned int position, char* fuseId);
#ifdef __cplusplus
}
#endif

/* ---- Integrity checks ----------------------------------------------------------------------------------- */

#ifdef __cplusplus
OTP_API bool CheckFuseIdIsSame(const char* positionName, OtpHeader header);
OTP_API int CheckOemOtpOnly(const char* positionName, OtpHeader header);
OTP_API int CheckConcatString(const char* fuseIdText, unsigned char* data, unsigned long dataLength,
                              const char* checkHash);
OTP_API int VerifyOtp(const char* otpText, unsigned long textLength, const char* fuseIdText, const char* checkHash);
extern "C" {
#endif
OTP_API int CheckOemOtpInfo(unsigned int position);
OTP_API int CheckOemOtpInfoByName(const char* positionName);
OTP_API int CheckOemOtpInfoByHash(unsigned int position, const char* digestText);
#ifdef __cplusplus
}
#endif

/* ---- Support and status queries ------------------------------------------------------------------------- */

/*
 * A position keeps a provbank copy when bytes 60 and 61 of its fuse-ID file are "_Y". The status code of a copy:
 *   0  valid: the body matches the header digest and the header fuse ID is the fitted sensor's;
 *   1  unreadable: the header or the body cannot be read;
 *   2  intact but bound to another sensor (or the sensor's fuse ID cannot be read);
 *   3  the body does not match the header digest (checked first: a damaged foreign copy is 3);
 *  -1  the query could not be made: NULL or unknown name, or no memory for the body buffer.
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
 * Nothing here writes the partition.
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

#ifdef __cplusplus
extern "C" {
OTP_API int GetCameraPositionIdList(std::vector<int>& ids);
OTP_API int HandleVendorName(const char* name, std::string& out, int vendorCode);
#endif
OTP_API int GetCameraInfoList(int* positions, char** names, int* count);
OTP_API int GetVendorCodeIdx(int position);
OTP_API int GetModuleSnIdx(int position);
OTP_API int UpdateVendorNameByPosition(int position, const char* sensorName, char* out, size_t outLen);
OTP_API int UpdateVendorNameFromProvbank(const char* positionName, char* sensorName, size_t len);
#ifdef __cplusplus
}
#endif

/* ---- Vendor code, extended name and module serial ------------------------------------------------------- */

#ifdef __cplusplus
OTP_API int GetVendorCode(int position, unsigned int index);
OTP_API const VendorInfo* GetVendorInfo(int vendorCode);
extern "C" {
#endif
OTP_API int GetExtendNameByCode(int vendorCode, const char* name, char* out, size_t outLen);
OTP_API int GetExtendName(int position, unsigned int index, const char* name, char* out);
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
