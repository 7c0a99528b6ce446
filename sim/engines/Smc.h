#pragma once
// The system management controller (SMC) of the Quessa TX20 chips (device
// IDs 9440-945F, 9480-949F, 9540-955F): a microcontroller with 48 KB of
// SRAM that, once booted from a firmware image in that SRAM, switches the
// chip between the three performance levels of the state it is told to run.
// Its registers (byte offsets; dword indexes in brackets):
//
//   0x200 SMC_IND_INDEX [128]  bits 0-15 the SRAM byte address (bits 0-1
//                              ignored); bit 16 and above kept as written
//   0x204 SMC_IND_DATA  [129]  the SRAM dword at that address, big-endian:
//                              the most significant byte at the address. At
//                              0xC000 and above reads all ones, writes are
//                              dropped. Fault smc_sram_stuck: writes are lost
//   0x208 SMC_CNTL      [130]  bit 0 reset released, bit 11 clock on; the
//                              write that makes both set boots the SMC: it
//                              checks the image header at 0x0100 ("VSMC",
//                              image letter, length of the image from
//                              0x0100 at 0x0108, CRC-32 of 0x0120 to the end
//                              at 0x010C, all big-endian) and the reset
//                              vector (0x23C) pointing into the image past
//                              the header; a bad image halts it, silent.
//                              Clearing either bit stops it
//   0x20C SMC_MSG       [131]  bits 0-7 the host's message, bits 8-15 the
//                              answer: a write stores the value as written;
//                              a running SMC answers 20 us later in bits
//                              8-15: 1 for 0x13+n (n = 0-2: the highest level
//                              becomes 2-n; 0x15 so forces the low level),
//                              0x16, 0x17 and 0x20 (the driver state at SRAM
//                              0xB1EC, whose levels carry the codes 10, 11,
//                              12, becomes the active state), 0xFF for any
//                              other message. A stopped or halted SMC never
//                              answers. Faults: smc_silent (never answers),
//                              smc_refuses (answers 0xFE), smc_silent_after
//                              (answers that many messages, then none)
//   0x218-0x23C [134-143]      the interrupt vectors of SRAM 0xFFD8-0xFFFF
//   0x668 [410]                (read only) the busy count of the last sample
//   0x66C [411]                bits 4-7 (read only) the level the SMC runs;
//                              both show their power-on values while the SMC
//                              runs no state
//
// While the active state runs, its level follows the board's activity
// (`dpm.activity_percent`): from the low level up, a level is left for the
// next while the busy count of its sampling period (activity x period / 200)
// is above its raising threshold, up to the highest level allowed. The busy
// count shown is that of the level reached. The registers' power-on values
// are the plain registers' (the machine file's `registers`); everything else
// of the chip is plain registers.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/bus/Clock.h"
#include "sim/config/Fault.h"
#include "sim/regs/RegisterTable.h"

