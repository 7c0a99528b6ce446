#include "sim/engines/MemoryControllers.h"

#include <algorithm>

#include "sim/regs/RegisterFile.h"

namespace sim {

TalmoCopyEngine::TalmoCopyEngine(const Clock& clock, FrameBuffer& memory)
    : RegisterBlock(kRows), clock_(clock), memory_(memory) {
  memory_.SetPending(this);
}

TalmoCopyEngine::~TalmoCopyEngine() { memory_.SetPending(nullptr); }

void TalmoCopyEngine::Attach(RegisterFile& registers) {
  registers_ = &registers;
  RegisterBlock::Attach(registers);
}

uint32_t TalmoCopyEngine::OnRead(const RegisterRow& row, uint32_t value) {
  if (row.offset != kStatus) return value;
  Settle();
  return kBusy.Deposit(0, busy() ? 1 : 0);
}

void TalmoCopyEngine::OnWrite(const RegisterRow& row, uint32_t value) {
  Settle();
  if (row.offset != kCommand || kStart.Extract(value) == 0 || busy()) return;
  const uint64_t start = uint64_t{registers_->Stored(kFrameBufferLocation) & 0xFFFF} << 24;
  source_ = Value(kSource) - start;
  destination_ = Value(kDestination) - start;
  length_ = kByteCount.Extract(value) & ~3u;
  done_ = 0;
  started_ns_ = clock_.Now();
}

void TalmoCopyEngine::Settle() {
  if (!busy()) return;
  const uint64_t due = std::min(length_, (clock_.Now() - started_ns_) * kBytesPerUs / 1000 & ~uint64_t{3});
  if (due <= done_) return;
  memory_.CopyDwords(source_ + done_, destination_ + done_, due - done_);
  done_ = due;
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
    if ((FieldValue(kMcConfig, kWriteChannels) >> channel & 1) == 0) continue;
    fifo_[channel] = value;
    ++writes_[channel];
  }
}

}  // namespace sim
