/*
 * Gives behaviour to two register blocks. The Talmo copy engine copies dwords within the frame
 * buffer when a command write has the start bit. The Quessa block stores a FIFO_CTL write for each
 * channel MC_CONFIG selects and answers reads from one of them.
 */
#include "sim/engines/MemoryControllers.h"

#include "sim/regs/RegisterFile.h"

namespace sim {

void TalmoCopyEngine::Attach(RegisterFile& registers) {
  registers_ = &registers;
  RegisterBlock::Attach(registers);
}

void TalmoCopyEngine::OnWrite(const RegisterRow& row, uint32_t value) {
  if (row.offset != kCommand || kStart.Extract(value) == 0) return;
  // For example, register 0x2180 holding 1 puts the start at 0x1000000, so a source of 0x1000400
  // reads frame-buffer offset 0x400.
  const uint64_t start = uint64_t{registers_->Stored(kFrameBufferLocation) & 0xFFFF} << 24;
  const uint64_t source = Value(kSource) - start;
  const uint64_t destination = Value(kDestination) - start;
  // The copy finishes within this write. A count that is not a multiple of 4 rounds up: a count of
  // 6 copies 8 bytes.
  for (uint32_t done = 0; done < kByteCount.Extract(value); done += 4) {
    memory_.Write(destination + done, memory_.Read(source + done));
  }
}

void QuessaMcChannels::Attach(RegisterFile& registers) {
  RegisterBlock::Attach(registers);
  debug_.Attach(registers);
}

uint32_t QuessaMcChannels::OnRead(const RegisterRow& row, uint32_t value) {
  if (row.offset != kFifoCtl) return value;
  return fifo_[FieldValue(kMcConfig, kReadChannel)];
}

void QuessaMcChannels::OnWrite(const RegisterRow& row, uint32_t value) {
  if (row.offset != kFifoCtl) return;
  for (uint32_t channel = 0; channel < kChannels; ++channel) {
    // Each set bit of bits 0-3 selects one channel; the power-on value 0xF reaches all four.
    if ((FieldValue(kMcConfig, kWriteChannels) >> channel & 1) == 0) continue;
    fifo_[channel] = value;
    ++writes_[channel];
  }
}

}  // namespace sim
