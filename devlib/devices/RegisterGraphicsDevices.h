#pragma once
// The creators of the Talmo and Quessa devices and the registrar objects
// that put them into the creator registry under the device IDs of their
// families, before the program's main function runs.

#include <cstdint>
#include <memory>

#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

std::unique_ptr<CGraphicsDevice> CreateTalmoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                                           uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                                           uint32_t memoryBaseHigh, uint16_t ioBase);
std::unique_ptr<CGraphicsDevice> CreateQuessaGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                                            uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                                            uint32_t memoryBaseHigh, uint16_t ioBase);

struct RegisterTalmoGraphicsDevice {
  explicit RegisterTalmoGraphicsDevice(uint16_t deviceId);
};

struct RegisterQuessaGraphicsDevice {
  explicit RegisterQuessaGraphicsDevice(uint16_t deviceId);
};

// The number of device IDs registered at start: 168 Talmo and 128 Quessa.
constexpr int kRegisteredTalmoIds = 168;
constexpr int kRegisteredQuessaIds = 128;

// Registers every known device ID with its family's creator, the Talmo IDs
// first; the number registered. The flat interface's translation unit runs
// it during static initialisation (RegisterGraphicsDevices).
int RegisterKnownDeviceIds();

extern const int RegisterGraphicsDevices;

}  // namespace devlib
