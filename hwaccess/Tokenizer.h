#pragma once
// Tokenizer of the line-oriented text files the program reads (the
// description table "velmoran.rom", key files, package descriptions). It
// holds the last token and the extra delimiter characters; COsDepend owns one
// and forwards GetToken, ReadToken and NextLine to it. Tokens never cross a
// line end: the end of a line answers "no token" until NextLine moves past it.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

namespace hwaccess {

class Tokenizer {
 public:
  static constexpr size_t kTokenSize = 128;
  static constexpr size_t kDelimiterSize = 32;
  // Receives the level-1 traces: each token followed by a blank, and "\n" at
  // every NextLine.
  using Trace = std::function<void(std::string_view text)>;

  void SetTrace(Trace trace) { trace_ = std::move(trace); }
  // Extra characters that separate tokens like blanks; at most 31 are kept.
  void SetDelimiters(std::string_view delimiters);
  const char* Delimiters() const { return delimiters_; }

  // Reads the next token of the current line into buffer (at most size - 1
  // characters, the rest of the token is read and dropped) and returns its
  // length; 0 at the end of the line or for an empty quoted string.
  size_t ReadToken(FILE* file, char* buffer, size_t size);
  // ReadToken into the token buffer: the buffer, or null for length 0.
  const char* GetToken(FILE* file);
  // Skips the rest of the line with its newline: 1, or 0 at end of file.
  int NextLine(FILE* file);

  const char* Token() const { return token_; }
  // Whether the last token read opened a double quote that the line did not
  // close.
  bool QuoteLeftOpen() const { return quoteOpen_; }

 private:
  bool IsDelimiter(int c) const;
  void Emit(std::string_view text) const;

  char token_[kTokenSize] = {};
  char delimiters_[kDelimiterSize] = {};
  bool quoteOpen_ = false;
  Trace trace_;
};

}  // namespace hwaccess
