#pragma once
// The flash engine on a simulated machine with one adapter at 01:00.0 (the
// test adapter of AdapterMachines, changed by machine-file text), for the engine's
// tests: identification, ROM access and ROM operations through the real
// drivers and part models.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "flash/CFlash.h"
#include "sim/board/Adapter.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

namespace flash {

class EngineBench {
 public:
  static constexpr uint8_t kBus = 1;

  // changes: machine-file text of an object, merged into the adapter's entry.
  explicit EngineBench(std::string_view changes)
      : installed_(testing_support::AdapterMachine(changes)),
        adapter_(dynamic_cast<sim::Adapter&>(*installed_->pci().Find(kBus, 0))),
        engine_(CreateFlash(nullptr, 0)) {}

  CFlash& engine() { return *engine_; }
  sim::SimMachine& machine() { return installed_.machine(); }
  sim::Adapter& adapter() { return adapter_; }
  template <typename Part>
  Part& part() {
    return dynamic_cast<Part&>(*adapter_.rom_part());
  }

  int Select(uint8_t instance = 0) { return engine_->SelectDevice(kBus, 0, instance); }

  // Every register of the register file as a read through the file sees it.
  std::vector<uint32_t> Registers() {
    std::vector<uint32_t> values(sim::RegisterFile::kSize / 4);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = adapter_.registers().Read(i * 4, 4);
    return values;
  }

 private:
  testing_support::InstalledMachine installed_;
  sim::Adapter& adapter_;
  std::unique_ptr<CFlash> engine_;
};

}  // namespace flash
