#pragma once
// Small files the library keeps beside the program ("ktreg.dat"): read whole
// only when the name is a regular file within a size bound (a FIFO, a device
// or a directory is refused without waiting on it), and replaced through a
// fresh temporary file beside the old one (".NAME.XXXXXX", created
// exclusively, so no planted link or other program's temporary is followed
// or reused) that takes the file's name once it is written whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace kt {

enum class SmallFileRead {
  Read,         // the text holds the whole file
  Missing,      // nothing by that name
  NotRegular,   // a FIFO, a device, a directory, ...
  TooLarge,     // more than the bound
  Unreadable,   // it could not be opened or read
};

// Reads the file at `path` into `text` when it is a regular file of at most
// `maxBytes` bytes; `text` is empty otherwise.
SmallFileRead ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text);

// Replaces the file at `path` with `text` (a link there is replaced, not
// followed); false, with the old file as it was and no temporary left, when
// that fails.
bool ReplaceSmallFile(const std::string& path, std::string_view text);

}  // namespace kt
