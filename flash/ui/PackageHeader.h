#pragma once
// The header of a self-extracting update package: nine 32-bit words that tell
// where the banner, the stored command records and the stored images lie in
// the program file.

#include <cstdint>

namespace flash {

struct PackageHeader {
  uint32_t marker1 = 0;
  uint32_t marker2 = 0;
  uint32_t dataOffset = 0;       // the banner starts here
  uint32_t dataSize = 0;
  uint32_t checksum = 0;
  uint32_t commandCount = 0;
  uint32_t commandOffset = 0;    // first command record
  uint32_t imageOffset = 0;      // start of the stored images
  uint32_t imageLength = 0;
};

}  // namespace flash
