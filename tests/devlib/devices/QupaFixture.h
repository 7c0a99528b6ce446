#pragma once
// A Dorvo, a Talmo and a Quessa device on one sim machine, in the device
// list of the flat interface, and images assembled with tools::qupa placed
// into a device's image buffer as if the device had read them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/devices/Tool.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipDorvo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace devlib_test {

using Tables = std::map<uint32_t, tools::qupa::CommandTable>;
using DataTables = std::map<uint32_t, std::vector<uint8_t>>;

inline std::vector<uint8_t> QupaImage(const Tables& tables, const DataTables& data = {}) {
  tools::BiosImageBuilder builder;
  builder.BiosSize(0x10000);
  for (const auto& [index, table] : tables) builder.CommandTable(index, table.Body());
  for (const auto& [index, body] : data) builder.DataTable(index, body);
  return builder.Build();
}

// The Dorvo board has an index/data pair at 0x400/0x404 (index bits 0-7
// select the bank register) and a unit started at 0x500 whose done bit 8 at
// 0x504 comes 50 microseconds after each start (machine-file text of the
// adapter entry's changes).
inline constexpr const char* kDorvoExtras = R"({
    "index_pairs": [{"index": "0x400", "data": "0x404", "address_mask": "0xFF"}],
    "triggered": [{"trigger": "0x500", "status": "0x504", "done_bits": "0x100", "after_us": 50}]})";

class QupaDevices : public ::testing::Test {
 protected:
  QupaDevices();
  ~QupaDevices() override {
    devlib::SetDeviceList(nullptr);
    devlib::SetCurrentDevice(nullptr);
  }
  void Add(std::unique_ptr<devlib::CGraphicsDevice> device) {
    device->SetIndex(static_cast<int32_t>(list_.size()));
    list_.push_back(device.release());
  }
  DeviceData* Handle(int slot = 0) { return list_.at(static_cast<size_t>(slot)).GetDeviceData(); }
  // Puts the image into the device's buffer as its ROM read would.
  void Load(const std::vector<uint8_t>& image, int slot = 0) {
    devlib::CGraphicsDevice& device = list_.at(static_cast<size_t>(slot));
    std::copy(image.begin(), image.end(), device.GetRomImage());
    device.GetDeviceData()->romImage = device.GetRomImage();
  }
  sim::Adapter& AdapterAt(int slot = 0) {
    return dynamic_cast<sim::Adapter&>(*m_->pci().Find(1, static_cast<uint8_t>(slot << 3)));
  }
  sim::RegisterFile& Registers(int slot = 0) { return AdapterAt(slot).registers(); }
  sim::ChipDorvo& Dorvo() { return dynamic_cast<sim::ChipDorvo&>(*AdapterAt(0).chip()); }
  // The status of a run of table `index` on the Dorvo device, with `block`
  // as the parameter block.
  uint32_t Status(uint8_t index, std::vector<uint32_t>& block) {
    ToolSelectAdapter(Handle());
    devlib::QupaParserParams params{block.data(), static_cast<uint32_t>(block.size()), Handle()->romImage};
    return devlib::QupaRunCommandTable(&params, index);
  }
  // Runs table 0 alone in an image and gives back the parameter block.
  std::vector<uint32_t> RunTable(const tools::qupa::CommandTable& table, std::vector<uint32_t> block = {0, 0, 0, 0},
                                 uint32_t expectedStatus = 0) {
    Load(QupaImage({{0, table}}));
    EXPECT_EQ(Status(0, block), expectedStatus);
    return block;
  }

  testing_support::InstalledMachine m_;
  devlib::DeviceList list_;
};

}  // namespace devlib_test
