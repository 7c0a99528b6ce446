/*
 * Adapts the shared PCI Express control to three chip families. The Dorvo class reinterprets two
 * link-width codes before deferring to the base mapping, and flushes its width trace. The Zembra
 * class builds the width-change register value for three request modes and restarts its fixed
 * event counters through their control register.
 */
#include "devlib/controls/pcie/CPCIEControlFamilies.h"

#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

constexpr uint32_t kWidthCodeBits = 0x7;
constexpr uint32_t kRequestFlag = 0x80;
constexpr uint32_t kThirdRequestFlag = 0x400;
constexpr uint32_t kSecondRequestFlag = 0x800;
constexpr uint32_t kFixedControlBits = 0x7F;

}  // namespace

std::optional<int32_t> CPCIEControlDorvo::LanesOfCode(uint32_t code) const {
  // Code 0 reads as sixteen lanes and code 6 yields no lane count; every other code goes to the
  // base mapping.
  if (code == 0) return 16;
  if (code == 6) return std::nullopt;
  return CPCIEControl::LanesOfCode(code);
}

void CPCIEControlDorvo::TraceLinkWidth(uint32_t value) {
  LogStream() << "PCIE_GET_LINK_WIDTH = " << HexManipulator << value << std::endl;
  FlushLog();
}

std::optional<uint32_t> CPCIEControlZembra::WidthRequest(int32_t mode, uint32_t v, uint32_t code) const {
  switch (mode) {
    // Each mode clears the width code and the flags it does not use, then ORs in the code and its
    // own flags; e.g. mode 0 with v 0xC05 and code 4 gives 0x84.
    case 0: return (v & ~(kWidthCodeBits | kSecondRequestFlag | kThirdRequestFlag)) | code | kRequestFlag;
    case 1: return (v & ~(kWidthCodeBits | kThirdRequestFlag)) | code | kRequestFlag | kSecondRequestFlag;
    case 2: return (v & ~(kWidthCodeBits | kRequestFlag | kSecondRequestFlag)) | code | kThirdRequestFlag;
    default: return std::nullopt;
  }
}

bool CPCIEControlZembra::ResetEventCounters() {
  const uint32_t control = ReadPCIECoreReg(kCoreFixedControl);
  // Writes the control with its low seven bits inverted, then the original value back; true is
  // returned without checking the hardware.
  WritePCIECoreReg(kCoreFixedControl, control ^ kFixedControlBits);
  WritePCIECoreReg(kCoreFixedControl, control);
  return true;
}

}  // namespace devlib
