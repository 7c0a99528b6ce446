#pragma once
// The abstract factory of the operating-system dependent objects: the
// hardware-access object and the environment. GetOSDepFactory returns the
// one for the platform layer, built on first use and destroyed at exit.

#include <cstdint>
#include <memory>

#include "devlib/core/CDeviceAccess.h"
#include "devlib/core/CEnvironment.h"

namespace devlib {

class COSDepFactory {
 public:
  virtual std::unique_ptr<CDeviceAccess> CreateDeviceAccess(uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                                            uint16_t ioBase) = 0;
  virtual std::unique_ptr<CEnvironment> CreateEnvironment() = 0;

 protected:
  ~COSDepFactory() = default;
};

class CDOSFactory final : public COSDepFactory {
 public:
  std::unique_ptr<CDeviceAccess> CreateDeviceAccess(uint32_t registerBaseLow, uint32_t registerBaseHigh,
                                                    uint16_t ioBase) override;
  std::unique_ptr<CEnvironment> CreateEnvironment() override;
};

COSDepFactory* GetOSDepFactory();

}  // namespace devlib
