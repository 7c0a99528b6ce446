#pragma once
// A machine with one TX03 adapter at 01:00.0 below the default machine's
// root port, its video BIOS in an M25P05 SPI flash (64 KB) behind the
// chip's SEPROM engine, strapped so that the built-in table names the part:
// the board for the commands that rewrite a ROM or its status register.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <string>

#include "support/TempDir.h"

namespace testing_support {

struct SerialRomBoard {
  uint16_t device = 0x4E50;  // a TX03 that keeps 16-bit subsystem IDs
  uint16_t ssid = 0x3000;
  uint16_t svid = 0x1F3C;
  std::vector<uint8_t> rom = {};  // the part's contents (padded with 0xFF)
  uint8_t status = 0;        // non-volatile status bits at power-on
  bool wp = false;           // WP# held low
  bool parallel = false;     // an SST39SF010 parallel flash in place of the SPI flash
  std::string faults = "{}";  // the part's "faults" object, as machine-file text
};

inline constexpr uint32_t kSerialRomSize = 0x10000;

// Writes the machine file and "rom.bin" into dir; answers the machine
// file's path.
std::filesystem::path WriteSerialRomBoard(const TempDir& dir, const SerialRomBoard& board);

// The ROM contents and the status register the machine file keeps after a run.
std::vector<uint8_t> SerialRomContents(const TempDir& dir);
uint8_t SerialRomStatus(const std::filesystem::path& machine);

}  // namespace testing_support
