/*
 * Builds a fresh TN20 board for each test. The constructor installs a simulated machine described
 * by a JSON document into the object's own temporary directory. It creates a talmo device whose
 * ROM buffer holds a built BIOS and makes it the device library's only and current device. It then
 * patches the host's call-outs; the destructor undoes all of this in reverse. Start must run
 * before hwMgr or State, because both go through the instance it allocates. The remaining
 * accessors reach the simulated bridge, the adapter's registers, hidden function 3 and the
 * bridge's index/data pair.
 */
#include "power/support/Tn20Board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "devlib/devices/FamilyMachines.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "power/core/KHM_EntryPoints.h"
#include "sim/board/Adapter.h"
#include "support/AdapterMachines.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace power_test {
namespace {

using nlohmann::json;

// Formats uppercase hex with a 0x prefix, for example 255 as "0xFF". Sixteen bytes hold the
// longest result, "0xFFFFFFFF", with its terminator.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Firmware info gets default fields and content revision 4. Tables 15 and 30 come from the setup.
// Table 60 puts the same dividers into dword 1 whatever clock it is given.
std::vector<uint8_t> Bios(const Tn20Setup& setup) {
  using namespace tools::qupa;
  const CommandTable dividers = CommandTable(0, 16).Do(Op::Move, PS(1), Imm(0x07012C02)).End();
  return tools::BiosImageBuilder()
      .DeviceId(0x9610)
      .BiosSize(0x8000)
      .DataTable(4, tools::qupa::FirmwareInfoBody(tools::qupa::FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(setup.states))
      .DataTable(30, IntegratedSystemInfoBody(setup.info))
      .CommandTable(60, dividers.Body())
      .Build();
}

// Memory-controller values and fault names become JSON objects, with each fault set to true.
// activity_percent is added only when it is nonzero, so 0 keeps the adapter's default. Both
// objects are patched only into the PCI entry at 00:00.0.
json Document(const Tn20Setup& setup) {
  json mc = json::object();
  for (const auto& [reg, value] : setup.mc) mc[Hex(reg)] = Hex(value);
  json faults = json::object();
  for (const std::string& name : setup.bridgeFaults) faults[name] = true;
  json adapter = devlib_test::FamilyAdapter("talmo", 0x9610, 0, {{"registers", {{"0x6080", "0x1"}, {"0x6880", "0x1"}}}});
  if (setup.activityPercent != 0) adapter.merge_patch({{"dpm", {{"activity_percent", setup.activityPercent}}}});
  json document = testing_support::MachineWith({adapter});
  for (json& entry : document["pci"]) {
    if (entry["address"] == "00:00.0") entry.merge_patch({{"mc", mc}, {"faults", faults}});
  }
  return document;
}

}  // namespace

tools::qupa::KinetraTable Tn20States() {
  tools::qupa::KinetraTable table;
  // Each clock info is read as 20 bytes.
  table.clockInfoSize = 20;
  table.states = {{0, 0}, {1, 1}, {1, 2}};
  table.clockInfos = {
      {.engineClock = 20000, .engineClockHigh = 30000, .memoryClock = 2, .vddc = 3, .linkWidth = 16, .linkFrequency = 2},
      {.engineClock = 20000, .engineClockHigh = 40000, .memoryClock = 1, .vddc = 3, .linkWidth = 8, .linkFrequency = 1},
      {.engineClock = 20000, .engineClockHigh = 40000, .memoryClock = 0, .vddc = 1, .linkWidth = 16, .linkFrequency = 0}};
  table.nonClocks = {{.classification = 1}, {.classification = 5}};
  table.platformFlags = power_test::kTn20PlatformFlags;
  return table;
}

tools::qupa::IntegratedSystemInfo SystemInfo() {
  return {.bootEngineClock = 30000,
          .defaultMemoryClock = 20000,
          .highMemoryClock = 40000,
          .flags = 1u << 4,
          .sidePortMemoryType = 1,
          .nbVoltageControl = 0x30,
          .nbVoltageHigh = 0x50,
          .nbVoltageLow = 0x40,
          .defaultHTLinkFreq = 200000,
          .minHTLinkWidth = 8,
          .maxHTLinkWidth = 16,
          .HTLinkFreqSelector2 = 200000,
          .HTLinkFreqSelector1 = 170000};
}

Tn20Board::Tn20Board(const Tn20Setup& setup)
    : savedList_((Machine(), devlib::GetDeviceList())), savedDevice_(devlib::GetCurrentDevice()) {
  // dir_ is declared before machine_, so the directory exists before the machine is installed
  // there and outlives it on destruction.
  machine_ = std::make_unique<testing_support::InstalledMachine>(Document(setup), dir_.path().string());
  auto device = std::make_unique<devlib::CTalmoGraphicsDevice>(1, 0, devlib_test::RegisterBase(0), 0, 0xC0000000, 0,
                                                               0xE000);
  device->SetIndex(0);
  const std::vector<uint8_t> image = Bios(setup);
  uint8_t* buffer = device->GetRomImage();
  // Bytes past the image stay zero, and an image larger than the buffer is cut to the buffer size.
  std::memset(buffer, 0, devlib::CGraphicsDevice::kRomImageBufferSize);
  std::memcpy(buffer, image.data(), std::min<size_t>(image.size(), devlib::CGraphicsDevice::kRomImageBufferSize));
  // release() hands the raw pointer to list_; the unique_ptr no longer deletes it.
  list_.push_back(device.release());
  devlib::SetDeviceList(&list_);
  devlib::SetCurrentDevice(&list_[0]);
  // Installed last, after the device is current. Its constructor throws if another board's entries
  // are still installed.
  entries_ = std::make_unique<Tn20HostEntries>(host_);
}

Tn20Board::~Tn20Board() {
  // Teardown order: power-state buffers, then the library instance (uninitialized only if Start
  // got a manager), then the call-out table. The device globals are restored last.
  for (KT_PowerState* state : states_) std::free(state);
  if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
  std::free(instance_);
  entries_.reset();
  devlib::SetCurrentDevice(savedDevice_);
  devlib::SetDeviceList(savedList_);
}

uint8_t Tn20Board::Start() {
  LogAssertions();
  // The instance is zeroed at the size the library reports. LogAssertions runs first so that
  // initialization messages reach the log.
  instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
  return KT_Initialize(instance_, 0);
}

KT_PowerState* Tn20Board::State(uint32_t index) {
  // Fills every missing entry up to index in order, so a first State(2) reads states 0, 1 and 2. A
  // failed read throws, but its buffer is already in states_ and is freed by the destructor.
  while (states_.size() <= index) {
    auto* state = static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64));
    states_.push_back(state);
    if (KHM_GetKinetraTableEntry(hwMgr(), static_cast<uint32_t>(states_.size() - 1), state) != KT_Result_OK) {
      throw std::runtime_error("power state " + std::to_string(states_.size() - 1) + " not read");
    }
  }
  return states_[index];
}

