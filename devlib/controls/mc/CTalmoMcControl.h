#pragma once
// The memory controller of the Talmo family: pad settings in the sequencer
// and I/O pad-control registers of two channels with two instances each
// (the pad model of CPadMcControl), its register table, the memory
// configuration in RAMCFG/CHMAP/BANKMAP, a memory test through the copy
// engine, clock and DLL resynchronisation. Created by the Talmo device.

#include "devlib/controls/mc/CPadMcControl.h"

namespace devlib {

class CTalmoMcControl : public CPadMcControl {
 public:
  explicit CTalmoMcControl(CDevice* device);

  std::unique_ptr<CMcControl> Clone() const override;
  int GetChannelMap(char* text) override;
  int SetChannelMap(const char* text) override;
  int GetConfig(McConfigItem item, int* value) override;
  int SetConfig(McConfigItem item, unsigned value) override;
  // Not available on this family: 0.
  uint64_t DetectMemorySize() override { return 0; }
  int SyncMCClock() override;
  int ResetAsicDLL() override;
  // Prints nothing on this family.
  int PrintACTiming() override;
  // Does nothing on this family.
  int SetVref(int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) override;

 protected:
  const McRegisterTable& Table() const override;
  std::span<const char* const> HelpLines() const override;
  void Resync() override;

 private:
  CTalmoMcControl(const CTalmoMcControl&) = default;
  uint64_t MappedSize();
  // The copy-engine memory test: the installed size in bytes.
  uint32_t CopyEngineMemoryTest();
};

}  // namespace devlib
