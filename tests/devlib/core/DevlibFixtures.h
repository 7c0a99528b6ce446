#pragma once
// Helpers of the device-library core tests: a graphics device with trivial
// family operations, an environment whose log stream is a string, and the
// sim adapter at 01:00.0 (register BAR at 0xFD000000, I/O BAR at 0xE000).

#include <cstdint>
#include <memory>
#include <sstream>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/machine/SimMachine.h"

namespace devlib_test {

constexpr uint32_t kRegisterBase = 0xFD000000;
constexpr uint16_t kIoBase = 0xE000;

class FakeGraphicsDevice : public devlib::CGraphicsDevice {
 public:
  FakeGraphicsDevice(uint8_t bus = 1, uint8_t devfn = 0, uint32_t registerBase = kRegisterBase)
      : CGraphicsDevice(bus, devfn, registerBase, 0, 0xC0000000, 0, kIoBase) {}
  uint32_t ReadPLLReg32(uint8_t) override { return 0; }
  void WritePLLReg32(uint8_t, uint32_t) override {}
  uint32_t ReadMCReg32(uint16_t) override { return 0; }
  void WriteMCReg32(uint16_t, uint32_t) override {}
  uint32_t ReadPCIEReg32(uint32_t) override { return 0; }
  void WritePCIEReg32(uint32_t, uint32_t) override {}
  void BlankDisplays() override {}
  void RestoreDisplays() override {}
  bool IsGuiIdle() override { return true; }
  bool IsMCIdle() override { return true; }
  using CDevice::SetReferenceClock;
};

// Installs an environment whose log stream is a string, for the life of the
// object.
class CapturedLog : public devlib::CEnvironment {
 public:
  CapturedLog() { devlib::SetEnvironment(this); }
  ~CapturedLog() override { devlib::SetEnvironment(nullptr); }
  CEnvironment* Clone() const override { return nullptr; }
  std::ostream& GetLogStream() override { return text; }
  void FlushLog() override { ++flushes; }
  void Sleep(int32_t) override {}
  std::ostringstream text;
  int flushes = 0;
};

inline sim::Adapter& AdapterAt(sim::SimMachine& machine, uint8_t bus = 1, uint8_t devfn = 0) {
  return dynamic_cast<sim::Adapter&>(*machine.pci().Find(bus, devfn));
}

}  // namespace devlib_test
