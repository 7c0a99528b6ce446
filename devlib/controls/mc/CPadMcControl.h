#pragma once
// The pad model of the Talmo and Lorvin memory controllers: every pad
// setting lives in per-group pad-control registers of the memory sequencer
// (calibration, buffer strength) and of the I/O block (termination, driver
// impedance, duty cycles), with read-adjust and write-delay registers
// beside them, and each setting is written to all instances of its
// register (four on Talmo, two on Lorvin) while reads take the first. The
// family gives the register layout and what follows a timing change, and
// the rest of the interface; the pad operations and the settings table are
// written here once.

#include <array>
#include <cstdint>

#include "devlib/controls/mc/CMcControl.h"

namespace devlib {

// Pad groups in the order of the five-pointer operations.
enum McPad : unsigned { kPadClk, kPadAdd, kPadCmd, kPadDq, kPadQs, kPadCount };

struct McPadLayout {
  unsigned instances;  // registers per setting
  using Set = std::array<uint32_t, 4>;
  std::array<Set, kPadCount> seqPads;  // MC_SEQ_*_PAD_CNTL
  std::array<Set, kPadCount> ioPads;   // MC_IO_*_PAD_CNTL
  Set readDq, readQs, readQs2;         // read adjust
  Set writeCntl, writeDq, writeQs;     // write delay
  uint32_t impCntl;
};

class CPadMcControl : public CMcControl {
 public:
  CPadMcControl(CDevice* device, const McPadLayout& layout) : CMcControl(device), layout_(layout) {}

  int GetReadAdjust(int* a1, int* a2, int* a3, int* a4) override;
  int SetReadAdjust(unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4) override;
  int GetWriteDelay(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetWriteDelay(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) override;
  int GetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) override;
  int SetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) override;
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
  int PrintSettings() override;

 protected:
  CPadMcControl(const CPadMcControl&) = default;
  // What follows a read-adjust or write-delay change.
  virtual void Resync() = 0;
  void AfterRegistersWritten() override { Resync(); }

 private:
  using Set = McPadLayout::Set;
  // Reads field bits [shift, shift + width) of the first register of a set.
  int Field(const Set& set, unsigned shift, unsigned width);
  // Writes the field into every instance of a set.
  void SetAll(const Set& set, uint32_t mask, unsigned shift, uint32_t value);
  int GetPads(const std::array<Set, kPadCount>& pads, unsigned shift, unsigned width, int* const (&out)[kPadCount]);
  int SetPads(const std::array<Set, kPadCount>& pads, uint32_t mask, unsigned shift, unsigned limit,
              unsigned* const (&in)[kPadCount]);

  McPadLayout layout_;
};

}  // namespace devlib
