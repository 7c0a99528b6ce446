/*
 * Keeps a debug threshold and an optional log file name, and prints or pauses only for levels the
 * threshold enables.
 */
#include "hwaccess/DebugLog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "hwaccess/Format.h"
#include "platform/Platform.h"

uint32_t DebugSettings::SetThreshold(uint32_t threshold) {
  const uint32_t previous = threshold_;
  threshold_ = threshold;
  return previous;
}

void DebugSettings::SetFile(const char* name) {
  if (name == nullptr) {
    file_[0] = '\0';
    return;
  }
  // snprintf cuts a longer name at 255 characters and always terminates it.
  std::snprintf(file_, kFileNameSize, "%s", name);
}

int DebugSettings::Print(uint32_t level, const char* format, va_list args) const {
  // A disabled level returns before any formatting, and empty text writes nothing and returns 0.
  if (!Enabled(level)) return 0;
  const std::string text = hwaccess::FormatV(format, args);
  if (text.empty()) return 0;
  const int length = static_cast<int>(text.size());
  if (file_[0] != '\0') {
    // The file is opened in append mode for each message. If it cannot be opened, the text goes to
    // the console.
    if (FILE* out = std::fopen(file_, "a")) {
      std::fputs(text.c_str(), out);
      std::fclose(out);
      return length;
    }
  }
  platform::ConsoleWrite(text);
  return length;
}

void DebugSettings::Pause(uint32_t level) const {
  if (Enabled(level)) platform::ReadKey();
}
