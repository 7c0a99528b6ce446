// Arbitrary video-BIOS images and command tables run through
// ExecuteQupaCommandTable on a Dorvo sim adapter (with an index/data pair
// for register-port programs and a status bit set after a trigger write).
//
// Input: byte 0 picks the form. Bit 7 set: the rest is the whole image and
// bits 0-6 name the table to run. Bit 7 clear: the rest is a payload placed
// at 0x400 of a well-formed skeleton (ROM header, both lists), and bytes 1-10
// are five payload offsets: command tables 0-2, data tables 7 and 23; bits
// 0-1 of byte 0 name the table to run.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "devlib/core/DeviceList.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/core/QupaImage.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "platform/Platform.h"
#include "sim/board/Adapter.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/regs/TriggeredStatus.h"
#include "sim/file/MachineFile.h"

namespace {

constexpr uint32_t kRegisterBase = 0xFD000000;
constexpr uint32_t kPayload = 0x400;
constexpr uint32_t kCommandList = 0x280;
constexpr uint32_t kDataList = 0x320;
constexpr uint32_t kRomHeader = 0x220;

nlohmann::json Machine() {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  document["pci"].push_back(nlohmann::json::parse(R"({
    "kind": "adapter", "address": "01:00.0", "device": "0x7142", "chip": "dorvo",
    "bars": [ { "index": 0, "kind": "mem64", "size": "0x1000000", "prefetchable": true, "address": "0xC0000000" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
              { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
    "rom": { "size": "0x20000" }, "capabilities": [ "pm", "pcie" ] })"));
  return document;
}

// The machine, made once per process and brought back to its power-on state
// for every input, so that no input sees what an earlier one left in the
// registers; the extra register models and the device, made again on it.
class Ground {
 public:
  Ground() : file_(Machine(), ".") {
    std::unique_ptr<sim::SimMachine> machine = file_.TakeMachine();
    machine_ = machine.get();
    machine_->console().SetEcho(false);
    scope_ = std::make_unique<platform::ScopedMachine>(std::move(machine));
    devlib::SetDeviceList(&list_);
  }

  devlib::CGraphicsDevice& Fresh() {
    list_.clear();
    file_.Reset();
    auto& adapter = dynamic_cast<sim::Adapter&>(*machine_->pci().Find(1, 0));
    pair_ = std::make_unique<sim::IndexedRegisters>(
        sim::IndexedBankLayout{.index_register = 0x400, .data_register = 0x404, .address_mask = 0xFF,
                                    .write_enable_mask = 0});
    pair_->Attach(adapter.registers());
    unit_ = std::make_unique<sim::TriggeredStatus>(machine_->clock(), sim::TriggeredStatusConfig{0x500, 0x504, 0x100, 20});
    unit_->Attach(adapter.registers());
    auto device = std::make_unique<devlib::CDorvoGraphicsDevice>(1, 0, kRegisterBase, 0, 0, 0, 0xE000);
    device->SetIndex(0);
    list_.push_back(device.release());
    return list_.at(0);
  }

 private:
  sim::MachineFile file_;
  sim::SimMachine* machine_ = nullptr;
  std::unique_ptr<platform::ScopedMachine> scope_;
  std::unique_ptr<sim::IndexedRegisters> pair_;
  std::unique_ptr<sim::TriggeredStatus> unit_;
  devlib::DeviceList list_;
};

void PutWord(uint8_t* image, uint32_t at, uint32_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint8_t Skeleton(uint8_t* image, const uint8_t* data, size_t size) {
  constexpr size_t kOffsets = 11;
  if (size < kOffsets) return 0;
  PutWord(image, 0x48, kRomHeader);
  PutWord(image, kRomHeader + 0x1E, kCommandList);
  PutWord(image, kRomHeader + 0x20, kDataList);
  const uint32_t entries[] = {kCommandList + 4, kCommandList + 6, kCommandList + 8, kDataList + 4 + 2 * 7,
                              kDataList + 4 + 2 * 23};
  for (uint32_t i = 0; i < 5; ++i) {
    PutWord(image, entries[i], kPayload + (data[1 + 2 * i] | data[2 + 2 * i] << 8) % 0x1000);
  }
  const size_t payload = std::min<size_t>(size - kOffsets, devlib::kQupaImageSize - kPayload);
  std::copy_n(data + kOffsets, payload, image + kPayload);
  return data[0] & 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ground ground;
  if (size == 0) return 0;
  devlib::CGraphicsDevice& device = ground.Fresh();
  uint8_t* image = device.GetRomImage();
  std::fill(image, image + devlib::kQupaImageSize, 0);
  uint8_t table = 0;
  if (data[0] & 0x80) {
    std::copy_n(data + 1, std::min<size_t>(size - 1, devlib::kQupaImageSize), image);
    table = data[0] & 0x7F;
  } else {
    table = Skeleton(image, data, size);
  }
  device.GetDeviceData()->romImage = image;
  uint32_t block[4] = {0x12345678, 2, 3, 4};
  devlib::QupaParserParams params{block, 4, nullptr};
  devlib::ExecuteQupaCommandTable(device.GetDeviceData(), &params, table);
  if (params.parameterSpace != block) std::abort();
  return 0;
}
