#pragma once
// The SPI ROM engine of TX10 chips (ROM_SW) and their ROM aperture, sharing
// the flash with the GPIO pads the engine borrows. Both reach the flash only
// while the four SPI pads are handed over (their GPIO mask bits clear);
// otherwise their signals go nowhere and data in floats high.
//
// Registers: PAGE_MIRROR_CNTL (plain), ROM_SW_CNTL (a write starts a
// transfer: bits 0-15 byte count, at most 256; bits 16-17 command length - 1;
// bit 18 read), ROM_SW_STATUS (1 once the transfer is done; written 0 to
// clear), ROM_SW_COMMAND (command byte 0 in bits 0-7, bytes 1, 2, 3 in bits
// 24-31, 16-23, 8-15) and 64 data words from ROM_SW_DATA_1: outgoing bytes
// packed from bits 24-31 down, incoming bytes stored from bits 0-7 up. A
// transfer takes its bytes' time on the machine's virtual clock.
//
// Aperture reads fetch the flash with READ commands at the same clock; a read
// at the next address goes on with the running command.

#include <array>
#include <cstdint>

#include "sim/bus/Clock.h"
#include "sim/engines/GpioSpiPads.h"
#include "sim/parts/SpiFlash.h"

namespace sim {

class Tx10SpiEngine {
 public:
  static constexpr uint32_t kPageMirrorCntl = 0x1604;
  static constexpr uint32_t kControl = 0x1618;
  static constexpr uint32_t kStatus = 0x161C;
  static constexpr uint32_t kCommand = 0x1620;
  static constexpr uint32_t kData = 0x1624;
  static constexpr uint32_t kDataWords = 64;
  // SPI clock of the engine, 2 MHz: one byte every 4 us.
  static constexpr uint64_t kByteNs = 4000;

  struct Faults {
    bool status_stuck = false;  // the status reads 1 whatever is written
    bool never_done = false;    // a transfer never reports done
  };

  Tx10SpiEngine(SpiFlash& flash, GpioSpiPads& pads, Clock& clock);
  Tx10SpiEngine(const Tx10SpiEngine&) = delete;
  Tx10SpiEngine& operator=(const Tx10SpiEngine&) = delete;

  uint32_t Read(uint32_t offset) {
    switch (offset) {
      case kPageMirrorCntl: return page_mirror_;
      case kControl: return control_;
      case kCommand: return command_;
      case kStatus: return Status();
      default: return data_[(offset - kData) / 4];
    }
  }
  void Write(uint32_t offset, uint32_t value);
  // Pad register writes go through the engine, which ends a running
  // aperture read before the pads change.
  void WritePad(uint32_t offset, uint32_t value) {
    if (reading_) EndRead();
    pads_.Write(offset, value);
  }

  uint8_t ReadAperture(uint32_t offset);

  Faults& faults() { return faults_; }

 private:
  // ROM_SW_STATUS: a running transfer is done once its deadline is reached.
  uint32_t Status() {
    if (running_ && !faults_.never_done && clock_.Reached(done_at_)) {
      running_ = false;
      done_ = true;
    }
    return done_ || faults_.status_stuck ? 1 : 0;
  }
  void Start(uint32_t control);
  uint8_t CommandByte(uint32_t index) const;
  uint8_t OutByte(uint32_t index) const;
  void StoreInByte(uint32_t index, uint8_t value);
  void EndRead();

  SpiFlash& flash_;
  GpioSpiPads& pads_;
  Clock& clock_;
  Faults faults_;
  uint32_t page_mirror_ = 0;
  uint32_t control_ = 0;
  uint32_t command_ = 0;
  std::array<uint32_t, kDataWords> data_{};
  bool done_ = false;
  bool running_ = false;
  uint64_t done_at_ = 0;
  bool reading_ = false;  // an aperture READ is running
  uint32_t next_address_ = 0;
};

}  // namespace sim
