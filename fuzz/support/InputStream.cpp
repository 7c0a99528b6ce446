/*
 * Wraps the fuzz input in a read-only stdio stream and closes it on destruction unless Release was
 * called.
 */
#include "support/InputStream.h"

#include <cstdlib>

namespace velmoran_fuzz {

// An empty input opens /dev/null instead of a zero-length memory stream, and a stream that fails
// to open aborts the process.
InputStream::InputStream(const uint8_t* data, size_t size)
    : file_(size == 0 ? std::fopen("/dev/null", "rb")
                      : fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
  if (file_ == nullptr) std::abort();
}

InputStream::~InputStream() {
  if (file_ != nullptr) std::fclose(file_);
}

}  // namespace velmoran_fuzz
