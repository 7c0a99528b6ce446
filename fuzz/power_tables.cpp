// The video BIOS's power tables through the power library: KT_Initialize on
// the device library's host and, when it starts, a switch from the boot
// state to the next one, then KT_UnInitialize. The machine (a TX10, a TX1x
// and a TX20 adapter) is built once and brought back to its power-on state
// before every input.
//
// Input: byte 0 picks the back end (bits 3-4: TX10, TX1x, TX20) and the
// data table to replace (bits 0-2: 4, 15, 26, 31 or 32); the rest is that
// table as the BIOS holds it, its common header (size word, format and
// content revision) included. The other tables are well formed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "devlib/powerhost/KECI_DevlibHost.h"
#include "platform/Platform.h"
#include "power/KT_Instance.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_EntryPoints.h"
#include "sim/file/MachineFile.h"
#include "support/FuzzGround.h"
#include "support/PowerTables.h"

namespace {

using velmoran_fuzz::PowerBackEnd;

constexpr const char* kChips[velmoran_fuzz::kPowerBackEnds] = {"talmo", "talmo", "quessa"};

nlohmann::json Adapter(size_t slot) {
  char number[32];
  nlohmann::json entry = {{"kind", "adapter"}, {"chip", kChips[slot]}, {"capabilities", {"pm", "pcie"}}};
  std::snprintf(number, sizeof number, "01:%02zx.0", slot);
  entry["address"] = number;
  entry["device"] = velmoran_fuzz::PowerDeviceId(static_cast<PowerBackEnd>(slot));
  nlohmann::json bars = nlohmann::json::array();
  std::snprintf(number, sizeof number, "0x%08zX", 0xC0000000 + slot * 0x1000000);
  bars.push_back({{"index", 0}, {"kind", "mem64"}, {"size", "0x100000"}, {"prefetchable", true}, {"address", number}});
  std::snprintf(number, sizeof number, "0x%08zX", 0xFD000000 + slot * 0x100000);
  bars.push_back({{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"}, {"address", number}});
  std::snprintf(number, sizeof number, "0x%04zX", 0xE000 + slot * 0x100);
  bars.push_back({{"index", 4}, {"kind", "io"}, {"size", "0x100"}, {"address", number}});
  entry["bars"] = bars;
  return entry;
}

nlohmann::json Machine() {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  for (size_t slot = 0; slot < velmoran_fuzz::kPowerBackEnds; ++slot) document["pci"].push_back(Adapter(slot));
  return document;
}

// Registry keys answer their defaults, and nothing is written to
// "ktreg.dat": the registry file has a target of its own.
KT_Result DefaultKey(KECI_Handle, const char*, uint32_t* value, uint32_t defaultValue) {
  if (value == nullptr) return KT_Result_Failed;
  *value = defaultValue;
  return KT_Result_OK;
}

KT_Result IgnoreKey(KECI_Handle, const char*, uint32_t) { return KT_Result_OK; }

// Waits and delays pass in the machine's virtual time at once, without the
// device-library host's polls of the chip's clock counter (a thousand for
// every idle wait), which make up nearly all of a run and say nothing about
// the tables: a register wait reads the register, waits its second, and
// reads it again; an idle wait waits its second and answers idle.
void Pass(uint64_t microseconds) {
  for (; microseconds > UINT32_MAX; microseconds -= UINT32_MAX) platform::DelayMicroseconds(UINT32_MAX);
  platform::DelayMicroseconds(static_cast<uint32_t>(microseconds));
}

KT_Result WaitFor(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value, bool equal) {
  for (int read = 0; read < 2; ++read) {
    if (((KECI_DevlibHost()->ReadRegister(handle, index) & mask) == (value & mask)) == equal) return KT_Result_OK;
    if (read == 0) Pass(1000000);
  }
  return KT_Result_Failed;
}

KT_Result WaitEqual(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value) {
  return WaitFor(handle, index, mask, value, true);
}

KT_Result WaitUnequal(KECI_Handle handle, uint32_t index, uint32_t mask, uint32_t value) {
  return WaitFor(handle, index, mask, value, false);
}

void Sleep(KECI_Handle, uint32_t milliseconds) { Pass(uint64_t{milliseconds} * 1000); }
void Delay(KECI_Handle, uint32_t microseconds) { Pass(microseconds); }

KT_Result Idle(KECI_Handle) {
  Pass(1000000);
  return KT_Result_OK;
}

KECI_Host Host() {
  KECI_Host host = *KECI_DevlibHost();
  host.ReadRegistry = DefaultKey;
  host.WriteRegistry = IgnoreKey;
  host.WaitOnRegister = WaitEqual;
  host.WaitForRegisterUnequal = WaitUnequal;
  host.Sleep = Sleep;
  host.Delay = Delay;
  host.WaitForGuiIdle = Idle;
  host.WaitForMCIdle = Idle;
  return host;
}

// The machine and the device library on it, made once per process.
class Ground {
 public:
  Ground() : ground_(velmoran_fuzz::FuzzGround::Get()), file_(Machine(), ".") {
    std::unique_ptr<sim::SimMachine> machine = file_.TakeMachine();
    machine->console().SetEcho(false);
    scope_ = std::make_unique<platform::ScopedMachine>(std::move(machine));
    const velmoran_fuzz::FuzzGround::Inside inside;  // "TOOL.LOG" goes there
    ToolSetLogLevel(0);
    char error[256] = "";
    if (ToolInitialize(error) != 1) std::abort();
    KECI_SetHost(&host_);
  }

  // The adapter of the back end at its power-on state, holding the image.
  void Fresh(PowerBackEnd backEnd, const std::vector<uint8_t>& image) {
    file_.Reset();
    devlib::CGraphicsDevice& device = devlib::GetDeviceList()->at(static_cast<size_t>(backEnd));
    uint8_t* buffer = device.GetRomImage();
    std::memset(buffer, 0, devlib::CGraphicsDevice::kRomImageBufferSize);
    std::memcpy(buffer, image.data(), std::min<size_t>(image.size(), devlib::CGraphicsDevice::kRomImageBufferSize));
    ToolSelectAdapter(device.GetDeviceData());
  }

 private:
  velmoran_fuzz::FuzzGround& ground_;  // first: it installs a machine of its own
  sim::MachineFile file_;
  std::unique_ptr<platform::ScopedMachine> scope_;
  const KECI_Host host_ = Host();
};

void SwitchState(KHM_HwMgr* hwMgr) {
  if (KHM_GetNumberOfKinetraTableEntries(hwMgr) < 2) return;
  const size_t size = offsetof(KT_PowerState, hardware) + KHM_GetPowerStateSize(hwMgr);
  std::vector<uint64_t> boot(size / sizeof(uint64_t) + 1);
  std::vector<uint64_t> next(boot.size());
  auto* from = reinterpret_cast<KT_PowerState*>(boot.data());
  auto* to = reinterpret_cast<KT_PowerState*>(next.data());
  if (KHM_GetKinetraTableEntry(hwMgr, 0, from) != KT_Result_OK) return;
  if (KHM_GetKinetraTableEntry(hwMgr, 1, to) != KT_Result_OK) return;
  KHM_SetPowerState(hwMgr, from->hardware, to->hardware);
}

}  // namespace

// Every input builds the machine's three chips again: with the allocator's
// default quarantine of freed blocks (256 MB) each build takes fresh pages
// from the system, which costs most of a run. A smaller one still catches a
// use of a block freed while the same input runs.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=10"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ground ground;
  if (size == 0 || size - 1 > velmoran_fuzz::kMaxPowerTable) return 0;
  const auto backEnd = static_cast<PowerBackEnd>((data[0] >> 3 & 3) % velmoran_fuzz::kPowerBackEnds);
  const uint32_t index = velmoran_fuzz::kPowerTables[(data[0] & 7) % velmoran_fuzz::kPowerTables.size()];
  ground.Fresh(backEnd, velmoran_fuzz::PowerBios(backEnd, index, std::vector<uint8_t>(data + 1, data + size)));

  std::vector<uint64_t> storage(KT_GetInstanceSize() / sizeof(uint64_t) + 1);
  auto* instance = reinterpret_cast<KT_Instance*>(storage.data());
  if (KT_Initialize(instance, 0) == 1 && instance->active == 1) SwitchState(instance->hwMgr);
  if (instance->hwMgr != nullptr) KT_UnInitialize(instance);
  return 0;
}
