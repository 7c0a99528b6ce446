/*
 * Runs ROM_SW transfers and aperture reads on the flash, both gated on the pads being handed over.
 * A transfer completes its SPI exchange immediately and only sets a deadline, which Status checks
 * lazily. The aperture keeps a READ open between calls, and every other flash access ends it
 * first.
 */
#include "sim/engines/Tx10SpiEngine.h"

#include <algorithm>

namespace sim {
namespace {

constexpr uint8_t kReadOpcode = 0x03;
constexpr uint32_t kMaxBytes = Tx10SpiEngine::kDataWords * 4;
constexpr uint32_t kReadBit = 0x40000;

}  // namespace

Tx10SpiEngine::Tx10SpiEngine(SpiFlash& flash, GpioSpiPads& pads, Clock& clock)
    : flash_(flash), pads_(pads), clock_(clock) {}

void Tx10SpiEngine::Write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kPageMirrorCntl: page_mirror_ = value; break;
    case kControl: Start(value); break;
    case kCommand: command_ = value; break;
    case kStatus:
      // Only a write of 0 clears done; other values are ignored.
      if (value == 0) done_ = false;
      break;
    // Any other offset is taken as a data word, counted in dwords from ROM_SW_DATA_1.
    default: data_[(offset - kData) / 4] = value; break;
  }
}

uint8_t Tx10SpiEngine::CommandByte(uint32_t index) const {
  // Index 0 sits in bits 0-7; indexes 1-3 run from bits 24-31 down.
  constexpr std::array<uint32_t, 4> kShift{0, 24, 16, 8};
  return static_cast<uint8_t>(command_ >> kShift[index]);
}

uint8_t Tx10SpiEngine::OutByte(uint32_t index) const {
  // Byte 5 comes from bits 16-23 of data word 1.
  return static_cast<uint8_t>(data_[index / 4] >> (24 - 8 * (index % 4)));
}

void Tx10SpiEngine::StoreInByte(uint32_t index, uint8_t value) {
  uint32_t& word = data_[index / 4];
  const uint32_t shift = 8 * (index % 4);
  // Incoming byte 5 goes to bits 8-15 of word 1, leaving the other bits as they were.
  word = (word & ~(0xFFu << shift)) | uint32_t{value} << shift;
}

void Tx10SpiEngine::Start(uint32_t control) {
  // The transfer shares the chip select, so an open aperture READ must be closed first.
  EndRead();
  control_ = control;
  const uint32_t command_length = ((control >> 16) & 3) + 1;
  // The count is capped at 256 bytes, the size of the data words.
  const uint32_t count = std::min(control & 0xFFFF, kMaxBytes);
  const bool read = (control & kReadBit) != 0;
  const bool connected = pads_.HandedOver();
  if (connected) flash_.Select();
  for (uint32_t i = 0; i < command_length && connected; ++i) flash_.Exchange(CommandByte(i));
  for (uint32_t i = 0; i < count; ++i) {
    if (read) {
      // Without the pads, read bytes float high but the transfer still takes its time.
      StoreInByte(i, connected ? flash_.Exchange(0) : 0xFF);
    } else if (connected) {
      flash_.Exchange(OutByte(i));
    }
  }
  if (connected) flash_.Deselect();
  running_ = true;
  // A 4-byte command with 16 data bytes finishes 20 * 4000 ns = 80 us later.
  done_at_ = clock_.After((command_length + count) * kByteNs);
}

void Tx10SpiEngine::EndRead() {
  if (!reading_) return;
  reading_ = false;
  flash_.Deselect();
}

uint8_t Tx10SpiEngine::ReadAperture(uint32_t offset) {
  if (!pads_.HandedOver()) {
    EndRead();
    return 0xFF;
  }
  // Only the next consecutive offset continues the open READ.
  if (!reading_ || next_address_ != offset) {
    EndRead();
    flash_.Select();
    flash_.Exchange(kReadOpcode);
    flash_.Exchange(static_cast<uint8_t>(offset >> 16));
    flash_.Exchange(static_cast<uint8_t>(offset >> 8));
    flash_.Exchange(static_cast<uint8_t>(offset));
    reading_ = true;
    clock_.Advance(4 * kByteNs);  // the READ command and its address
  }
  next_address_ = offset + 1;
  clock_.Advance(kByteNs);
  return flash_.Exchange(0);
}

}  // namespace sim