namespace sim {

class Smc : public RegisterBlock {
 public:
  static constexpr uint32_t kIndex = 0x200;
  static constexpr uint32_t kData = 0x204;
  static constexpr uint32_t kControl = 0x208;
  static constexpr uint32_t kMailbox = 0x20C;
  static constexpr uint32_t kFirstVector = 0x218;
  static constexpr uint32_t kResetVector = 0x23C;
  static constexpr uint32_t kBusyCount = 0x668;
  static constexpr uint32_t kLevelStatus = 0x66C;
  static constexpr uint32_t kSramSize = 0xC000;
  static constexpr uint32_t kImageStart = 0x0100;
  static constexpr uint32_t kImageBody = 0x0120;
  static constexpr uint32_t kDriverState = 0xB1EC;
  static constexpr uint32_t kControlRunning = 1u << 0 | 1u << 11;
  static constexpr uint64_t kAnswerNs = 20'000;
  static constexpr uint8_t kAnswerOk = 1;
  static constexpr uint8_t kAnswerUnknown = 0xFF;
  static constexpr uint8_t kAnswerRefused = 0xFE;
  static constexpr RegisterField kAnswer{.name = "ANSWER", .shift = 8, .width = 8};
  static constexpr RegisterField kLevel{.name = "LEVEL", .shift = 4, .width = 4};
  static constexpr RegisterField kMailboxFields[] = {{.name = "MESSAGE", .shift = 0, .width = 8}, kAnswer};
  static constexpr RegisterField kStatusFields[] = {kLevel};
  static constexpr RegisterRow kRows[] = {
      {.offset = kIndex, .name = "SMC_IND_INDEX"},
      {.offset = kData, .name = "SMC_IND_DATA", .hook = RegisterHook::kReadWrite},
      {.offset = kControl, .name = "SMC_CNTL", .hook = RegisterHook::kWrite},
      {.offset = kMailbox, .name = "SMC_MSG", .hook = RegisterHook::kReadWrite, .fields = kMailboxFields},
      {.offset = 0x218, .name = "SMC_ISR_FFD8"},
      {.offset = 0x21C, .name = "SMC_ISR_FFDC"},
      {.offset = 0x220, .name = "SMC_ISR_FFE0"},
      {.offset = 0x224, .name = "SMC_ISR_FFE4"},
      {.offset = 0x228, .name = "SMC_ISR_FFE8"},
      {.offset = 0x22C, .name = "SMC_ISR_FFEC"},
      {.offset = 0x230, .name = "SMC_ISR_FFF0"},
      {.offset = 0x234, .name = "SMC_ISR_FFF4"},
      {.offset = 0x238, .name = "SMC_ISR_FFF8"},
      {.offset = kResetVector, .name = "SMC_ISR_FFFC"},
      {.offset = kBusyCount, .name = "CG_BUSY_COUNT", .read_only = ~0u, .hook = RegisterHook::kRead},
      {.offset = kLevelStatus, .name = "TARGET_AND_CURRENT_PROFILE_INDEX", .read_only = kLevel.Mask(),
       .hook = RegisterHook::kRead, .fields = kStatusFields},
  };

  enum class Boot : uint8_t { kStopped, kRunning, kHalted };

  // One level of a state as the SMC reads it from SRAM.
  struct Level {
    uint8_t code;
    uint32_t activity_thresholds;
    uint32_t sampling_period;
  };
  using State = std::array<Level, 3>;

  // activity_percent: the board's activity (0-200); faults: smc_* and the
  // number of messages smc_silent_after lets through.
  Smc(const Clock& clock, uint32_t activity_percent, const FaultConfig& faults);

  // Takes the power-on values of its registers from the plain registers
  // (the machine file's `registers`), then claims them.
  void Attach(RegisterFile& registers) override;

  Boot boot() const { return boot_; }
  // Every message the host posted, in order, whether answered or not.
  const std::vector<uint8_t>& messages() const { return messages_; }
  // The state the SMC runs, once a switch was accepted.
  const std::optional<State>& active() const { return active_; }
  // Whether the SMC runs and has a state to run.
  bool Runs() const;
  uint32_t CurrentLevel() const;
  // The SRAM as the SMC sees it.
  uint8_t Byte(uint32_t address) const { return sram_.at(address); }
  uint32_t Dword(uint32_t address) const;

 private:
  uint32_t OnRead(const RegisterRow& row, uint32_t value) override;
  void OnWrite(const RegisterRow& row, uint32_t value) override;

  uint32_t Address() const { return Value(kIndex) & 0xFFFC; }
  void Start();
  bool ImageValid() const;
  void Post(uint8_t message);
  uint8_t Answer(uint8_t message);
  std::optional<State> ReadState(uint32_t address) const;
  // The busy count at a level of the active state.
  uint32_t BusyAt(uint32_t level) const;

  const Clock& clock_;
  uint32_t activity_percent_;
  bool silent_;
  bool refuses_;
  bool sram_stuck_;
  std::optional<uint32_t> answers_left_;
  std::array<uint8_t, kSramSize> sram_{};
  Boot boot_ = Boot::kStopped;
  std::vector<uint8_t> messages_;
  std::optional<State> active_;
  uint32_t highest_ = 2;
  std::optional<uint64_t> answer_at_;
  uint8_t answer_ = 0;
};

}  // namespace sim
