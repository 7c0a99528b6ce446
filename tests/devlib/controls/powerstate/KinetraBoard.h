#pragma once
// TX10 adapters on a sim machine whose video BIOS carries a power-state
// table, and what the power-state control does to them. Each image has the
// clock tables 10 and 11 and the set-voltage table 67, which write their
// parameter dword to witness registers (47 and 48 read the clocks back), a voltage object table with a VDDC
// regulator on I2C line 1 (800 mV + 25 mV steps), and, when asked, the
// leakage-profiling table 31. The machine's access log shows the writes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../../devices/ToolBoard.h"
#include "devlib/controls/powerstate/CKinetraControl.h"
#include "devlib/controls/powerstate/CKinetraTable.h"
#include "support/TempDir.h"
#include "tools/QupaDataTables.h"

namespace kinetra_test {

constexpr uint32_t kEngineWitness = 0x1A00;
constexpr uint32_t kMemoryWitness = 0x1A04;
constexpr uint32_t kVoltageWitness = 0x1A08;
constexpr uint32_t kModeRegister = 0x7C1C;

struct Bios {
  std::optional<tools::qupa::KinetraTable> table;
  uint8_t format = 4;
  uint8_t content = 1;
  std::optional<tools::qupa::LeakageProfiling> leakage = std::nullopt;
  uint8_t leakageFormat = 2;
  uint8_t leakageContent = 2;
  bool vddc = true;        // the voltage object table with its VDDC regulator
  bool setVoltage = true;  // command table 67
  // A firmware-information table with this reference clock (10 kHz).
  std::optional<uint16_t> referenceClock = std::nullopt;
  // Moves data table 15 to this image offset (the image grows to 128 KB).
  std::optional<uint32_t> kinetraAt = std::nullopt;
  // Bytes written over data table 15, by table offset, once it is placed.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tablePatches = {};
};

std::vector<uint8_t> Image(const Bios& bios);

// Boot state 0 (300/400 MHz, 1000 mV), the 2D performance state 1 (500/600
// MHz, 1100 mV), the 3D state 2 (750/900 MHz, 1200 mV), one clock-info
// entry each, named in order.
tools::qupa::KinetraTable ThreeStates();

struct Adapter {
  Bios bios;
  std::string changes = "{}";  // machine-file text merged into the entry
  uint16_t device = 0x9400;
  std::string family = "talmo";
};

class KinetraBoard {
 public:
  explicit KinetraBoard(const std::vector<Adapter>& adapters);

  DeviceData* Handle(int slot) { return board_->Handle(slot); }
  devlib::CGraphicsDevice& Device(int slot) { return board_->Device(slot); }
  devlib::CKinetraControl* Control(int slot) { return Device(slot).GetKinetraControl(); }
  devlib::CKinetraTable& Table(int slot) { return *Control(slot)->GetKinetraTable(); }
  // The register writes of the slot's adapter since the last call at the
  // watched registers (by default the witnesses, the eFuse address register
  // and the mode register), in order.
  std::vector<std::pair<uint32_t, uint32_t>> Writes(int slot, const std::vector<uint32_t>& watched = {
      kEngineWitness, kMemoryWitness, kVoltageWitness, 0x110, kModeRegister});
  uint32_t Reg(int slot, uint32_t offset);
  sim::SimMachine& machine() { return board_->machine(); }
  // The microcode RAM of the slot's RLC.
  std::vector<uint32_t> RlcRam(int slot);

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<devlib_test::ToolBoard> board_;
};

// The parameter dword table 67 gets for a VDDC level.
constexpr uint32_t VddcLevel(uint32_t millivolts) { return 1 | millivolts << 16; }

}  // namespace kinetra_test
