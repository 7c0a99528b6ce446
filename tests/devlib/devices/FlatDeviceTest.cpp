// The device-level flat functions and the adapter walk over a device list of
// family devices on one sim machine: each handle reaches its own adapter,
// selection, register, PLL and memory-controller access by handle, the delay
// by handle on the GPU clock counter, and null handles.

#include <gtest/gtest.h>

#include "FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipDorvo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib_test::FamilyAdapterText;
using devlib_test::RegisterBase;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::PlatformWith;

namespace {

class FlatDevice : public ::testing::Test {
 protected:
  // There are three adapters in slots 0 to 2. The Dorvo entry presets PLL register 0x0D to 0xD0D0,
  // and the Talmo entry presets register 0x600 to 0x2000000; the Quessa entry is left unchanged.
  FlatDevice()
      : m_(PlatformWith("{}", ListOf({FamilyAdapterText("dorvo", 0x7142, 0, R"({"pll": {"0x0D": "0xD0D0"}})"),
                                      FamilyAdapterText("talmo", 0x9400, 1, R"({"registers": {"0x600": "0x2000000"}})"),
                                      FamilyAdapterText("quessa", 0x9440, 2)}))) {
    // The second argument is devfn, which is slot << 3 for function 0. The register and I/O bases
    // must match what FamilyAdapter assigns to the same slot, or the handle would reach no
    // adapter.
    Add(std::make_unique<devlib::CDorvoGraphicsDevice>(1, 0 << 3, RegisterBase(0), 0, 0, 0, 0xE000));
    Add(std::make_unique<devlib::CTalmoGraphicsDevice>(1, 1 << 3, RegisterBase(1), 0, 0, 0, 0xE100));
    Add(std::make_unique<devlib::CQuessaGraphicsDevice>(1, 2 << 3, RegisterBase(2), 0, 0, 0, 0xE200));
    // The list is installed before the enumeration is reset, so the walk starts at its first
    // device.
    devlib::SetDeviceList(&list_);
    ToolResetAdapterEnumeration();
  }
  ~FlatDevice() override {
    // Both globals are cleared so that a later test never sees pointers into this fixture's list
    // after the fixture is destroyed.
    devlib::SetDeviceList(nullptr);
    devlib::SetCurrentDevice(nullptr);
  }
  void Add(std::unique_ptr<devlib::CGraphicsDevice> device) {
    // Each device's index is its position in the list, which is what handle lookups and the walk's
    // index checks depend on.
    device->SetIndex(static_cast<int32_t>(list_.size()));
    // release hands the raw pointer to the list, so the unique_ptr no longer deletes the device.
    list_.push_back(device.release());
  }
  sim::RegisterFile& Registers(int slot) {
    // The lookup is by bus 1 and devfn slot << 3, the same devfn the device was built with.
    return dynamic_cast<sim::Adapter&>(*m_->pci().Find(1, static_cast<uint8_t>(slot << 3))).registers();
  }

