#pragma once
// The SPI flash parts the ROM control recognises through the chip: five
// command sets (the opcodes of one line of parts with their address and
// dummy byte counts, and the status-register masks) and one constant row per
// part (name, geometry, the four identification bytes, 0 standing for any
// byte, and its command set). Detection walks the rows in order; rows that
// share an identification command share one transaction. The table ends
// with a row whose name is null.

#include <array>
#include <cstdint>
#include <span>

namespace devlib {

// One command: opcode (0: the part has none), address bytes, dummy bytes.
struct SPICommand {
  uint8_t opcode;
  uint8_t addressBytes;
  uint8_t dummyBytes;

  friend bool operator==(const SPICommand&, const SPICommand&) = default;
};

// A status test: (status & mask) == value.
struct SPIStatusPair {
  uint8_t mask;
  uint8_t value;

  bool Matches(uint8_t status) const { return (status & mask) == value; }
};

struct SPICommandSet {
  SPICommand readId;
  SPICommand chipErase;
  SPICommand blockErase;
  SPICommand writeEnable;
  SPICommand writeDisable;
  SPICommand readStatus;
  SPICommand writeStatus;
  SPICommand enableWriteStatus;
  SPICommand read;
  SPICommand pageProgram;
  SPIStatusPair busy;
  SPIStatusPair writeEnableLatch;
  std::array<SPIStatusPair, 4> writeProtect;  // the last one: fully unprotected
};

struct SPIPartEntry {
  const char* name;
  uint32_t size;
  uint32_t pageSize;    // read and program unit
  uint32_t sectorSize;  // erase unit
  std::array<uint8_t, 4> id;
  const SPICommandSet* commands;
};

// The 30 parts and the end row.
std::span<const SPIPartEntry> SPIPartTable();

}  // namespace devlib
