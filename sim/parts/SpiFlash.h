#pragma once
// A serial NOR flash or serial EEPROM as it behaves on its SPI pins, one byte
// at a time. Chip select low begins a command; each clocked byte goes in and
// one comes out at the same time; chip select high ends the command and
// starts whatever it asked for (page program, erase, status write), which
// keeps the write-in-progress bit set until its deadline on the machine's
// virtual clock. The part row (SpiFlashParts.h) supplies geometry, the ID
// answers, the command family, block protection and cycle times.
//
// As on the real parts: a program or erase without the write-enable latch,
// or aimed at a block-protected range, is not executed; a command other than
// read status while the part is busy is ignored; an opcode the part does not
// know leaves data out floating (0xFF); an erase or status write whose chip
// select does not rise right after its last byte is not executed; page
// program wraps within its page and can only clear bits.
//
// The front ends of the adapter (SEPROM engine, bridge index/data pair, GPIO
// pads, TX10 engine) own one and drive its pins. Faults can be switched on
// for reliability tests, and every command is logged.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/parts/SpiFlashParts.h"

namespace sim {

// Bits of one byte of the array.
struct SpiBitFault {
  uint32_t address;
  uint8_t mask;
};

struct SpiFlashFaults {
  bool absent = false;           // no part on the bus: data out floats high
  bool stuck_busy = false;       // WIP reads 1 and the part takes no command
  bool erase_hangs = false;      // an erase starts but never completes
  bool write_protected = false;  // program, erase and status writes are refused
  std::vector<SpiBitFault> unprogrammable;  // bits that stay 1 when programmed
  std::vector<SpiBitFault> unerasable;      // bits that stay 0 when erased
  // Weak cells: bits that read back inverted on every other read of their
  // byte, so two reads of the same range differ.
  std::vector<SpiBitFault> unstable;
  // The part stops answering once this many bytes have been programmed (a cut
  // in the middle of a write).
  std::optional<uint32_t> cut_after_bytes;
  // Worn status cells: non-volatile status bits that a status write can
  // clear but never set again.
  uint8_t status_unsettable = 0;
};

// One command seen on the bus, from chip select low to high.
struct SpiFlashCommand {
  uint8_t opcode;
  std::optional<uint32_t> address;  // when the command takes one and all of it arrived
  uint32_t data_bytes;              // bytes clocked after the opcode and address

  bool operator==(const SpiFlashCommand&) const = default;
};

class SpiFlash {
 public:
  SpiFlash(const SpiFlashPart& part, Clock& clock);
  SpiFlash(const SpiFlash&) = delete;
  SpiFlash& operator=(const SpiFlash&) = delete;

  const SpiFlashPart& Part() const { return part_; }

  // The SPI pins.
  void Select();                   // chip select low
  uint8_t Exchange(uint8_t input); // one byte in, one byte out
  // The byte the part drives on data out during the next byte slot; it never
  // depends on the byte clocked in during that slot, so a pin-level front end
  // can present its bits while the input bits arrive.
  uint8_t Output() const;
  void Deselect();                 // chip select high
  bool Selected() const { return selected_; }
  void SetWriteProtectPin(bool low) { write_protect_low_ = low; }

  // Contents and the non-volatile status bits (block protection, SRWD), for
  // the machine file. Load refuses an image larger than the part and fills
  // the rest of a smaller one with 0xFF.
  bool Load(std::span<const uint8_t> image);
  std::vector<uint8_t> Save() const { return array_; }
  uint8_t Stored(uint32_t offset) const { return offset < array_.size() ? array_[offset] : 0xFF; }
  uint8_t NonVolatileStatus() const { return protection_; }
  void SetNonVolatileStatus(uint8_t value) { protection_ = value & WritableStatus(); }

  SpiFlashFaults& Faults() { return faults_; }
  const std::vector<SpiFlashCommand>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  enum class Command {
    kUnknown,
    kRead,
    kPageProgram,
    kSectorErase,
    kChipErase,
    kWriteEnable,
    kWriteDisable,
    kReadStatus,
    kWriteStatus,
    kEnableWriteStatus,
    kReadId,
  };

  Command Decode(uint8_t opcode);
  void Begin(uint8_t opcode);
  void Input(uint8_t input);
  // Where the first data byte after the address goes or comes from.
  uint32_t FirstDataPosition() const;
  void Execute(bool status_write_armed);
  void LogCommand();

  bool CycleEnded() const;
  void Settle();
  bool Busy() const;
  uint8_t Status() const;
  uint8_t WritableStatus() const;
  bool Protected(uint32_t start, uint32_t length) const;
  bool CutReached() const;
  void StartCycle(uint64_t duration_ns, bool erase);

  void WriteStatus(bool armed);
  void PageProgram();
  void SectorErase();
  void ChipErase();
  void EraseRange(uint32_t start, uint32_t length);

  const SpiFlashPart& part_;
  Clock& clock_;
  std::vector<uint8_t> array_;
  SpiFlashFaults faults_;
  std::vector<SpiFlashCommand> log_;

  // Status register and the cycle in progress.
  uint8_t protection_ = 0;  // BP bits and SRWD
  bool write_enable_ = false;
  bool busy_ = false;
  bool busy_forever_ = false;
  uint64_t deadline_ = 0;
  bool write_protect_low_ = false;
  bool status_write_armed_ = false;
  bool dead_ = false;
  uint32_t programmed_bytes_ = 0;
  uint32_t weak_reads_ = 0;  // reads of bytes with weak cells so far

  // The command being clocked in.
  bool selected_ = false;
  bool ignored_ = false;
  Command command_ = Command::kUnknown;
  uint8_t opcode_ = 0;
  uint32_t bytes_ = 0;
  uint32_t address_ = 0;
  uint32_t address_bytes_ = 0;
  const SpiIdAnswer* id_ = nullptr;
  // Where the next data byte goes or comes from: the array address of a
  // read, the page buffer offset of a program.
  uint32_t cursor_ = 0;
  std::vector<int16_t> page_;  // page buffer of a program, -1 = not loaded
  uint8_t status_input_ = 0;
};

}  // namespace sim
