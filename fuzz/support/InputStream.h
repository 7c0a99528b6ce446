#pragma once
// Fuzz input as a read-only stdio stream, for the readers that take a FILE.
// An empty input is an empty stream. The stream is closed with the object
// unless a reader closed it and said so through Release.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velmoran_fuzz {

class InputStream {
 public:
  InputStream(const uint8_t* data, size_t size);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  std::FILE* get() const { return file_; }
  void Release() { file_ = nullptr; }

 private:
  std::FILE* file_;
};

}  // namespace velmoran_fuzz
