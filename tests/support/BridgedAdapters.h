#pragma once
// Machines with two graphics adapters (TX03 chips 0x5460 and 0x5B60 are the
// usual ones; a TX04 chip of 0x7100-0x72FF serves too) whose video BIOS sits
// in an M25P10 SPI flash (128 KB) or an M25P05 (64 KB) behind the chip's
// SEPROM engine, strapped so that the built-in table names the part:
// adapter 0 at 01:00.0 below the default machine's root port, adapter 1 at
// 90:00.0 below a second bridge (00:02.0) whose bus lies above the bus limit
// a scan starts with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace testing_support {

struct AdapterRom {
  uint16_t device = 0x5460;
  uint16_t ssid = 0x3000;
  // The part's contents; none leaves it erased (all 0xFF).
  std::optional<std::vector<uint8_t>> contents;
  // Addresses of weak bits that read differently from one read to the next.
  std::vector<uint32_t> unstable;
  // An M25P05 (64 KB) in place of the M25P10.
  bool small = false;
};

inline AdapterRom Rom(uint16_t device, uint16_t ssid, std::optional<std::vector<uint8_t>> contents = std::nullopt,
                      std::vector<uint32_t> unstable = {}) {
  AdapterRom rom;
  rom.device = device;
  rom.ssid = ssid;
  rom.contents = std::move(contents);
  rom.unstable = std::move(unstable);
  return rom;
}

inline AdapterRom SmallRom(uint16_t device, std::vector<uint8_t> contents) {
  AdapterRom rom = Rom(device, 0x3000, std::move(contents));
  rom.small = true;
  return rom;
}

inline constexpr uint32_t kBridgedRomSize = 0x20000;
inline constexpr uint32_t kSmallRomSize = 0x10000;

// Writes the machine file and the ROM images ("rom0.bin", "rom1.bin") into
// dir; answers the machine file's path.
std::filesystem::path BridgedAdapters(const TempDir& dir, const AdapterRom& first, const AdapterRom& second);

// The same two adapters side by side below the root port, at 01:00.0 and
// 01:01.0, as the firmware left them: a 128 KB register BAR each (FD000000
// and FD020000), no prefetchable BAR, and ROM BARs without an address, for
// the program to place.
std::filesystem::path SideBySideAdapters(const TempDir& dir, const AdapterRom& first, const AdapterRom& second);

// The bytes of a file.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path);

}  // namespace testing_support
