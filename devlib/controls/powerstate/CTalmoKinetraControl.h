#pragma once
// The power-state control of the TX10 chips: it applies a state of the
// video BIOS's power-state table itself, through the device's voltage
// control (VDDC) and clock control, and lowers the 3D state's voltage by
// the chip's leakage, which the ASIC-profiling table (data table 31) maps
// from the leakage ID in the chip's eFuses.
//
// A numbered mode applies clock-info entry n (below the state count); the
// 3D state goes voltage first, the 2D state clocks first. A step that fails
// fails the mode: 1, and scratch register 0x7C1C keeps the mode it held; a
// device without a VDDC rail keeps its voltage and gets the clocks.
//
// The eFuses are read word by word: the word's address to register 0x110,
// then the address with bit 2 set, then bit 7 of 0x11C shows the word in
// 0x13C. A read that does not finish within 1000 polls 1 us apart leaves
// the table's 3D voltage. Built by the Talmo device for TX10 chips, which
// owns it; copies share the table, which goes with the last of them.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "devlib/controls/powerstate/CKinetraControl.h"
#include "devlib/controls/powerstate/CKinetraTable.h"
#include "devlib/controls/powerstate/KinetraBytes.h"
#include "devlib/core/CDevice.h"

namespace devlib {

class CTalmoKinetraControl : public CKinetraControl {
 public:
  // Mode bit of DescribeKTMode that asks for the profiling information
  // (in a mode that is not negative).
  static constexpr int32_t kProfilingMode = 0x40000000;

  // Throws std::runtime_error when the video BIOS has no power-state table
  // or the table cannot be imported.
  explicit CTalmoKinetraControl(CDevice* device);

  CKinetraControl* Clone() const override { return new CTalmoKinetraControl(*this); }
  int GetKTMode(int32_t* mode) override;
  int SetKTMode(int32_t mode) override;
  int DescribeKTMode(std::string& text, int32_t mode, int32_t verbose) override;
  std::ostream* DumpKinetraTable(std::ostream& os) override;
  int FindState(const char* name, int32_t* index) override { return table_->FindState(name, index); }
  CKinetraTable* GetKinetraTable() override { return table_.get(); }

  // The profiling table's revision gives leakage rows (2.1 and later, 3.0
  // and later without content revision).
  bool HasLeakageTable() const;
  // The chip's leakage ID from its eFuses; 0 without a profiling table or
  // when a read does not finish.
  uint8_t ReadASICLeakageID();
  // The voltage of the first leakage row whose ID is at least the chip's;
  // defaultVddc without a leakage table, a row or a finished eFuse read.
  uint32_t GetLeakageVoltage(uint32_t defaultVddc);

 private:
  CTalmoKinetraControl(const CTalmoKinetraControl&) = default;

  std::optional<uint8_t> ReadLeakageID();
  std::optional<uint32_t> ReadFuseWord(uint32_t address);
  std::string ProfilingText();
  // Applies one step of SetKTMode; false when it failed.
  bool SetVoltage(uint32_t millivolts);
  bool SetClocks(uint32_t engine, uint32_t memory);

  CDevice* device_;
  uint32_t scratch_ = kModeScratchRegister;
  std::shared_ptr<CKinetraTable> table_;
  // The profiling table inside the device's image, bounded by the image
  // buffer; holds nothing when the BIOS has none.
  KinetraBytes profiling_{nullptr, 0};
};

}  // namespace devlib
