/*
 * Builds one sim machine with six adapters, one per Slot, and brings it up through ToolInitialize.
 * The handles are kept in enumeration order for the accessors below. McMachine is a gtest global
 * environment, so SetUp runs once before the first test. g_installed is never deleted, so devices
 * destroyed at exit can still reach their adapters. Mc, Registers and Chip look adapters up by
 * slot index, so kBoards order, the Slot enum and enumeration order must agree. Mc checks the
 * device ID to catch a mismatch.
 */
#include "McTestMachine.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "../../devices/FamilyMachines.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

namespace mc_test {
namespace {

struct Board {
  const char* family;
  uint16_t device;
  int frameBufferMb;
};

// The array index is the slot. Each entry gives the family, PCI device ID and frame-buffer size.
constexpr Board kBoards[kSlots] = {
    {"talmo", 0x9400, 256}, {"talmo", 0x9500, 64}, {"quessa", 0x9440, 256},
    {"quessa", 0x9480, 256}, {"quessa", 0x9440, 128}, {"talmo", 0x9500, 512},
};

// The enumerator's devices live until the process ends and touch their
// adapters when they go: the machine stays for the whole process.
testing_support::InstalledMachine* g_installed = nullptr;

class McMachine : public ::testing::Environment {
 public:
  void SetUp() override {
    std::vector<nlohmann::json> adapters;
    for (int slot = 0; slot < kSlots; ++slot) {
      adapters.push_back(devlib_test::FamilyAdapter(kBoards[slot].family, kBoards[slot].device, slot,
                                                    {{"frame_buffer_mb", kBoards[slot].frameBufferMb}}));
    }
    g_installed = new testing_support::InstalledMachine(testing_support::MachineWith(adapters));
    char error[256] = "";
    ASSERT_EQ(ToolInitialize(error), 1) << error;
    for (DeviceData* handle = ToolGetNextAdapter(); handle != nullptr; handle = ToolGetNextAdapter()) {
      handles.push_back(handle);
    }
    ASSERT_EQ(handles.size(), static_cast<size_t>(kSlots));
  }

  std::vector<DeviceData*> handles;
};

McMachine* g_machine = static_cast<McMachine*>(::testing::AddGlobalTestEnvironment(new McMachine));

sim::Adapter& AdapterAt(int slot) {
  // Each adapter sits on bus 1 with its slot as PCI device number, placed above the three function
  // bits of devfn.
  return dynamic_cast<sim::Adapter&>(*Machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
}

}  // namespace

sim::SimMachine& Machine() { return g_installed->machine(); }

devlib::CMcControl& Mc(int slot) {
  devlib::CGraphicsDevice* device = devlib::DeviceOf(g_machine->handles.at(static_cast<size_t>(slot)));
  EXPECT_EQ(device->GetDeviceID(), kBoards[slot].device);
  return *device->GetMcControl();
}

DeviceData* Handle(int slot) { return g_machine->handles.at(static_cast<size_t>(slot)); }

sim::RegisterFile& Registers(int slot) { return AdapterAt(slot).registers(); }
sim::ChipTalmo& Chip(int slot) { return dynamic_cast<sim::ChipTalmo&>(*AdapterAt(slot).chip()); }
uint32_t RegisterBase(int slot) { return devlib_test::RegisterBase(slot); }

}  // namespace mc_test
