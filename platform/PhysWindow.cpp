/*
 * Block copies through a window. Each copy checks the whole range with Contains before moving
 * anything, then moves the bytes through the installed machine at physical_ + offset.
 */
#include "platform/PhysWindow.h"

#include <cstring>

namespace platform {

bool PhysWindow::ReadBlock(uint32_t offset, void* destination, size_t length) const {
  if (!Contains(offset, length)) return false;
  Machine& machine = Current();
  auto* out = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(machine.MemoryRead(physical_ + offset + i, 1));
  return true;
}

bool PhysWindow::ReadBlockInDwords(uint32_t offset, void* destination, size_t length) const {
  if (!Contains(offset, length)) return false;
  Machine& machine = Current();
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  // done never exceeds length, so length - done cannot underflow. A 10-byte copy makes two dword
  // reads followed by two single-byte reads.
  for (; length - done >= 4; done += 4) {
    const uint32_t dword = machine.MemoryRead(physical_ + offset + done, 4);
    // memcpy stores each dword's bytes in host byte order in the destination.
    std::memcpy(out + done, &dword, 4);
  }
  for (; done < length; ++done) out[done] = static_cast<uint8_t>(machine.MemoryRead(physical_ + offset + done, 1));
  return true;
}

bool PhysWindow::WriteBlock(uint32_t offset, const void* source, size_t length) const {
  if (!Contains(offset, length)) return false;
  Machine& machine = Current();
  const auto* in = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < length; ++i) machine.MemoryWrite(physical_ + offset + i, in[i], 1);
  return true;
}

}  // namespace platform
