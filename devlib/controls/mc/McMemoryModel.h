#pragma once
// The memory configuration as the Quessa-generation memory controllers keep
// it (MC_ARB_RAMCFG, MC_SHARED_CHMAP, MC_ARB_BANKMAP, MC_SEQ_MISC0/1): the
// configuration items, pattern-based memory sizing, the channel-map text,
// the memory-type detection and the AC-timing printout. Shared by the
// Quessa and the Lorvin memory controllers, which differ in a few named
// points (Variant). Owned by its control; reaches hardware through the
// control's device.

#include <cstdint>
#include <string>

#include "devlib/controls/mc/CMcControl.h"

namespace devlib {

class CDevice;

class McMemoryModel {
 public:
  enum class Variant { kQuessa, kLorvin };

  McMemoryModel(CDevice* device, Variant variant) : device_(device), variant_(variant) {}

  // Sizing reaches the frame buffer through the owning control.
  int GetConfig(CMcControl& control, McConfigItem item, int* value);
  int SetConfig(McConfigItem item, unsigned value);
  uint64_t MappedSize();
  uint64_t DetectMemorySize(CMcControl& control);
  int GetChannelMap(char* text);
  // "DDR1", "DDR2", "DDR3", "GDDR3", "GDDR4", "GDDR5" or "MEM", kept as the
  // last detected memory type.
  const std::string& DetectType();
  int PrintACTiming();

  static constexpr uint32_t kMclkPwrmgtCntl = 0x648;
  static constexpr uint32_t kMcConfig = 0x2000;
  static constexpr uint32_t kChmap = 0x2004;
  static constexpr uint32_t kBankmap = 0x275C;
  static constexpr uint32_t kRamcfg = 0x2760;
  static constexpr uint32_t kSeqMisc0 = 0x2A00;
  static constexpr uint32_t kSeqMisc1 = 0x2A04;

 private:
  uint32_t Reg(uint32_t offset);
  void WriteBack(uint32_t offset, uint32_t value);
  void SetBits(uint32_t offset, uint32_t mask, unsigned shift, uint32_t value);
  uint32_t MemoryClock();

  CDevice* device_;
  Variant variant_;
  std::string type_ = "MEM";
};

}  // namespace devlib
