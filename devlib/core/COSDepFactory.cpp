/*
 * Builds the platform access object and environment as new owned objects; GetOSDepFactory hands
 * out one function-local factory built on its first call.
 */
#include "devlib/core/COSDepFactory.h"

namespace devlib {

std::unique_ptr<CDeviceAccess> CDOSFactory::CreateDeviceAccess(uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                                               uint16_t ioBase) {
  return std::make_unique<CDeviceAccessDOS>(registerBaseLow, registerBaseHigh, ioBase);
}

std::unique_ptr<CEnvironment> CDOSFactory::CreateEnvironment() { return std::make_unique<CEnvironmentDOS>(); }

COSDepFactory* GetOSDepFactory() {
  static CDOSFactory factory;
  return &factory;
}

}  // namespace devlib
