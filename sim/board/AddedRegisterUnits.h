#pragma once
// The register units a machine file adds to a device-library chip: settling
// registers, triggered status registers and index/data banks, built from the
// chip's configuration. Both the Dorvo and the Talmo/Quessa models carry one.

#include <cstddef>
#include <memory>
#include <vector>

#include "sim/config/BlockChipConfig.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/regs/SettlingRegister.h"
#include "sim/regs/TriggeredStatus.h"
#include "sim/bus/Clock.h"

namespace sim {

class RegisterFile;

class AddedRegisterUnits {
 public:
  AddedRegisterUnits(const Clock& clock, const BlockChipConfig& config);

  // Settling registers claim before the chip's I2C engines; status units and
  // banks claim after them and so take any register they share.
  void AttachSettling(RegisterFile& registers);
  void AttachStatusAndBanks(RegisterFile& registers);

  TriggeredStatus& triggered(size_t i) { return *triggered_.at(i); }
  IndexedRegisters& indexPair(size_t i) { return *indexPairs_.at(i); }

 private:
  std::vector<std::unique_ptr<SettlingRegister>> settling_;
  std::vector<std::unique_ptr<TriggeredStatus>> triggered_;
  std::vector<std::unique_ptr<IndexedRegisters>> indexPairs_;
};

}  // namespace sim
