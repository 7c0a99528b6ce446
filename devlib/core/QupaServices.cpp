/*
 * Carries out the interpreter's hardware requests on the device that CurrentListedDevice returns.
 * Register, PLL and memory-controller access and microsecond delays go to that device; with no
 * device, reads give 0 and writes and delays do nothing. Register indices count dwords and become
 * byte offsets times 4, while PLL and MC indices are narrowed to 8 and 16 bits. Frame-buffer,
 * IO-mode and hook requests are accepted and ignored, and table frames come zero-filled from the
 * heap.
 */
#include "devlib/core/QupaServices.h"

#include <cstring>
#include <new>

#include "devlib/core/Delay.h"
#include "devlib/core/DeviceList.h"

namespace devlib {
namespace {

// This is the largest millisecond count whose value times 1000 still fits in 32 bits (4294967000
// µs), so QupaHw_DelayUs can take it; longer delays go to DelayMilliseconds.
constexpr uint32_t kLongestMicrosecondMilliseconds = 4294967;

}  // namespace

uint32_t QupaHw_ReadReg(uint32_t index) {
  CGraphicsDevice* device = CurrentListedDevice();
  return device ? device->ReadReg32(index * 4) : 0;
}

void QupaHw_WriteReg(uint32_t index, uint32_t value) {
  if (CGraphicsDevice* device = CurrentListedDevice()) device->WriteReg32(index * 4, value);
}

uint32_t QupaHw_ReadPLL(uint32_t index) {
  CGraphicsDevice* device = CurrentListedDevice();
  return device ? device->ReadPLLReg32(static_cast<uint8_t>(index)) : 0;
}

void QupaHw_WritePLL(uint32_t index, uint32_t value) {
  if (CGraphicsDevice* device = CurrentListedDevice()) device->WritePLLReg32(static_cast<uint8_t>(index), value);
}

uint32_t QupaHw_ReadMC(uint32_t index) {
  CGraphicsDevice* device = CurrentListedDevice();
  return device ? device->ReadMCReg32(static_cast<uint16_t>(index)) : 0;
}

void QupaHw_WriteMC(uint32_t index, uint32_t value) {
  if (CGraphicsDevice* device = CurrentListedDevice()) device->WriteMCReg32(static_cast<uint16_t>(index), value);
}

void QupaHw_DelayMs(uint32_t milliseconds) {
  if (milliseconds <= kLongestMicrosecondMilliseconds) {
    QupaHw_DelayUs(milliseconds * 1000);
  } else {
    DelayMilliseconds(milliseconds);
  }
}

void QupaHw_DelayUs(uint32_t microseconds) {
  if (CGraphicsDevice* device = CurrentListedDevice()) device->Delay(microseconds);
}

uint32_t QupaHw_ReadFB(uint32_t) { return 0; }
void QupaHw_WriteFB(uint32_t, uint32_t) {}
uint32_t QupaHw_ModeRead(uint32_t, uint32_t) { return 0; }
void QupaHw_ModeWrite(uint32_t, uint32_t, uint32_t) {}
void QupaHw_Hook(uint32_t) {}

void* QupaHw_AllocWorkspace(size_t n) {
  if (n == 0) return nullptr;
  // The nothrow form yields null when memory runs out instead of throwing.
  void* block = ::operator new(n, std::nothrow);
  if (block != nullptr) std::memset(block, 0, n);
  return block;
}

void QupaHw_FreeWorkspace(void* block) { ::operator delete(block); }

}  // namespace devlib
