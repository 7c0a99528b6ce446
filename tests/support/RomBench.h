#pragma once
// A flash engine on a simulated adapter whose ROM part is given as a
// machine-file rom_part entry: the adapter is opened (register and ROM
// windows mapped) without identifying the chip, so driver tests can set the
// driver's parameters themselves and reach the part model.

#include <memory>
#include <string_view>

#include "flash/CFlash.h"
#include "sim/board/Adapter.h"
#include "support/SimMachines.h"

namespace testing_support {

class RomBench {
 public:
  static constexpr uint8_t kBus = 1;

  // rom_part: the entry as machine-file text; device: the adapter's PCI
  // device ID; changes (machine-file text of an object) are merged into the
  // adapter's entry.
  explicit RomBench(std::string_view rom_part, uint16_t device = 0x9400, std::string_view changes = "{}");
  ~RomBench();

  flash::CFlash& engine() { return *engine_; }
  sim::SimMachine& machine() { return installed_.machine(); }
  sim::Adapter& adapter() { return *adapter_; }
  template <typename Part>
  Part& part() {
    return dynamic_cast<Part&>(*adapter_->rom_part());
  }
  // Virtual time in milliseconds.
  uint64_t NowMs() { return machine().clock().Now() / 1000000; }

 private:
  InstalledMachine installed_;
  sim::Adapter* adapter_;
  std::unique_ptr<flash::CFlash> engine_;
};

}  // namespace testing_support
