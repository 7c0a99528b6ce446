#pragma once
// Machines with one graphics adapter for each road by which the program
// reaches a video BIOS ROM: an SPI flash behind the chip's SEPROM engine or
// behind the bridge chip, on bit-banged pads or behind the TX10 SPI engine, a
// parallel flash, the Kento I2C EEPROM, an I2C EEPROM on bit-banged lines,
// and the flash of an SiI1930 controller. Each is strapped so that the
// built-in table finds its part; the options and adapter number to use come
// with it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

enum class RomPath { Seprom, Bridge, BitBangedSpi, Tx10Spi, Parallel, KentoI2C, BitBangedI2C, SiI1930 };

inline constexpr RomPath kAllRomPaths[] = {RomPath::Seprom,   RomPath::Bridge,   RomPath::BitBangedSpi,
                                           RomPath::Tx10Spi,  RomPath::Parallel, RomPath::KentoI2C,
                                           RomPath::BitBangedI2C, RomPath::SiI1930};

struct RomPathMachine {
  std::filesystem::path file;       // the machine file
  std::filesystem::path rom;        // the part's image file, written back by the program
  std::string adapter;              // the adapter number of the commands
  std::vector<std::string> options; // options the road needs
  uint32_t rom_size = 0;            // bytes of the part
};

const char* RomPathName(RomPath path);
// The part a road uses unless told otherwise.
std::string DefaultPart(RomPath path);
uint32_t PartSize(RomPath path, const std::string& part);

// Writes the machine file and the ROM image (contents, padded by the sim)
// into dir. rom_part, machine-file text of an object (empty: none), is
// merged into the part's entry (faults, say); part names another part of the
// road's kind.
RomPathMachine WriteRomPathMachine(const std::filesystem::path& dir, RomPath path, const std::vector<uint8_t>& contents,
                                   const std::string& rom_part = "", const std::string& part = "");

}  // namespace testing_support
