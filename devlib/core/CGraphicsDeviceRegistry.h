#pragma once
// The device-creator registry: a process-wide map from PCI device ID to the
// function that builds the family device for that chip. Registrar objects
// fill it during static initialisation; the enumerator asks it first for
// every adapter it finds.

#include <cstdint>
#include <map>
#include <memory>

#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

// Builds a family device from the enumeration values (bus, device/function,
// register base low and high, memory base low and high, I/O base).
using GraphicsDeviceCreator = std::unique_ptr<CGraphicsDevice> (*)(uint8_t bus, uint8_t devfn,
                                                                   uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                                                   uint32_t memoryBaseLow, uint32_t memoryBaseHigh,
                                                                   uint16_t ioBase);

class CGraphicsDeviceRegistry {
 public:
  static CGraphicsDeviceRegistry* Instance();

  // Sets or replaces the creator of the ID.
  void Register(const uint16_t& deviceId, GraphicsDeviceCreator creator);
  // The creator's new device, null for an ID without creator. Exceptions of
  // the creator pass through.
  std::unique_ptr<CGraphicsDevice> Create(const uint16_t& deviceId, uint8_t bus, uint8_t devfn,
                                          uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                          uint32_t memoryBaseLow, uint32_t memoryBaseHigh, uint16_t ioBase) const;
  size_t size() const { return creators_.size(); }
  // The creator of the ID, null when there is none.
  GraphicsDeviceCreator Find(uint16_t deviceId) const;

 private:
  std::map<uint16_t, GraphicsDeviceCreator> creators_;
};

}  // namespace devlib
