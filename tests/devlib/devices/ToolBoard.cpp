/*
 * Builds a simulated machine with one adapter for each BoardAdapter entry, plus a matching devlib
 * device for each slot, and installs that list as devlib's device list. Slot n sits at bus 1,
 * device/function n << 3, with I/O base 0xE000 + n × 0x100; each device's index is its slot. The
 * destructor clears devlib's device list and current device. Bus and Slave find a slot's adapter
 * by that address and reach its chip's DDC buses. The free functions build machine-file JSON for
 * I2C lines and register slaves.
 */
#include "ToolBoard.h"

#include <cstdio>

#include "FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"

namespace devlib_test {
namespace {

// The position in the vector is passed as the slot, so the order of entries decides each adapter's
// address.
std::string AdapterTexts(const std::vector<BoardAdapter>& adapters) {
  std::vector<std::string> texts;
  for (size_t slot = 0; slot < adapters.size(); ++slot) {
    texts.push_back(FamilyAdapterText(adapters[slot].family, adapters[slot].device, static_cast<int>(slot),
                                      adapters[slot].changes));
  }
  return testing_support::ListOf(texts);
}

std::unique_ptr<devlib::CGraphicsDevice> MakeDevice(const std::string& family, int slot) {
  // The device number goes in the upper five bits with function 0, e.g. slot 2 gives 0x10.
  const auto devfn = static_cast<uint8_t>(slot << 3);
  const auto io = static_cast<uint16_t>(0xE000 + slot * 0x100);
  if (family == "dorvo") return std::make_unique<devlib::CDorvoGraphicsDevice>(1, devfn, RegisterBase(slot), 0, 0, 0, io);
  if (family == "talmo") return std::make_unique<devlib::CTalmoGraphicsDevice>(1, devfn, RegisterBase(slot), 0, 0, 0, io);
  // Any family other than "dorvo" or "talmo" gets a Quessa device.
  return std::make_unique<devlib::CQuessaGraphicsDevice>(1, devfn, RegisterBase(slot), 0, 0, 0, io);
}

// Returns a quoted JSON string such as "0x0A": six characters plus the terminator fit the buffer.
std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "\"0x%02X\"", value);
  return text;
}

}  // namespace

ToolBoard::ToolBoard(const std::vector<BoardAdapter>& adapters, const std::string& directory)
    : machine_(testing_support::PlatformWith("{}", AdapterTexts(adapters), directory)), slots_(adapters.size()) {
  for (size_t slot = 0; slot < adapters.size(); ++slot) {
    auto device = MakeDevice(adapters[slot].family, static_cast<int>(slot));
    device->SetIndex(static_cast<int32_t>(slot));
    // The object is released from the unique_ptr into list_, which holds raw pointers.
    list_.push_back(device.release());
  }
  devlib::SetDeviceList(&list_);
  // Empties every bus log, so a test's first TakeTrace shows only the traffic that test made.
  ClearTraces();
}

ToolBoard::~ToolBoard() {
  // Clears devlib's globals, so devlib does not keep pointing at this board's list_ after it is
  // gone.
  devlib::SetDeviceList(nullptr);
  devlib::SetCurrentDevice(nullptr);
}

sim::I2CByteBus& ToolBoard::Bus(int slot, uint32_t line) {
  auto& adapter = dynamic_cast<sim::Adapter&>(*machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
  if (auto* dorvo = dynamic_cast<sim::ChipDorvo*>(adapter.chip())) return dorvo->ddc().Bus(line);
  // A chip that is not a Dorvo is cast to ChipTalmo by reference; that cast throws std::bad_cast
  // if the chip is neither.
  return dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).ddc().Bus(line);
}

sim::I2CSlave* ToolBoard::Slave(int slot, uint32_t line, uint8_t address) {
  auto& adapter = dynamic_cast<sim::Adapter&>(*machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
  if (auto* dorvo = dynamic_cast<sim::ChipDorvo*>(adapter.chip())) return dorvo->ddc().Slave(line, address);
  return dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).ddc().Slave(line, address);
}

// The log is cleared after reading, so each call returns only the traffic since the previous call.
std::string ToolBoard::TakeTrace(int slot, uint32_t line) {
  sim::I2CByteBus& bus = Bus(slot, line);
  std::string trace = bus.Trace();
  bus.ClearLog();
  return trace;
}

void ToolBoard::ClearTraces() {
  for (size_t slot = 0; slot < slots_; ++slot) {
    for (uint32_t line = 0; line < 8; ++line) Bus(static_cast<int>(slot), line).ClearLog();
  }
}

// Slave text is inserted as given, e.g. {{2, "[]"}} gives {"i2c_lines": [{"line": 2, "slaves":
// []}]}.
std::string I2CLines(const std::vector<std::pair<uint32_t, std::string>>& lines) {
  std::string text = R"({"i2c_lines": [)";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += ", ";
    text += R"({"line": )" + std::to_string(lines[i].first) + R"(, "slaves": )" + lines[i].second + "}";
  }
  return text + "]}";
}

// For example, (0x50, {{0, 0x12}}) gives {"kind": "registers", "address": "0x50", "registers":
// {"0x00": "0x12"}}.
std::string RegisterSlave(uint8_t address, const std::vector<std::pair<uint8_t, uint8_t>>& registers) {
  std::string text = R"({"kind": "registers", "address": )" + Hex(address) + R"(, "registers": {)";
  for (size_t i = 0; i < registers.size(); ++i) {
    if (i) text += ", ";
    text += Hex(registers[i].first) + ": " + Hex(registers[i].second);
  }
  return text + "}}";
}

}  // namespace devlib_test
