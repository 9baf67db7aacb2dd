// Looking at a stream's own read buffer (glibc only; elsewhere every function reports that it cannot). A file
// source uses it to take its blocks in place and to give back unused bytes without a seek.
#ifndef BOUNDS_CHECKED_SCAN_STREAM_BUFFER_H
#define BOUNDS_CHECKED_SCAN_STREAM_BUFFER_H

#include <cstddef>
#include <cstdio>

namespace otp {

// The bytes the stream has buffered and not yet delivered, when its get area is its own buffer (not the
// push-back area of an ungetc) and that buffer holds at least minBufferBytes. With nothing buffered, one byte
// is read and pushed back first so the buffer fills. False at end of input or when the buffer cannot be used.
bool PeekStreamBuffer(FILE* file, size_t minBufferBytes, const unsigned char** data, size_t* length);

// Takes `count` bytes that PeekStreamBuffer showed from the stream, as a read of them would.
void TakeFromStreamBuffer(FILE* file, size_t count);

// How many bytes the stream has buffered and not yet delivered (0 when unknown).
size_t StreamBufferedBytes(FILE* file);

// Steps the stream back over the `unread` bytes it delivered last when they are still in its own buffer: the
// position a seek would give, without glibc's system call on every seek. False when they are not.
bool StepBackInStreamBuffer(FILE* file, size_t unread);

}  // namespace otp

#endif  // BOUNDS_CHECKED_SCAN_STREAM_BUFFER_H
