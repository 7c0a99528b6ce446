#include "flash/ui/Package.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace flash {
namespace {

constexpr uint32_t kChecksumSeed = 0x5A17C0DE;
constexpr size_t kHeaderWords = kPackageHeaderSize / 4;
constexpr size_t kHeaderSearchMargin = 40;  // a header is looked for only this far before the end

// The header of this program file. It lives in the program's writable data
// so that the file holds it; the package builder finds it there by its
// markers and patches it in the copy it writes. Volatile: the values are
// those of the file that was started, never constants the compiler knows.
volatile uint32_t g_header[kHeaderWords] = {kPackageMarker1, kPackageMarker2};

// The markers for comparisons, kept apart and in reverse order so that the
// pair occurs in the file only in the header above.
volatile const uint32_t g_markers[3] = {kPackageMarker2, 0, kPackageMarker1};

uint32_t Word32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutWord32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

PackageHeader FromWords(const std::array<uint32_t, kHeaderWords>& w) {
  return PackageHeader{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
}

// The end of the zero-terminated text at offset, when it ends before limit.
std::optional<uint64_t> TextEnd(const std::vector<uint8_t>& file, uint64_t offset, uint64_t limit) {
  if (offset >= limit) return std::nullopt;
  const void* stop = std::memchr(file.data() + offset, 0, limit - offset);
  if (stop == nullptr) return std::nullopt;
  return static_cast<uint64_t>(static_cast<const uint8_t*>(stop) - file.data()) + 1;
}

// Walks the command records from the command block offset to the image data.
bool RecordsValid(const std::vector<uint8_t>& file, const PackageHeader& header) {
  const uint64_t blockEnd = header.imageOffset;
  uint64_t at = header.commandOffset;
  for (uint32_t n = 0; n < header.commandCount; ++n) {
    if (blockEnd - at < kPackageRecordHeader) return false;
    const uint8_t* record = file.data() + at;
    const uint32_t count = Word32(record);
    const uint64_t imageOffset = Word32(record + 4);
    const uint64_t imageSize = Word32(record + 8);
    if (imageSize != 0 && imageOffset + imageSize > header.imageLength) return false;
    at += kPackageRecordHeader;
    for (uint32_t i = 0; i < count; ++i) {
      const std::optional<uint64_t> end = TextEnd(file, at, blockEnd);
      if (!end) return false;
      at = *end;
    }
  }
  return true;
}

}  // namespace

PackageMarkerPair PackageMarkers() { return {g_markers[2], g_markers[0]}; }

PackageHeader RunningPackageHeader() {
  std::array<uint32_t, kHeaderWords> words;
  for (size_t i = 0; i < kHeaderWords; ++i) words[i] = g_header[i];
  return FromWords(words);
}

void StorePackageHeader(const PackageHeader& header, uint8_t* at) {
  const uint32_t words[kHeaderWords] = {header.marker1,      header.marker2,      header.dataOffset,
                                        header.dataSize,     header.checksum,     header.commandCount,
                                        header.commandOffset, header.imageOffset, header.imageLength};
  for (size_t i = 0; i < kHeaderWords; ++i) PutWord32(at + 4 * i, words[i]);
}

PackageHeader LoadPackageHeader(const uint8_t* at) {
  std::array<uint32_t, kHeaderWords> words;
  for (size_t i = 0; i < kHeaderWords; ++i) words[i] = Word32(at + 4 * i);
  return FromWords(words);
}

uint32_t PackageChecksum(const uint8_t* data, uint32_t size) {
  uint32_t acc = kChecksumSeed;
  for (uint32_t i = 0; i < size; ++i) {
    acc = (acc & 0x80000000u) != 0 ? acc ^ data[i] : acc + data[i];
    acc = acc >> 1 | acc << 31;
  }
  return acc;
}

void PackageWriteHook(uint8_t*, uint32_t) {}
void PackageLoadHook(const uint8_t*, uint32_t) {}

ProgramFileRead ReadProgramFile(const char* path, std::vector<uint8_t>& bytes) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return ProgramFileRead::NotFound;
  bytes.clear();
  constexpr size_t kChunk = 64 * 1024;
  size_t got = 0;
  do {
    const size_t at = bytes.size();
    bytes.resize(at + kChunk);
    got = std::fread(bytes.data() + at, 1, kChunk, file.get());
    bytes.resize(at + got);
    if (bytes.size() > kMaxPackageFile) return ProgramFileRead::TooLarge;
  } while (got == kChunk);
  return ProgramFileRead::Ok;
}

std::optional<size_t> FindPackageHeader(const std::vector<uint8_t>& file, uint32_t marker1,
                                        uint32_t marker2) {
  std::optional<size_t> found;
  for (size_t p = 0; p + kHeaderSearchMargin < file.size(); ++p) {
    if (Word32(&file[p]) != marker1 || Word32(&file[p + 4]) != marker2) continue;
    if (found) return std::nullopt;
    found = p;
  }
  return found;
}

bool PackageDataValid(const std::vector<uint8_t>& file, const PackageHeader& header) {
  const uint64_t dataStart = header.dataOffset;
  const uint64_t dataEnd = dataStart + header.dataSize;
  if (dataEnd > file.size() || header.commandCount == 0) return false;
  const uint8_t* data = file.data() + dataStart;
  if (PackageChecksum(data, header.dataSize) != header.checksum) return false;

  // Banner, command block and image data lie in this order inside the data.
  if (header.commandOffset < dataStart || header.imageOffset < header.commandOffset) return false;
  if (uint64_t{header.imageOffset} + header.imageLength > dataEnd) return false;
  if (!TextEnd(file, dataStart, header.commandOffset)) return false;
  return RecordsValid(file, header);
}

}  // namespace flash
