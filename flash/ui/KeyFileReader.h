#pragma once
// Reads the key file of -mb: one "key = value" entry a line for the
// subsystem ID, the subsystem vendor ID, the BIOS part number and the boot
// message, in the four layouts the file allows. Accepted entries go to the
// command object's key fields; refused ones clear their flag and are
// reported with their line through the front end's Print.

#include <cstdint>
#include <cstdio>
#include <string>

#include "hwaccess/Tokenizer.h"

namespace flash {

class CFlashCmd;
class CFlashUI;

class KeyFileReader {
 public:
  KeyFileReader(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer, CFlashCmd& cmd);

  // Reads the file to its end: 1 when a line was refused, else 0.
  int Read(std::FILE* file);

 private:
  struct Key {
    const char* word;
    const char* refusal;  // message with the line number
    int16_t* flag;
    uint16_t* number;     // hexadecimal keys
    char* text;           // text keys
  };
  // K = value; K =value; K=value; K= value.
  enum class Layout { A, A2, B, C };

  const Key* Match(const char* token) const;
  // Reads the rest of an entry line after its key token (first); a line
  // without an entry layout is passed over silently.
  void ReadEntry(std::FILE* file, const Key& key, const char* first);
  bool AcceptNumber(const Key& key, Layout layout, const std::string& value);
  bool AcceptText(std::FILE* file, const Key& key, Layout layout, std::string value);
  void Refuse(const Key& key);

  CFlashUI& ui_;
  std::FILE* log_;
  hwaccess::Tokenizer& tokenizer_;
  Key keys_[4];
  int line_ = 0;
  bool error_ = false;
};

}  // namespace flash
