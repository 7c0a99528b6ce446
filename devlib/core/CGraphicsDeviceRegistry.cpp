/*
 * Holds the process-wide map from device ID to creator and builds devices through it; Create looks
 * the creator up with Find and passes it the enumeration values unchanged.
 */
#include "devlib/core/CGraphicsDeviceRegistry.h"

namespace devlib {

CGraphicsDeviceRegistry* CGraphicsDeviceRegistry::Instance() {
  // Built on the first call, so registrars running during static initialisation find it ready.
  static CGraphicsDeviceRegistry registry;
  return &registry;
}

void CGraphicsDeviceRegistry::Register(const uint16_t& deviceId, GraphicsDeviceCreator creator) {
  // A second registration of the same ID overwrites the first.
  creators_[deviceId] = creator;
}

std::unique_ptr<CGraphicsDevice> CGraphicsDeviceRegistry::Create(const uint16_t& deviceId, uint8_t bus, uint8_t devfn,
                                                                 uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                                                 uint32_t memoryBaseLow, uint32_t memoryBaseHigh,
                                                                 uint16_t ioBase) const {
  const GraphicsDeviceCreator creator = Find(deviceId);
  if (creator == nullptr) return nullptr;
  return creator(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow, memoryBaseHigh, ioBase);
}

GraphicsDeviceCreator CGraphicsDeviceRegistry::Find(uint16_t deviceId) const {
  const auto found = creators_.find(deviceId);
  return found == creators_.end() ? nullptr : found->second;
}

}  // namespace devlib
