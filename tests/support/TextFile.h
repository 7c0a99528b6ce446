#pragma once
// A temporary text file holding the given text, open for reading from its
// start; removed when the object goes.

#include <cstdio>
#include <string_view>

namespace flash_test {

class TextFile {
 public:
  explicit TextFile(std::string_view text) : file_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  ~TextFile() { std::fclose(file_); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

}  // namespace flash_test
