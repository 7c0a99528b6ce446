#include "sim/pci/PciBridge.h"

namespace sim {

PciBridge::PciBridge(uint16_t vendor, uint16_t device) : PciFunction(vendor, device, 0x060400, 0x01) {
  SetWritable(0x18, 0xFFFFFF, 3);  // primary, secondary, subordinate bus
  SetWritable(0x1C, 0xF0F0, 2);    // I/O base and limit (16-bit decode)
  SetWritable(0x20, 0xFFF0FFF0, 4);  // memory base and limit
  SetWritable(0x24, 0xFFF0FFF0, 4);  // prefetchable base and limit (32-bit)
  SetWritable(0x3E, 0x0FFF, 2);      // bridge control
  // Windows closed until the firmware opens them.
  SetRaw(0x1C, 0x00F0, 2);
  SetRaw(0x20, 0x0000FFF0, 4);
  SetRaw(0x24, 0x0000FFF0, 4);
}

void PciBridge::SetBuses(uint8_t primary, uint8_t secondary, uint8_t subordinate) {
  SetRaw(0x18, primary | secondary << 8 | subordinate << 16, 3);
}

void PciBridge::SetIoWindow(uint32_t base, uint32_t limit) {
  SetRaw(0x1C, ((base >> 8) & 0xF0) | (((limit >> 8) & 0xF0) << 8), 2);
}

void PciBridge::SetMemoryWindow(uint32_t base, uint32_t limit) {
  SetRaw(0x20, ((base >> 16) & 0xFFF0) | ((limit >> 16) & 0xFFF0) << 16, 4);
}

void PciBridge::SetPrefetchableWindow(uint32_t base, uint32_t limit) {
  SetRaw(0x24, ((base >> 16) & 0xFFF0) | ((limit >> 16) & 0xFFF0) << 16, 4);
}

Window PciBridge::IoWindow() const {
  const uint32_t reg = Raw(0x1C, 2);
  return {(reg & 0xF0u) << 8, (reg & 0xF000u) | 0xFFFu};
}

Window PciBridge::MemoryWindow() const {
  const uint32_t reg = Raw(0x20, 4);
  return {(reg & 0xFFF0u) << 16, (reg & 0xFFF00000u) | 0xFFFFFu};
}

Window PciBridge::PrefetchableWindow() const {
  const uint32_t reg = Raw(0x24, 4);
  return {(reg & 0xFFF0u) << 16, (reg & 0xFFF00000u) | 0xFFFFFu};
}

}  // namespace sim
