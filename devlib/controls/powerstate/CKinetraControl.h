#pragma once
// The interface of a device's power-state control: select a state of the
// video BIOS's power-state table by its mode (KTMode: >= 0 a numbered state;
// < 0 with the low 16 bits set the 3D-performance state, with them clear the
// 2D state), read the mode back, describe a mode, find a state by name, print
// the power-management status and force a DPM level. The mode last set is
// kept in scratch register 0x7C1C. A family device owns at most one and
// hands it out through GetKinetraControl. Results are device-library
// statuses; texts are built whole and the flat interface copies them out.

#include <cstdint>
#include <ostream>
#include <string>

#include "devlib/core/CControl.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {

class CKinetraTable;

class CKinetraControl : public CControl {
 public:
  static constexpr uint32_t kModeScratchRegister = 0x7C1C;

  // A copy on the same device; the caller owns it.
  virtual CKinetraControl* Clone() const = 0;
  virtual int GetKTMode(int32_t* mode) = 0;
  virtual int SetKTMode(int32_t mode) = 0;
  virtual int DescribeKTMode(std::string& text, int32_t mode, int32_t verbose) = 0;
  // os after the dump of the whole table, or null without a table.
  virtual std::ostream* DumpKinetraTable(std::ostream& os) = 0;
  virtual int FindState(const char* name, int32_t* index) = 0;
  virtual CKinetraTable* GetKinetraTable() = 0;
  virtual int PrintStatus(std::string&) { return StatusFail; }
  // States: 0 low, 1 medium, 2 high.
  virtual int ForceDPMState(int32_t) { return StatusFail; }
};

}  // namespace devlib