  InstalledMachine m_;
  devlib::DeviceList list_;
};

TEST_F(FlatDevice, AdapterWalkHandsOutEveryDeviceThenNull) {
  std::vector<DeviceData*> handles;
  // The walk is drained until it returns null, so any extra or missing device changes the count.
  for (DeviceData* h = ToolGetNextAdapter(); h != nullptr; h = ToolGetNextAdapter()) handles.push_back(h);
  ASSERT_EQ(handles.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(handles[i]->index, i);
    EXPECT_EQ(handles[i]->initialised, i == 0 ? 0 : 1) << i;  // the Dorvo device prepares nothing
  }
  EXPECT_EQ(handles[1]->deviceId, 0x9400);
  EXPECT_EQ(ToolGetNextAdapter(), handles[0]);  // starts over after the null
}

TEST_F(FlatDevice, HandlesReachTheirOwnAdapters) {
  DeviceData* dorvo = list_[0].GetDeviceData();
  DeviceData* talmo = list_[1].GetDeviceData();
  // The same offset is written through two handles so that each value can be traced to its own
  // adapter.
  ToolWriteReg32(talmo, 0x1230, 0x11);
  ToolWriteReg32(dorvo, 0x1230, 0x22);
  EXPECT_EQ(Registers(1).Stored(0x1230), 0x11u);
  EXPECT_EQ(Registers(0).Stored(0x1230), 0x22u);
  // Offset 0x11230 is expected to read back the value stored at 0x1230.
  EXPECT_EQ(ToolReadReg32(talmo, 0x11230), 0x11u);  // the 64 KB window
  EXPECT_EQ(ToolReadPLLReg32(dorvo, 0x0D), 0xD0D0u);
  ToolWritePLLReg32(dorvo, 0x0E, 0xE0E0);
  ToolWriteMCReg32(dorvo, 0x0102, 0x0303);
  // The Dorvo chip is taken from the sim to check that the PLL and MC writes landed in its banks
  // and not in the register file.
  auto& chip = dynamic_cast<sim::ChipDorvo&>(
      *dynamic_cast<sim::Adapter&>(*m_->pci().Find(1, 0)).chip());
  EXPECT_EQ(chip.pll().Value(0x0E), 0xE0E0u);
  EXPECT_EQ(chip.mc().Value(0x0102), 0x0303u);
  EXPECT_EQ(ToolReadMCReg32(dorvo, 0x0102), 0x0303u);
  EXPECT_EQ(ToolReadPLLReg32(talmo, 0x0D), 0u);  // Talmo has no PLL pair
  EXPECT_EQ(ToolReadMCReg32(list_[2].GetDeviceData(), 1), 0u);  // Quessa has no MC pair: traced, fails
}

TEST_F(FlatDevice, SelectionAndDelayByHandle) {
  DeviceData* talmo = list_[1].GetDeviceData();
  ToolSelectAdapter(list_[0].GetDeviceData());
  EXPECT_EQ(ToolGetCurrentDeviceData(), list_[0].GetDeviceData());
  // The delay is measured on the machine's virtual clock. A delay of 5000 must advance it by at
  // least 5,000,000 and by no more than 2% over that.
  const uint64_t start = m_->clock().Now();
  ToolDelay(talmo, 5000);
  const uint64_t spent = m_->clock().Now() - start;
  EXPECT_GE(spent, 5000000u);
  EXPECT_LE(spent, 5100000u);
  EXPECT_EQ(ToolGetCurrentDeviceData(), list_[0].GetDeviceData());  // the delay selects nothing
  ToolSelectAdapter(talmo);
  EXPECT_EQ(ToolGetCurrentDeviceData(), talmo);
}

TEST_F(FlatDevice, NullHandlesAndHandlesOutsideTheList) {
  ToolSelectAdapter(list_[2].GetDeviceData());
  // A null selection leaves the previous selection in place.
  ToolSelectAdapter(nullptr);
  EXPECT_EQ(ToolGetCurrentDeviceData(), list_[2].GetDeviceData());
  EXPECT_EQ(ToolReadReg32(nullptr, 0), 0u);
  ToolWriteReg32(nullptr, 0, 1);
  ToolDelay(nullptr, 1000);
  // These are stray handles whose index is 7 or -1, outside the list's 0 to 2, and reads through
  // them give 0.
  DeviceData stray{};
  stray.index = 7;
  EXPECT_EQ(ToolReadReg32(&stray, 0), 0u);
  stray.index = -1;
  EXPECT_EQ(ToolReadReg32(&stray, 0), 0u);
  // With the list removed, even a real handle reads 0 and the walk yields null at once.
  devlib::SetDeviceList(nullptr);
  EXPECT_EQ(ToolReadReg32(list_[0].GetDeviceData(), 0), 0u);
  EXPECT_EQ(ToolGetNextAdapter(), nullptr);
}

}  // namespace
