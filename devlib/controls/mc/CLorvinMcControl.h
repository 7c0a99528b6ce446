#pragma once
// The memory controller of the Quessa-generation chips other than TX20
// (the MC4_ register set): pad settings of the Talmo model with one data
// channel (two instances per setting), its register table, and the memory
// configuration, sizing and AC-timing printout of the Quessa model.
// Created by the Quessa device.

#include "devlib/controls/mc/McMemoryModel.h"
#include "devlib/controls/mc/CPadMcControl.h"

namespace devlib {

class CLorvinMcControl : public CPadMcControl {
 public:
  explicit CLorvinMcControl(CDevice* device);

  std::unique_ptr<CMcControl> Clone() const override;
  int GetChannelMap(char* text) override { return memory_.GetChannelMap(text); }
  int SetChannelMap(const char* text) override { return SetPairChannelMap(text); }
  int GetConfig(McConfigItem item, int* value) override { return memory_.GetConfig(*this, item, value); }
  int SetConfig(McConfigItem item, unsigned value) override { return memory_.SetConfig(item, value); }
  uint64_t DetectMemorySize() override { return memory_.DetectMemorySize(*this); }
  int SyncMCClock() override;
  int ResetAsicDLL() override;
  int PrintACTiming() override { return memory_.PrintACTiming(); }
  // Does nothing on this family.
  int SetVref(int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) override;

 protected:
  const McRegisterTable& Table() const override;
  std::span<const char* const> HelpLines() const override;
  void Resync() override;
  void AfterChannelField(unsigned field) override;
  void AfterRemap() override;

 private:
  CLorvinMcControl(const CLorvinMcControl&) = default;

  McMemoryModel memory_;
  unsigned field_ = 0;
};

}  // namespace devlib
