#pragma once
// A sim machine with one Talmo or Quessa adapter whose video BIOS carries the
// clock tables (10 and 11 set the clock registers below from their
// parameter, 48 and 47 read them back) and a firmware-information table
// (reference 27.00 MHz, default clocks 600.00 and 900.00 MHz), and the
// family device built on it. The adapter's plain registers and the host
// bridge's memory-controller registers take power-on values; faults go to
// the adapter or the host bridge.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceList.h"
#include "sim/board/Adapter.h"
#include "sim/pci/NorthBridge.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

namespace clock_test {

constexpr uint32_t kEngineClockRegister = 0x1A00;
constexpr uint32_t kMemoryClockRegister = 0x1A04;
constexpr int32_t kReference = 2700;
constexpr int32_t kDefaultEngine = 60000;
constexpr int32_t kDefaultMemory = 90000;

using Registers = std::map<uint32_t, uint32_t>;

struct BoardSetup {
  BoardSetup(std::string family, uint16_t device, Registers registers = {}, std::vector<std::string> faults = {},
            Registers mc = {}, std::vector<std::string> bridgeFaults = {})
      : family(std::move(family)), device(device), registers(std::move(registers)), faults(std::move(faults)),
        mc(std::move(mc)), bridgeFaults(std::move(bridgeFaults)) {}

  std::string family;
  uint16_t device;
  Registers registers;              // the adapter's plain registers at power-on
  std::vector<std::string> faults;  // the adapter's
  Registers mc;                     // the host bridge's memory controller
  std::vector<std::string> bridgeFaults;
};

class ClockBoard {
 public:
  explicit ClockBoard(const BoardSetup& board);
  ~ClockBoard();

  sim::SimMachine& machine() { return machine_.machine(); }
  devlib::CGraphicsDevice& device() { return list_[0]; }
  sim::Adapter& adapter();
  sim::NorthBridge& bridge();
  uint32_t Reg(uint32_t offset);
  void Set(uint32_t offset, uint32_t value);
  // Virtual time in microseconds.
  uint64_t NowUs();
  // Records the register accesses of what runs.
  void StartLog();
  // The register writes since StartLog at the offsets asked (every one when
  // empty): offset and value.
  std::vector<std::pair<uint32_t, uint32_t>> Writes(const std::vector<uint32_t>& offsets = {});
  // The register accesses since StartLog: 'r' or 'w' with the offset.
  std::vector<std::pair<char, uint32_t>> Accesses(const std::vector<uint32_t>& offsets);

 private:
  testing_support::TempDir dir_;
  testing_support::InstalledMachine machine_;
  devlib::DeviceList list_;
};

}  // namespace clock_test
