#include "devlib/core/QupaServices.h"

#include <cstring>
#include <new>

#include "devlib/core/Delay.h"
#include "devlib/core/ToolDevice.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

constexpr uint32_t kLongestMicrosecondMilliseconds = 4294967;

}  // namespace

uint32_t QupaHw_ReadReg(uint32_t index) { return ToolReadReg32(ToolGetCurrentDeviceData(), index * 4); }

void QupaHw_WriteReg(uint32_t index, uint32_t value) { ToolWriteReg32(ToolGetCurrentDeviceData(), index * 4, value); }

uint32_t QupaHw_ReadPLL(uint32_t index) {
  return ToolReadPLLReg32(ToolGetCurrentDeviceData(), static_cast<uint8_t>(index));
}

void QupaHw_WritePLL(uint32_t index, uint32_t value) {
  ToolWritePLLReg32(ToolGetCurrentDeviceData(), static_cast<uint8_t>(index), value);
}

uint32_t QupaHw_ReadMC(uint32_t index) {
  return ToolReadMCReg32(ToolGetCurrentDeviceData(), static_cast<uint16_t>(index));
}

void QupaHw_WriteMC(uint32_t index, uint32_t value) {
  ToolWriteMCReg32(ToolGetCurrentDeviceData(), static_cast<uint16_t>(index), value);
}

void QupaHw_DelayMs(uint32_t milliseconds) {
  if (milliseconds <= kLongestMicrosecondMilliseconds) {
    ToolDelay(ToolGetCurrentDeviceData(), milliseconds * 1000);
  } else {
    DelayMilliseconds(milliseconds);
  }
}

void QupaHw_DelayUs(uint32_t microseconds) { ToolDelay(ToolGetCurrentDeviceData(), microseconds); }

uint64_t QupaHw_NowUs() { return platform::TimerCount() * 1000000u / platform::kTimerHz; }

uint32_t QupaHw_ReadFB(uint32_t) { return 0; }
void QupaHw_WriteFB(uint32_t, uint32_t) {}
uint32_t QupaHw_ModeRead(uint32_t, uint32_t) { return 0; }
void QupaHw_ModeWrite(uint32_t, uint32_t, uint32_t) {}
void QupaHw_Hook(uint32_t) {}

void* QupaHw_AllocWorkspace(size_t n) {
  if (n == 0) return nullptr;
  void* block = ::operator new(n, std::nothrow);
  if (block != nullptr) std::memset(block, 0, n);
  return block;
}

void QupaHw_FreeWorkspace(void* block) { ::operator delete(block); }

}  // namespace devlib
