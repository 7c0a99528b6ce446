#pragma once
// Reads the text form of the description table ("velmoran.rom") into a
// DescTable: one statement per line, a keyword and its arguments, numbers in
// hexadecimal. The parse ends at "end", at the end of the file or at the
// first error; a file that would overflow the record area or the string
// pool, and a zero value that a driver divides by (I2C alignments and page
// sizes, SPI page sizes), are errors too.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "flash/table/DescTable.h"
#include "hwaccess/Tokenizer.h"

namespace flash {

class DescTableParser {
 public:
  // The tokenizer must have the delimiters "(),".
  DescTableParser(hwaccess::Tokenizer& tokenizer, DescTable& table) : tokenizer_(tokenizer), table_(table) {}

  // Clears the table and parses the file into it, closed by END. False on an
  // error; ErrorLine then names the file line (from 1) of the failing
  // statement and the table holds what was parsed before it.
  bool Parse(FILE* file);
  int ErrorLine() const { return errorLine_; }

  // Longest string argument kept; longer text is read and dropped.
  static constexpr size_t kMaxString = 31;

 private:
  enum class Outcome { kNext, kEnd, kError };

  Outcome Statement(const char* keyword);
  bool ReadArg(char kind, std::vector<uint32_t>& args);
  // Reads up to n hexadecimal tokens of the line into args; the count read.
  size_t ReadHexArgs(std::vector<uint32_t>& args, size_t n);
  bool ReadFormat();

  hwaccess::Tokenizer& tokenizer_;
  DescTable& table_;
  FILE* file_ = nullptr;
  int errorLine_ = 0;
};

}  // namespace flash
