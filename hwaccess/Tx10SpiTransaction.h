#pragma once
// The SPI engine of the TX10 chips (ROM_SW): its registers, the ROM pads it
// shares with GPIO, and one transaction on it (a command of 1 to 4 bytes,
// then out bytes or in bytes), which the flash engine's TX10 driver and the
// device library's Talmo ROM control both run. The caller hands the pads
// and the page mirror to the engine around a transaction and reaches the
// registers its own way (Tx10Registers).

#include <cstdint>
#include <span>

namespace hwaccess {

// Register byte offsets in the chip's register window.
constexpr uint32_t mmPAGE_MIRROR_CNTL = 0x1604;  // bits 26-27 := 01 while the engine owns the ROM
constexpr uint32_t mmROM_SW_CNTL = 0x1618;       // bits 0-15 count, 16-17 command length - 1, 18 read
constexpr uint32_t mmROM_SW_STATUS = 0x161C;     // non-zero when a transfer is done
constexpr uint32_t mmROM_SW_COMMAND = 0x1620;    // command byte 0 in bits 0-7, bytes 1-3 in 24-31, 16-23, 8-15
constexpr uint32_t mmROM_SW_DATA_1 = 0x1624;     // data words from here, four bytes each
constexpr uint32_t mmGPIOPAD_MASK = 0x1798;      // ROM pads under GPIO control
constexpr uint32_t mmGPIOPAD_A = 0x179C;         // pad output values
constexpr uint32_t mmGPIOPAD_EN = 0x17A0;        // pad output enables
constexpr uint32_t mmGPIOPAD_Y = 0x17A4;         // pad input values

// 32-bit register access as the caller has it.
class Tx10Registers {
 public:
  virtual uint32_t ReadRegister(uint32_t offset) = 0;
  virtual void WriteRegister(uint32_t offset, uint32_t value) = 0;

 protected:
  ~Tx10Registers() = default;
};

struct Tx10Result {
  enum class Outcome {
    Done,
    // The status register kept a value after it was cleared; nothing started.
    StatusNotCleared,
    // The engine did not finish within the time allowed.
    NoAnswer,
  };
  Outcome outcome = Outcome::Done;
  // Done: command + out bytes, plus the in bytes taken; otherwise 0.
  uint32_t count = 0;
  // The status value read last.
  uint32_t status = 0;
};

constexpr uint32_t kTx10MaxCommandBytes = 4;
constexpr uint32_t kTx10MaxDataBytes = 256;

// Whether the engine takes a transaction of these lengths.
bool Tx10EngineTakes(uint32_t commandLength, uint32_t outLength, uint32_t inLength);

// Clears the status, loads the command word and the out words, starts the
// transfer and polls the status for at most timeoutTicks clock ticks, then
// clears it again and takes the in bytes (stored, or in compare mode compared
// with in, ending at the first difference). The lengths must be ones the
// engine takes.
Tx10Result RunTx10Transaction(Tx10Registers& registers, std::span<const uint8_t> command,
                              std::span<const uint8_t> out, std::span<uint8_t> in, bool compare,
                              uint32_t timeoutTicks);

}  // namespace hwaccess
