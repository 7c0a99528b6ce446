#pragma once
// The graphics chip's serial-ROM engine (SEPROM): two control registers and
// the ROM window, turned into SPI transactions on the serial flash.
//
// Control 1: bits 0-7 the command class (0 read or program, 0x01 command
// without data, 0x02 write disable, 0x08 command with one data byte, 0x10
// status read), bits 8 and 12 busy (read only), bit 9 page-program mode with
// length - 1 in bits 16-23, bit 13 an addressed command. Control 2: bits
// 16-23 the opcode, bits 24-31 the high address byte of an addressed
// command, whose low 16 address bits are the offset of the window write that
// starts it. In class 0 a window read returns flash data (a running read goes
// on while the addresses follow each other); in class 0x10 it returns the
// status register. A window write to byte 0 starts the command of classes
// 1, 2 and 8 (the written byte is the data byte of class 8); a window write
// anywhere starts the addressed command.
//
// Class 0 writes program, but only when armed: a class-0 write of control 1
// arms programming and the first following window access decides it; a read
// disarms (later writes are idle no-ops until control 1 is written again), a
// write programs, one byte per write in byte mode or one page program per
// page-mode block.
//
// The engine stays busy for as long as its SPI transfer takes on the
// machine's virtual clock, and a window read waits for its SPI bytes; a stuck engine reports busy forever and starts
// nothing.

#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/parts/SpiFlash.h"

namespace sim {

class SepromEngineModel {
 public:
  static constexpr uint32_t kControl1 = 0x1C0;
  static constexpr uint32_t kControl2 = 0x1C4;
  static constexpr uint32_t kBusyBits = 0x1100;
  static constexpr uint32_t kPageMode = 0x200;
  static constexpr uint32_t kAddressed = 0x2000;
  // SPI clock of the engine, 2 MHz: one byte every 4 us. A window read that
  // needs SPI bytes stalls the bus until they are in.
  static constexpr uint64_t kByteNs = 4000;

  enum Class : uint32_t {
    kClassData = 0x00,
    kClassCommand = 0x01,
    kClassWriteDisable = 0x02,
    kClassDataByte = 0x08,
    kClassStatus = 0x10,
  };

  struct Faults {
    bool stuck_busy = false;
  };

  SepromEngineModel(SpiFlash& flash, Clock& clock);
  SepromEngineModel(const SepromEngineModel&) = delete;
  SepromEngineModel& operator=(const SepromEngineModel&) = delete;

  uint32_t ReadControl1() const;
  uint32_t ReadControl2() const { return control2_; }
  void WriteControl1(uint32_t value);
  void WriteControl2(uint32_t value) { control2_ = value; }

  uint8_t ReadWindow(uint32_t offset);
  void WriteWindow(uint32_t offset, uint8_t value);

  SpiFlash& flash() { return flash_; }
  Faults& faults() { return faults_; }

 private:
  enum class Arming { kDisarmed, kArmed, kProgramming };
  enum class Stream { kNone, kRead, kStatus };

  uint32_t CommandClass() const { return control1_ & 0xFF; }
  bool Busy() const;
  void Run(uint64_t bytes);
  void EndTransaction();
  uint8_t ReadData(uint32_t offset);
  uint8_t ReadStatus();
  void Program(uint32_t offset, uint8_t value);
  void StartCommand(uint32_t offset, uint8_t value);
  void SendAddress(uint32_t address);

  SpiFlash& flash_;
  Clock& clock_;
  Faults faults_;
  uint32_t control1_ = 0;
  uint32_t control2_ = 0;
  uint64_t busy_until_ = 0;
  Arming arming_ = Arming::kDisarmed;
  Stream stream_ = Stream::kNone;
  uint32_t next_address_ = 0;
  uint32_t page_bytes_ = 0;  // bytes of the page program being sent
};

}  // namespace sim
