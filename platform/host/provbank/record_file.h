// One file per record in the store folder <root>/data/vendor/provbank/. Names are made by the stand-in from
// numbers only; nothing a caller passes becomes part of a path.
#ifndef PROVBANK_RECORD_FILE_H
#define PROVBANK_RECORD_FILE_H

#include <cstddef>

namespace provbank {

// Replaces record `name` with `length` bytes atomically and durably; creates the folder on first use.
// Returns 0 or -1.
int WriteRecordFile(const char* name, const void* data, size_t length);
// Fills `buffer` with the first `length` bytes of record `name`. Fails (-1) when the record is absent or shorter;
// `buffer` is then untouched.
int ReadRecordFile(const char* name, void* buffer, size_t length);
// Removes record `name`; an absent record (or store folder) is success.
int RemoveRecordFile(const char* name);

}  // namespace provbank

#endif  // PROVBANK_RECORD_FILE_H
