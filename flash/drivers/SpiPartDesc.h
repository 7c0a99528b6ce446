#pragma once
// Descriptor of one SPI flash part, built from an SPI_TYPEP record and the
// SPI command table it names. Every field that no record sets is 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace flash {

// The command order of SPI_CMD_CODE, SPI_CMD_ADDR and SPI_CMD_DUMMY.
enum SpiCommandIndex : size_t {
  kSpiReadId = 0,
  kSpiChipErase,
  kSpiSectorErase,
  kSpiWriteEnable,
  kSpiWriteDisable,
  kSpiReadStatus,
  kSpiWriteStatus,
  kSpiEnableWriteStatus,  // 0 = not needed
  kSpiRead,
  kSpiProgram,
  kSpiCommandCount,
};

// The order of the SPI_CMD_WP pairs.
enum SpiProtectIndex : size_t {
  kSpiProtectPartial = 0,
  kSpiProtectFull,
  kSpiProtectStatus,
  kSpiProtectNone,
  kSpiProtectCount,
};

struct SpiCommand {
  uint8_t opcode = 0;  // 0 = command absent
  uint8_t addressBytes = 0;
  uint8_t dummyBytes = 0;
};

struct SpiMaskValue {
  uint8_t mask = 0;
  uint8_t value = 0;
};

struct SpiPartDesc {
  std::string name;
  uint32_t size = 0;
  uint32_t pageSize = 0;  // 1 = byte programming
  uint32_t sectorSize = 0;
  uint8_t manufacturerId = 0;
  uint8_t deviceId1 = 0;
  uint8_t deviceId2 = 0;
  std::array<SpiCommand, kSpiCommandCount> commands{};
  SpiMaskValue busy;
  SpiMaskValue writeEnableLatch;
  std::array<SpiMaskValue, kSpiProtectCount> protection{};
};

}  // namespace flash
