#include "platform/PhysWindow.h"

#include "platform/Platform.h"

namespace platform {

bool PhysWindow::Contains(uint64_t offset, uint64_t length) const {
  return valid_ && offset <= size_ && length <= size_ - offset;
}

uint32_t PhysWindow::Read(uint32_t offset, int width) const {
  if (!Contains(offset, static_cast<uint64_t>(width))) return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  return Current().MemoryRead(physical_ + offset, width);
}

bool PhysWindow::Write(uint32_t offset, uint32_t value, int width) const {
  if (!Contains(offset, static_cast<uint64_t>(width))) return false;
  Current().MemoryWrite(physical_ + offset, value, width);
  return true;
}

uint8_t PhysWindow::Read8(uint32_t offset) const { return static_cast<uint8_t>(Read(offset, 1)); }
uint16_t PhysWindow::Read16(uint32_t offset) const { return static_cast<uint16_t>(Read(offset, 2)); }
uint32_t PhysWindow::Read32(uint32_t offset) const { return Read(offset, 4); }
bool PhysWindow::Write8(uint32_t offset, uint8_t value) const { return Write(offset, value, 1); }
bool PhysWindow::Write16(uint32_t offset, uint16_t value) const { return Write(offset, value, 2); }
bool PhysWindow::Write32(uint32_t offset, uint32_t value) const { return Write(offset, value, 4); }

bool PhysWindow::ReadBlock(uint32_t offset, void* destination, size_t length) const {
  if (!Contains(offset, length)) return false;
  auto* out = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(Current().MemoryRead(physical_ + offset + i, 1));
  return true;
}

bool PhysWindow::WriteBlock(uint32_t offset, const void* source, size_t length) const {
  if (!Contains(offset, length)) return false;
  const auto* in = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < length; ++i) Current().MemoryWrite(physical_ + offset + i, in[i], 1);
  return true;
}

}  // namespace platform
