#include "tools/SmcFirmware.h"

#include <cstdio>
#include <stdexcept>

namespace tools {
namespace {

constexpr uint32_t kSizeA = 11583;
constexpr uint32_t kSizeB = 11047;

void PutBig(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void AppendArray(std::string& text, const char* name, const uint8_t* bytes, size_t count) {
  char line[64];
  std::snprintf(line, sizeof line, "extern const uint8_t %s[%zu] = {", name, count);
  text += line;
  for (size_t i = 0; i < count; ++i) {
    if (i % 16 == 0) text += "\n   ";
    std::snprintf(line, sizeof line, " 0x%02X,", bytes[i]);
    text += line;
  }
  text += "\n};\n";
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

SmcFirmwareImage BuildSmcFirmware(char letter) {
  if (letter != 'A' && letter != 'B') throw std::invalid_argument("SMC firmware images are A and B");
  const uint32_t size = letter == 'A' ? kSizeA : kSizeB;
  SmcFirmwareImage image;
  image.code.assign(size, 0);
  image.code[0] = 'V';
  image.code[1] = 'S';
  image.code[2] = 'M';
  image.code[3] = 'C';
  image.code[4] = static_cast<uint8_t>(letter);
  PutBig(image.code, 8, size);
  // A linear congruential filler, seeded by the letter.
  uint32_t state = 0x5EED0000u | static_cast<uint8_t>(letter);
  for (uint32_t i = SmcFirmwareImage::kHeaderSize; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    image.code[i] = static_cast<uint8_t>(state >> 24);
  }
  const uint32_t body = SmcFirmwareImage::kHeaderSize;
  PutBig(image.code, 12, Crc32(image.code.data() + body, size - body));
  const uint32_t entry = SmcFirmwareImage::kLoadAddress + body;
  std::vector<uint8_t> vectors(image.vectors.size());
  for (uint32_t k = 0; k < 16; ++k) {
    const uint32_t handler = k == 15 ? entry : entry + (k * 0x2B4) % (size - body);
    PutBig(vectors, 4 * k, handler);
  }
  std::copy(vectors.begin(), vectors.end(), image.vectors.begin());
  return image;
}

std::string SmcFirmwareSource() {
  std::string text =
      "// The SMC firmware images of the TX20 back end: project-made placeholders\n"
      "// written by tools/SmcFirmware (SmcFirmwareSource); do not edit.\n\n"
      "#include \"power/backends/tx20/KhwTX20Firmware.h\"\n\n";
  const SmcFirmwareImage a = BuildSmcFirmware('A');
  const SmcFirmwareImage b = BuildSmcFirmware('B');
  AppendArray(text, "KhwTX20_FirmwareImageA", a.code.data(), a.code.size());
  AppendArray(text, "KhwTX20_FirmwareVectorsA", a.vectors.data(), a.vectors.size());
  AppendArray(text, "KhwTX20_FirmwareImageB", b.code.data(), b.code.size());
  AppendArray(text, "KhwTX20_FirmwareVectorsB", b.vectors.data(), b.vectors.size());
  return text;
}

}  // namespace tools
