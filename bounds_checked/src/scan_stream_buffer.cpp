// glibc keeps a stream's buffer in the public fields of its FILE (the same ones its getc macros read); gnulib's
// freadptr and freadseek use them the same way. The scanning functions hold the stream's lock for the whole
// call (see StreamLock in scan_functions.cpp), so these reads and moves of the fields need no lock of their own.
#include "scan_stream_buffer.h"

namespace otp {

#if defined(__GLIBC__)

namespace {

// The get area is the stream's own buffer rather than the push-back area that ungetc switches to.
bool ReadsFromOwnBuffer(const FILE* file) {
    return file->_IO_buf_base != nullptr && file->_IO_read_base >= file->_IO_buf_base &&
           file->_IO_read_end <= file->_IO_buf_end && file->_IO_read_ptr <= file->_IO_read_end;
}

}  // namespace

bool PeekStreamBuffer(FILE* file, size_t minBufferBytes, const unsigned char** data, size_t* length) {
    if (file->_IO_read_ptr == nullptr || file->_IO_read_ptr >= file->_IO_read_end) {
        const int c = getc(file);
        if (c == EOF || ungetc(c, file) == EOF)
            return false;
    }
    if (!ReadsFromOwnBuffer(file) || static_cast<size_t>(file->_IO_buf_end - file->_IO_buf_base) < minBufferBytes)
        return false;
    *data = reinterpret_cast<const unsigned char*>(file->_IO_read_ptr);
    *length = static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr);
    return *length != 0;
}

void TakeFromStreamBuffer(FILE* file, size_t count) {
    if (ReadsFromOwnBuffer(file) && static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr) >= count) {
        file->_IO_read_ptr += count;
        return;
    }
    // Only when the stream was used meanwhile: reading the bytes still takes the right number of them.
    unsigned char scratch[256];
    while (count != 0) {
        const size_t step = count < sizeof(scratch) ? count : sizeof(scratch);
        if (fread(scratch, 1, step, file) != step)
            return;
        count -= step;
    }
}

size_t StreamBufferedBytes(FILE* file) {
    if (file->_IO_read_ptr == nullptr || file->_IO_read_end <= file->_IO_read_ptr)
        return 0;
    return static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr);
}

bool StepBackInStreamBuffer(FILE* file, size_t unread) {
    const bool inBuffer =
        ReadsFromOwnBuffer(file) && static_cast<size_t>(file->_IO_read_ptr - file->_IO_read_base) >= unread;
    if (inBuffer) {
        file->_IO_read_ptr -= unread;
        file->_flags &= ~_IO_EOF_SEEN;  // as a seek would
    }
    return inBuffer;
}

#else

bool PeekStreamBuffer(FILE*, size_t, const unsigned char**, size_t*) {
    return false;
}

void TakeFromStreamBuffer(FILE*, size_t) {}

size_t StreamBufferedBytes(FILE*) {
    return 0;
}

bool StepBackInStreamBuffer(FILE*, size_t) {
    return false;
}

#endif

}  // namespace otp
