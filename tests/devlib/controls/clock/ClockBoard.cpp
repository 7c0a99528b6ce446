/*
 * Builds a test board for the clock controls. It writes a generated video BIOS into a temporary
 * directory and describes, as a JSON machine document, one adapter of the chosen family plus the
 * host bridge's settings. The machine is built from that document, and the matching devlib device
 * is made and installed as the global device list. The accessors reach the adapter at PCI 1:0 and
 * the bridge at 0:0. The memory-log readers turn addresses into offsets from adapter 0's register
 * base. The destructor clears the global list and the current device.
 */
#include "ClockBoard.h"

#include <algorithm>
#include <cstdio>

#include "../../devices/FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "support/AdapterMachines.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace clock_test {
namespace {

using nlohmann::json;

// Uppercase hex with a 0x prefix, the form the machine file takes for register keys and values.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Each entry becomes a string pair, e.g. {0x1A00, 50000} gives "0x1A00": "0xC350".
json Bank(const Registers& registers) {
  json bank = json::object();
  for (const auto& [offset, value] : registers) bank[Hex(offset)] = Hex(value);
  return bank;
}

// Every named fault is switched on; an empty list gives an empty object.
json Faults(const std::vector<std::string>& names) {
  json faults = json::object();
  for (const std::string& name : names) faults[name] = true;
  return faults;
}

// Set tables move parameter slot 0 into the register, and get tables move the register into slot
// 0. Reg takes a dword index, so the byte offset is divided by 4, e.g. 0x1A00 becomes 0x680.
std::vector<uint8_t> ClockBios(uint16_t device) {
  using namespace tools::qupa;
  const auto set = [](uint32_t reg) {
    return CommandTable(0, 4).Do(Op::Move, Reg(static_cast<uint16_t>(reg / 4)), PS(0)).End().Body();
  };
  const auto get = [](uint32_t reg) {
    return CommandTable(0, 4).Do(Op::Move, PS(0), Reg(static_cast<uint16_t>(reg / 4))).End().Body();
  };
  return tools::BiosImageBuilder()
      .DeviceId(device)
      .BiosSize(0x8000)
      .CommandTable(10, set(kEngineClockRegister))
      .CommandTable(11, set(kMemoryClockRegister))
      .CommandTable(48, get(kEngineClockRegister))
      .CommandTable(47, get(kMemoryClockRegister))
      .DataTable(4, devlib_test::FirmwareInfoBody(kReference, kDefaultEngine, kDefaultMemory))
      .Build();
}

// The adapter names "clock.rom" only by file name, so the image must be in dir before the machine
// is built from dir's path.
json Document(const BoardSetup& board, const testing_support::TempDir& dir) {
  const std::vector<uint8_t> image = ClockBios(board.device);
  dir.Write("clock.rom", std::string(image.begin(), image.end()));
  json adapter = devlib_test::FamilyAdapter(
      board.family, board.device, 0,
      {{"rom_part", {{"kind", "plain"}, {"image", "clock.rom"}}},
       {"registers", Bank(board.registers)},
       {"faults", Faults(board.faults)}});
  json document = testing_support::MachineWith({adapter});
  for (json& entry : document["pci"]) {
    // Bridge registers and faults are merged into the PCI entry at 00:00.0 that MachineWith
    // produced.
    if (entry["address"] == "00:00.0") entry.merge_patch({{"mc", Bank(board.mc)}, {"faults", Faults(board.bridgeFaults)}});
  }
  return document;
}

// Any family other than "quessa" gets a Talmo device.
std::unique_ptr<devlib::CGraphicsDevice> Make(const std::string& family) {
  const uint32_t registers = devlib_test::RegisterBase(0);
  if (family == "quessa") return std::make_unique<devlib::CQuessaGraphicsDevice>(1, 0, registers, 0, 0xC0000000, 0, 0xE000);
  return std::make_unique<devlib::CTalmoGraphicsDevice>(1, 0, registers, 0, 0xC0000000, 0, 0xE000);
}

}  // namespace

// dir_ is declared before machine_, so it already exists when Document writes the ROM into it.
ClockBoard::ClockBoard(const BoardSetup& board) : machine_(Document(board, dir_), dir_.path().string()) {
  std::unique_ptr<devlib::CGraphicsDevice> device = Make(board.family);
  device->SetIndex(0);
  // After release, the unique_ptr no longer deletes the device; the raw pointer lives in list_,
  // which is then installed globally.
  list_.push_back(device.release());
  devlib::SetDeviceList(&list_);
}

ClockBoard::~ClockBoard() {
  devlib::SetDeviceList(nullptr);
  devlib::SetCurrentDevice(nullptr);
}

sim::Adapter& ClockBoard::adapter() { return dynamic_cast<sim::Adapter&>(*machine().pci().Find(1, 0)); }

sim::NorthBridge& ClockBoard::bridge() { return dynamic_cast<sim::NorthBridge&>(*machine().pci().Find(0, 0)); }

uint32_t ClockBoard::Reg(uint32_t offset) { return adapter().registers().Read(offset, 4); }

void ClockBoard::Set(uint32_t offset, uint32_t value) { adapter().registers().Write(offset, value, 4); }

uint64_t ClockBoard::NowUs() { return machine().clock().Now() / 1000; }

void ClockBoard::StartLog() {
  machine().memory_log().Clear();
  machine().memory_log().Enable(true);
}

// Reads are skipped. An empty offsets list keeps every write, and writes are returned in log
// order.
std::vector<std::pair<uint32_t, uint32_t>> ClockBoard::Writes(const std::vector<uint32_t>& offsets) {
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const sim::Access& access : machine().memory_log().entries()) {
    const auto offset = static_cast<uint32_t>(access.address - devlib_test::RegisterBase(0));
    if (access.kind != sim::Access::Kind::MemoryWrite) continue;
    if (offsets.empty() || std::find(offsets.begin(), offsets.end(), offset) != offsets.end()) {
      writes.emplace_back(offset, access.value);
    }
  }
  return writes;
}

// Unlike Writes, an empty offsets list matches nothing, and reads are kept too; any kind other
// than MemoryWrite is reported as 'r'.
std::vector<std::pair<char, uint32_t>> ClockBoard::Accesses(const std::vector<uint32_t>& offsets) {
  std::vector<std::pair<char, uint32_t>> accesses;
  for (const sim::Access& access : machine().memory_log().entries()) {
    const auto offset = static_cast<uint32_t>(access.address - devlib_test::RegisterBase(0));
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) continue;
    accesses.emplace_back(access.kind == sim::Access::Kind::MemoryWrite ? 'w' : 'r', offset);
  }
  return accesses;
}

}  // namespace clock_test
