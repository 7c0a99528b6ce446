#pragma once
// A device list of family devices built on a sim machine made from
// machine-file text, for the flat interface's control functions: the
// adapters go to slots 0, 1, ... in the order given, each becomes the device
// of its family, and the list is the library's until the board goes.

#include <cstdint>
#include <string>
#include <vector>

#include "devlib/core/DeviceList.h"
#include "sim/i2c/I2CByteBus.h"
#include "support/SimMachines.h"

namespace devlib_test {

struct BoardAdapter {
  std::string family;  // "dorvo", "talmo", "quessa"
  uint16_t device;
  std::string changes = "{}";  // machine-file text merged into the entry
};

class ToolBoard {
 public:
  // ROM images named by the adapters are looked up in directory.
  explicit ToolBoard(const std::vector<BoardAdapter>& adapters, const std::string& directory = ".");
  ~ToolBoard();

  DeviceData* Handle(int slot) { return list_[static_cast<size_t>(slot)].GetDeviceData(); }
  devlib::CGraphicsDevice& Device(int slot) { return list_[static_cast<size_t>(slot)]; }
  sim::I2CByteBus& Bus(int slot, uint32_t line);
  // The slave at the address on a line, or null.
  sim::I2CSlave* Slave(int slot, uint32_t line, uint8_t address);
  // The bus trace of a line since the last call, then cleared.
  std::string TakeTrace(int slot, uint32_t line);
  void ClearTraces();
  sim::SimMachine& machine() { return machine_.machine(); }

 private:
  testing_support::InstalledMachine machine_;
  devlib::DeviceList list_;
  size_t slots_;
};

// Machine-file text of I2C lines: each line number with its slaves (a list
// as machine-file text).
std::string I2CLines(const std::vector<std::pair<uint32_t, std::string>>& lines);
// A register-file slave at the address with the registers {index, value}.
std::string RegisterSlave(uint8_t address, const std::vector<std::pair<uint8_t, uint8_t>>& registers);

}  // namespace devlib_test
