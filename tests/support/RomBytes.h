#pragma once
// ROM contents as tests compare them.

#include <cstdint>
#include <vector>

namespace testing_support {

// An image as a ROM of size bytes holds it after programming: the image,
// then erased bytes.
inline std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, uint32_t size) {
  bytes.resize(size, 0xFF);
  return bytes;
}

}  // namespace testing_support
