#pragma once
// The memory-controller registers of the Talmo and Quessa chips that have
// behaviour; every other memory-controller register (RAMCFG, CHMAP, the pad
// controls, the sequencer timings, the memory PLL at 0x600/0x608) is a plain
// register of the register file.
//
// Talmo, the copy engine, which copies within the frame buffer:
//
//   0x8600 COPY_SRC     source, a memory-controller address
//   0x8604 COPY_DST     destination
//   0x8608 COPY_CMD     write: bit 31 starts a copy of bits 0-20 bytes (whole
//                       dwords); the copy is done when the write returns
//   0x8620 COPY_STATUS  read only: 0 (idle)
//
// A memory-controller address is the frame-buffer address plus the frame
// buffer's start, register 0x2180 bits 0-15 << 24.
//
// Quessa, the channel broadcast and the MC I/O debug space:
//
//   0x2000 MC_CONFIG        bits 0-3: the channels a write of a channel
//                           register reaches; bits 4-5: the channel a read
//                           answers from. Power-on 0x0000000F.
//   0x295C MC_SEQ_FIFO_CTL  a channel register: one value per channel
//   0x2A44 MC_IO_DEBUG_INDEX, 0x2A48 MC_IO_DEBUG_DATA
//                           the MC I/O debug registers by index (0-0x1FF)

#include <array>
#include <cstdint>

#include "sim/engines/FrameBuffer.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class TalmoCopyEngine : public RegisterBlock {
 public:
  static constexpr uint32_t kFrameBufferLocation = 0x2180;
  static constexpr uint32_t kSource = 0x8600;
  static constexpr uint32_t kDestination = 0x8604;
  static constexpr uint32_t kCommand = 0x8608;
  static constexpr uint32_t kStatus = 0x8620;
  static constexpr RegisterField kByteCount{.name = "BYTE_COUNT", .shift = 0, .width = 21};
  static constexpr RegisterField kStart{.name = "START", .shift = 31};
  static constexpr RegisterField kCommandFields[] = {kByteCount, kStart};
  static constexpr RegisterRow kRows[] = {
      {.offset = kSource, .name = "COPY_SRC"},
      {.offset = kDestination, .name = "COPY_DST"},
      {.offset = kCommand, .name = "COPY_CMD", .hook = RegisterHook::kWrite, .fields = kCommandFields},
      {.offset = kStatus, .name = "COPY_STATUS", .read_only = ~0u},
  };

  explicit TalmoCopyEngine(FrameBuffer& memory) : RegisterBlock(kRows), memory_(memory) {}
  void Attach(RegisterFile& registers) override;

 private:
  void OnWrite(const RegisterRow& row, uint32_t value) override;

  FrameBuffer& memory_;
  RegisterFile* registers_ = nullptr;
};

class QuessaMcChannels : public RegisterBlock {
 public:
  static constexpr uint32_t kMcConfig = 0x2000;
  static constexpr uint32_t kFifoCtl = 0x295C;
  static constexpr uint32_t kChannels = 4;
  static constexpr RegisterField kWriteChannels{.name = "WRITE_CHANNELS", .shift = 0, .width = 4};
  static constexpr RegisterField kReadChannel{.name = "READ_CHANNEL", .shift = 4, .width = 2};
  static constexpr RegisterField kMcConfigFields[] = {kWriteChannels, kReadChannel};
  static constexpr RegisterRow kRows[] = {
      {.offset = kMcConfig, .name = "MC_CONFIG", .reset = 0xF, .fields = kMcConfigFields},
      {.offset = kFifoCtl, .name = "MC_SEQ_FIFO_CTL", .hook = RegisterHook::kReadWrite},
  };
  static constexpr IndexedBankLayout kDebugSpace = {0x2A44, 0x2A48, 0x1FF, 0};

  QuessaMcChannels() : RegisterBlock(kRows) {}
  void Attach(RegisterFile& registers) override;

  uint32_t Channel(uint32_t channel) const { return fifo_[channel]; }
  // Writes seen per channel, for tests of the broadcast.
  uint32_t Writes(uint32_t channel) const { return writes_[channel]; }
  IndexedRegisters& debug() { return debug_; }

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;

  std::array<uint32_t, kChannels> fifo_{};
  std::array<uint32_t, kChannels> writes_{};
  IndexedRegisters debug_{kDebugSpace};
};

}  // namespace sim
