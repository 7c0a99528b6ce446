#pragma once
// Registers and codes of the chip's SEPROM engine, the serial-ROM master
// that the SEPROM driver reaches directly and the bridge driver through the
// bridge chip's index/data pair.

#include <cstdint>

namespace flash::seprom {

constexpr uint32_t kControl1 = 0x1C0;
constexpr uint32_t kControl2 = 0x1C4;

// Control 1.
constexpr uint32_t kBusy = 0x1100;
constexpr uint32_t kKept = 0x400;
constexpr uint32_t kRun = 0x9000000;
constexpr uint32_t kPageMode = 0x200;
constexpr uint32_t kAddressed = 0x2000;
enum CommandClass : uint32_t {
  kClassCommand = 0x01,
  kClassWriteDisable = 0x02,
  kClassDataByte = 0x08,
  kClassStatus = 0x10,
};
// Control 2: the opcode field, and the opcode with address byte 2.
constexpr uint32_t kOpcodeKept = 0xFF00FFFF;
constexpr uint32_t kAddressKept = 0xF000FFFF;

enum Opcode : uint32_t {
  kWriteStatus = 0x01,
  kWriteDisableOp = 0x04,
  kReadStatus = 0x05,
  kWriteEnableOp = 0x06,
  kEnableWriteStatus = 0x50,
  kChipEraseSst = 0x60,
  kChipEraseAt25f = 0x62,
  kChipEraseStm25p = 0xC7,
  kSectorErase = 0xD8,
};

// SPI status.
constexpr uint32_t kWip = 0x01;
constexpr uint32_t kWel = 0x02;
constexpr uint32_t kBlockProtect = 0x0C;

}  // namespace flash::seprom
