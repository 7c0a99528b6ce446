#pragma once
// Writes the seed corpus of one fuzz target: each seed a file in the
// target's folder under the corpus root, named after what it shows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoran_fuzz {

class SeedWriter {
 public:
  SeedWriter(const std::filesystem::path& root, std::string_view target);

  void Add(std::string_view name, std::string_view text);
  void Add(std::string_view name, const std::vector<uint8_t>& bytes);

 private:
  std::filesystem::path folder_;
};

}  // namespace velmoran_fuzz
