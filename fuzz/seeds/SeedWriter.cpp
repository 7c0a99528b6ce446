/*
 * Writes each seed as a binary file in the target's folder under the corpus root; the folder and
 * any missing parents are made when the writer is built.
 */
#include "seeds/SeedWriter.h"

#include <fstream>
#include <stdexcept>

namespace velmoran_fuzz {

SeedWriter::SeedWriter(const std::filesystem::path& root, std::string_view target) : folder_(root / target) {
  std::filesystem::create_directories(folder_);
}

void SeedWriter::Add(std::string_view name, std::string_view text) {
  std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A seed of the same name is replaced. A failed open or write throws, and main reports it.
  if (!out) throw std::runtime_error("cannot write seed " + (folder_ / name).string());
}

void SeedWriter::Add(std::string_view name, const std::vector<uint8_t>& bytes) {
  Add(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace velmoran_fuzz
