#pragma once
// A leveled debug log: a threshold (0 = silent; messages of a level up to it
// print) and a file name (empty = standard output). The process-wide helpers
// and each COsDepend object keep one.

#include <cstdarg>
#include <cstdint>

class DebugSettings {
 public:
  static constexpr int kFileNameSize = 256;

  uint32_t SetThreshold(uint32_t threshold);
  uint32_t threshold() const { return threshold_; }
  // Copies at most 255 characters; null empties the name.
  void SetFile(const char* name);
  const char* file() const { return file_; }
  bool Enabled(uint32_t level) const { return threshold_ != 0 && level <= threshold_; }

  // Appends the message to the file (opened and closed for each message) or,
  // when there is no file or it cannot be opened, writes it to standard
  // output. Returns the characters printed, 0 when the level is off.
  int Print(uint32_t level, const char* format, va_list args) const;
  // Waits for one key when the level is enabled.
  void Pause(uint32_t level) const;

 private:
  uint32_t threshold_ = 0;
  char file_[kFileNameSize] = {};
};
