#pragma once
// The self-extracting update package: the header this program file carries,
// the sum over the appended data, and the reading and checking of a packaged
// program's own file. The builder (PackageBuilder) and the front end's
// package detection share these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "flash/ui/PackageHeader.h"

namespace flash {

// The marker words of an unpackaged program's header; a packaged copy holds
// 0 in both. The pair must stand only once in the program file, in the
// header. Hence enumerators (never stored as objects), and code compares
// with the words PackageMarkers() answers, never with these values, so that
// no instruction holds them side by side.
enum PackageMarker : uint32_t { kPackageMarker1 = 0x4B504D56, kPackageMarker2 = 0xC3A5E21D };

struct PackageMarkerPair {
  uint32_t first;
  uint32_t second;
};
PackageMarkerPair PackageMarkers();

constexpr size_t kPackageHeaderSize = 36;
// The most a package file may hold, and the most a packaged program reads
// of itself.
constexpr size_t kMaxPackageFile = 128 * 1024 * 1024;
constexpr uint32_t kMaxCommandBlock = 4096;
constexpr uint32_t kMaxPackageImages = 1024 * 1024;
// Argument count, image offset and image size of a stored command record.
constexpr uint32_t kPackageRecordHeader = 12;
constexpr uint32_t kMaxStoredArguments = 31;

// The header of the running program, as its file holds it.
PackageHeader RunningPackageHeader();

// The header as nine little-endian words at `at`, and back.
void StorePackageHeader(const PackageHeader& header, uint8_t* at);
PackageHeader LoadPackageHeader(const uint8_t* at);

uint32_t PackageChecksum(const uint8_t* data, uint32_t size);

// Called on the assembled data before its sum is taken, and on the data of
// a package whose sum matched.
void PackageWriteHook(uint8_t* data, uint32_t size);
void PackageLoadHook(const uint8_t* data, uint32_t size);

enum class ProgramFileRead { Ok, NotFound, TooLarge };

// Reads the whole file at path into bytes, refusing one larger than
// kMaxPackageFile.
ProgramFileRead ReadProgramFile(const char* path, std::vector<uint8_t>& bytes);

// Where the two marker words stand in file: the position when they occur
// exactly once (with room for the whole header), otherwise nothing.
std::optional<size_t> FindPackageHeader(const std::vector<uint8_t>& file, uint32_t marker1,
                                        uint32_t marker2);

// Whether file holds the package the header describes: the data inside the
// file with its sum, at least one command, a terminated banner, and every
// command record with its argument texts inside the command block and its
// image inside the image data.
bool PackageDataValid(const std::vector<uint8_t>& file, const PackageHeader& header);

}  // namespace flash