sim::NorthBridge& Tn20Board::bridge() {
  // The host bridge is looked up through Find(0, 0). The reference dynamic_cast throws
  // std::bad_cast if that function is not a NorthBridge.
  return dynamic_cast<sim::NorthBridge&>(*machine_->machine().pci().Find(0, 0));
}

uint32_t Tn20Board::Reg(uint32_t index) {
  // The dword index is multiplied by 4 to get a byte offset, so index 0x1A20 reads register
  // 0x6880.
  return dynamic_cast<sim::Adapter&>(*machine_->machine().pci().Find(1, 0)).registers().Read(index * 4, 4);
}

void Tn20Board::SetReg(uint32_t index, uint32_t value) {
  dynamic_cast<sim::Adapter&>(*machine_->machine().pci().Find(1, 0)).registers().Write(index * 4, value, 4);
}

uint32_t Tn20Board::Function3(uint32_t dword) {
  uint32_t value = 0;
  WithFunction3Open([&](sim::PciFunction& function) { value = function.ConfigRead(static_cast<uint16_t>(dword * 4), 4); });
  return value;
}

void Tn20Board::SetFunction3(uint32_t dword, uint32_t value) {
  WithFunction3Open([&](sim::PciFunction& function) { function.ConfigWrite(static_cast<uint16_t>(dword * 4), value, 4); });
}

// Sets bit 0 of the access register, runs use on the function from Find(0, 1), then writes the
// saved value back. The bit ends as it was, so tests see the hidden function whatever its access
// state.
void Tn20Board::WithFunction3Open(const std::function<void(sim::PciFunction&)>& use) {
  sim::NorthBridge& north = bridge();
  const uint32_t access = north.ConfigRead(sim::NorthBridge::kFunction3Access, 4);
  north.ConfigWrite(sim::NorthBridge::kFunction3Access, access | 1, 4);
  use(*machine_->machine().pci().Find(0, 1));
  north.ConfigWrite(sim::NorthBridge::kFunction3Access, access, 4);
}

uint32_t Tn20Board::Misc(uint32_t reg) {
  bridge().ConfigWrite(sim::NorthBridge::kMiscIndex, reg, 4);
  return bridge().ConfigRead(sim::NorthBridge::kMiscData, 4);
}

void Tn20Board::SetMisc(uint32_t reg, uint32_t value) {
  // Only writes set kMiscWriteEnable in the index. Misc selects the register without it before
  // reading the data port.
  bridge().ConfigWrite(sim::NorthBridge::kMiscIndex, reg | sim::NorthBridge::kMiscWriteEnable, 4);
  bridge().ConfigWrite(sim::NorthBridge::kMiscData, value, 4);
}

// Divides the machine clock's reading by 1000 and truncates, so 2999 gives 2.
uint64_t Tn20Board::NowUs() { return machine_->machine().clock().Now() / 1000; }

}  // namespace power_test
