#pragma once
// The memory controller of the TX20 chips of the Quessa family (DDR2, DDR3,
// GDDR3, GDDR4 and GDDR5 memory): pad settings in the TX and RX control
// registers of the data and address/command PHYs and in the MC I/O debug
// space (index 0x2A44, data 0x2A48), its register table with rows of both
// kinds, the reference voltages, and the settings and AC-timing printouts;
// configuration and sizing follow McMemoryModel. Created by the Quessa
// device.

#include "devlib/controls/mc/CMcControl.h"
#include "devlib/controls/mc/McMemoryModel.h"

namespace devlib {

class CQuessaMcControl : public CMcControl {
 public:
  explicit CQuessaMcControl(CDevice* device);

  std::unique_ptr<CMcControl> Clone() const override;
  int GetChannelMap(char* text) override { return memory_.GetChannelMap(text); }
  int SetChannelMap(const char* text) override { return SetPairChannelMap(text); }
  int GetReadAdjust(int* a1, int* a2, int* a3, int* a4) override;
  int SetReadAdjust(unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4) override;
  int GetWriteDelay(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetWriteDelay(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) override;
  // The hardware keeps no readable calibration state: the getter answers
  // success for any pointer and writes nothing through them.
  int GetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  // No duty-cycle controls on this family: the getters answer success for
  // any pointer and write nothing through them, the setters accept values
  // below 4 and write nothing.
  int GetReceiverDuty(int* dq, int* qs) override;
  int SetReceiverDuty(unsigned* dq, unsigned* qs) override;
  int GetDriverDuty(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetDriverDuty(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) override;
  int GetDriverImpedance(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetDriverImpedance(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) override;
  int GetBufferStrength(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetBufferStrength(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) override;
  int GetTermination(int* dq, int* qs) override;
  int SetTermination(unsigned* dq, unsigned* qs) override;
  int GetConfig(McConfigItem item, int* value) override { return memory_.GetConfig(*this, item, value); }
  int SetConfig(McConfigItem item, unsigned value) override { return memory_.SetConfig(item, value); }
  uint64_t DetectMemorySize() override { return memory_.DetectMemorySize(*this); }
  int SyncMCClock() override;
  int ResetAsicDLL() override;
  int PrintSettings() override;
  int PrintACTiming() override { return memory_.PrintACTiming(); }
  int SetVref(int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) override;

 protected:
  const McRegisterTable& Table() const override;
  std::span<const char* const> HelpLines() const override;
  uint32_t ReadEntry(const McRegisterEntry& entry) override;
  void WriteEntry(const McRegisterEntry& entry, uint32_t value) override;
  void AfterRegistersWritten() override;

 private:
  CQuessaMcControl(const CQuessaMcControl&) = default;
  uint32_t Debug(uint32_t index);
  void SetDebug(uint32_t index, uint32_t value);
  void Resync();
  void PrintCalibratedStrength(uint32_t value, bool automatic, bool manual);

  McMemoryModel memory_;
};

}  // namespace devlib
