/*
 * Reads one token at a time from a text file and never reads past the end of the current line.
 * ReadToken skips blanks and delimiters, then takes either a double-quoted run or a run that ends
 * at the next blank or delimiter. It pushes a newline back so later calls stop there until
 * NextLine consumes it.
 */
#include "hwaccess/Tokenizer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hwaccess {

namespace {

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void Tokenizer::SetDelimiters(std::string_view delimiters) {
  // One byte is kept for the terminator: with kDelimiterSize 32, a set of 40 characters keeps only
  // its first 31.
  const size_t n = std::min(delimiters.size(), kDelimiterSize - 1);
  std::memcpy(delimiters_, delimiters.data(), n);
  delimiters_[n] = '\0';
}

bool Tokenizer::IsDelimiter(int c) const {
  // '\0' is excluded because strchr would find the terminator and report every NUL as a delimiter.
  return c != EOF && c != '\0' && std::strchr(delimiters_, c) != nullptr;
}

void Tokenizer::Emit(std::string_view text) const {
  if (trace_) trace_(text);
}

size_t Tokenizer::ReadToken(FILE* file, char* buffer, size_t size) {
  if (size == 0) return 0;
  int c = std::fgetc(file);
  while (c != '\n' && c != EOF && (IsBlank(c) || IsDelimiter(c))) c = std::fgetc(file);
  if (c == '\n' || c == EOF) {
    if (c != EOF) std::ungetc(c, file);
    buffer[0] = '\0';
    return 0;
  }

  size_t length = 0;
  quoteOpen_ = false;
  const auto keep = [&](int ch) {
    // Characters past size - 1 are still consumed but dropped, so the file position always ends at
    // the token's end.
    if (length < size - 1) buffer[length++] = static_cast<char>(ch);
  };
  if (c == '"') {
    c = std::fgetc(file);
    while (c != '"' && c != '\n' && c != EOF) {
      keep(c);
      c = std::fgetc(file);
    }
    // A quoted token that reaches a newline or EOF before its closing quote is flagged here; the
    // token keeps the text read so far.
    quoteOpen_ = c != '"';
  } else {
    while (c != '\n' && c != EOF && !IsBlank(c) && !IsDelimiter(c)) {
      keep(c);
      c = std::fgetc(file);
    }
  }
  if (c == '\n') std::ungetc(c, file);
  buffer[length] = '\0';

  Emit(std::string(buffer, length) + " ");
  return length;
}

const char* Tokenizer::GetToken(FILE* file) {
  return ReadToken(file, token_, kTokenSize) == 0 ? nullptr : token_;
}

int Tokenizer::NextLine(FILE* file) {
  int c = std::fgetc(file);
  while (c != '\n' && c != EOF) c = std::fgetc(file);
  if (c == EOF) return 0;
  Emit("\n");
  return 1;
}

}  // namespace hwaccess
