#pragma once
// The power-state control of the chips the power-management library drives
// (the Talmo chips after the TX10, the TN20 included, and the Quessa chips):
// it starts the library on its device at first use and switches states
// through the hardware manager, with the library's own view of the
// power-state table; the video BIOS's table (a CKinetraTable) serves the
// descriptions, the dump and FindState. The family's class gives the RLC
// microcode it loads, its status register, its DPM registers and the parts
// of the DPM status printout that differ.
//
// A library start that fails, or that succeeds without a hardware manager
// (a chip the library does not serve), counts as not started: every call
// that needs the library answers 1 and the next one tries again. Copies
// share the table and the library instance; the last of them stops the
// library (KT_UnInitialize) and frees the instance.
//
// KTMode: >= 0 the library's entry of that number (low 16 bits); < 0 with
// the low 16 bits set the first entry flagged 3D performance, with them
// clear the entry whose BIOS index is the table's 2D state.

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>

#include "devlib/controls/powerstate/CKinetraControl.h"
#include "devlib/controls/powerstate/CKinetraTable.h"
#include "devlib/core/CDevice.h"

namespace devlib {

class CLibraryKinetraControl : public CKinetraControl {
 public:
  static constexpr uint32_t kRlcControl = 0x3F00;
  static constexpr uint32_t kRlcUcodeAddress = 0x3F2C;
  static constexpr uint32_t kRlcUcodeData = 0x3F30;
  static constexpr uint32_t kCpInterruptControl = 0xC124;
  static constexpr uint32_t kGpioPadY = 0x17A4;

  // A bit of a register (byte offset).
  struct RegisterBit {
    uint32_t reg;
    uint32_t bit;
  };
  // A field of the DPM status register; a mask of 0: no such line.
  struct StatusField {
    uint32_t shift;
    uint32_t mask;
  };
  // The rows of the printout's global power-management control.
  static constexpr size_t kGlobalControlRows = 11;
  // The fields of the printout's current status: current, target and entry
  // level (printed by name), engine-clock step, memory level, VID index and
  // activity.
  static constexpr size_t kStatusFields = 7;

  // What differs between the families.
  struct Family {
    const char* name;                    // the class name the traces carry
    std::span<const uint32_t> microcode;  // the RLC image
    uint32_t rlcStatus;                  // read, traced and cleared after a load
    uint32_t dpmControl;                 // bit 0: DPM enabled
    bool loadsAtConstruction;            // else before each library call
    // The source of each global control row, in the printout's order:
    // ACPI, thermal protection, GEN2 PCIe, dynamic spread spectrum, back
    // bias, QVP SCLK, IDCT SCLK, SCLK and MCLK power management, voltage
    // power management, dynamic GFX clock.
    std::array<RegisterBit, kGlobalControlRows> globalControls;
    uint32_t dpmStatus;  // the current and target level and indexes
    std::array<StatusField, kStatusFields> statusFields;
    uint32_t lowVid;     // the VID GPIO register of level 0; level i at lowVid - 4i
    uint32_t vidEnable;  // the mask of the GPIO pins that carry the VID
  };

  int GetKTMode(int32_t* mode) override;
  int SetKTMode(int32_t mode) override;
  int DescribeKTMode(std::string& text, int32_t mode, int32_t verbose) override;
  std::ostream* DumpKinetraTable(std::ostream& os) override;
  int FindState(const char* name, int32_t* index) override { return table_->FindState(name, index); }
  CKinetraTable* GetKinetraTable() override { return table_.get(); }
  // The DPM configuration, the family's level details, the current status
  // and every engine-clock step, memory level and VID from the DPM
  // registers; 0. With DPM off a single line.
  int PrintStatus(std::string& text) override;

  // The VID of level i: its GPIO register's bits where the enable mask has
  // ones, packed from bit 0.
  uint32_t GetDPMLevelVID(uint32_t profile);

  // Starts the library unless it runs; true while it runs.
  bool InitializeHardwareManager();
  // Loads the RLC microcode unless the RLC runs and force is false; 1.
  int LoadRLCMicrocode(bool force);

 protected:
  // Throws std::runtime_error when the video BIOS has no power-state table
  // or the table cannot be imported (the device's state list is emptied).
  CLibraryKinetraControl(CDevice* device, const Family& family);
  CLibraryKinetraControl(const CLibraryKinetraControl&) = default;

  CDevice* device() const { return device_; }
  void Trace(const std::string& text) const;

  // The name of DPM level i (0 LOW to 3 CTXSW), "UNKNOWN" beyond.
  static const char* LevelName(uint32_t level);
  // The family's parts of the status printout: the enabled levels (none by
  // default), the clock of engine-clock step i (MHz) with its description,
  // the clock of memory level i (MHz).
  virtual void PrintDpmLevels(std::ostream&) {}
  virtual uint32_t StepEngineClock(uint32_t step) = 0;
  virtual void DescribeStep(uint32_t step, std::ostringstream& text) = 0;
  virtual uint32_t LevelMemoryClock(uint32_t level) = 0;

 private:
  class Library;

  // The entry a mode selects among the library's; -1 when none.
  int32_t TargetEntry(int32_t mode, std::span<const std::unique_ptr<uint64_t[]>> states) const;
  int SwitchTo(std::span<const std::unique_ptr<uint64_t[]>> states, uint32_t target);
  bool RestartDpm(const void* first);
  bool SetLanes(const void* target);

  CDevice* device_;
  const Family* family_;
  uint32_t scratch_ = kModeScratchRegister;
  std::shared_ptr<CKinetraTable> table_;
  std::shared_ptr<Library> library_;
};

}  // namespace devlib
