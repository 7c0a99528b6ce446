/*
 * Maps PCI device IDs to their family's creator. Each inclusive ID range is walked, and a
 * temporary registrar object per ID hands the registry either the Talmo or the Quessa creator.
 * That creator later builds the device from the bus location and base values it is given.
 */
#include "devlib/devices/RegisterGraphicsDevices.h"

#include <array>

#include "devlib/core/CGraphicsDeviceRegistry.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"

namespace devlib {
namespace {

// Both ends are inclusive.
struct IdRange {
  uint16_t first;
  uint16_t last;
};

// Five ranges of 32 IDs and one of 8 make 168, matching kRegisteredTalmoIds.
constexpr std::array<IdRange, 6> kTalmoIds = {{
    {0x9400, 0x941F}, {0x94C0, 0x94DF}, {0x9500, 0x951F}, {0x9580, 0x959F}, {0x95C0, 0x95DF}, {0x9610, 0x9617},
}};
// 32 + 64 + 32 = 128, matching kRegisteredQuessaIds.
constexpr std::array<IdRange, 3> kQuessaIds = {{{0x9440, 0x945F}, {0x9480, 0x94BF}, {0x9540, 0x955F}}};

template <typename Registrar, size_t N>
int RegisterAll(const std::array<IdRange, N>& ranges) {
  int count = 0;
  for (const IdRange& range : ranges) {
    // The loop variable is 32-bit, so a range ending at 0xFFFF still ends. The registrar is a
    // discarded temporary whose constructor does the registering, and count grows once per ID.
    for (uint32_t id = range.first; id <= range.last; ++id, ++count) Registrar{static_cast<uint16_t>(id)};
  }
  return count;
}

}  // namespace

std::unique_ptr<CGraphicsDevice> CreateTalmoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                                           uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                                           uint32_t memoryBaseHigh, uint16_t ioBase) {
  // Constructs the concrete device with the arguments unchanged and returns it through a
  // CGraphicsDevice pointer.
  return std::make_unique<CTalmoGraphicsDevice>(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow,
                                                memoryBaseHigh, ioBase);
}

std::unique_ptr<CGraphicsDevice> CreateQuessaGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                                            uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                                            uint32_t memoryBaseHigh, uint16_t ioBase) {
  return std::make_unique<CQuessaGraphicsDevice>(bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow,
                                                 memoryBaseHigh, ioBase);
}

RegisterTalmoGraphicsDevice::RegisterTalmoGraphicsDevice(uint16_t deviceId) {
  // Every ID of the family gets the same creator function.
  CGraphicsDeviceRegistry::Instance()->Register(deviceId, CreateTalmoGraphicsDevice);
}

RegisterQuessaGraphicsDevice::RegisterQuessaGraphicsDevice(uint16_t deviceId) {
  CGraphicsDeviceRegistry::Instance()->Register(deviceId, CreateQuessaGraphicsDevice);
}

int RegisterKnownDeviceIds() {
  // With the ranges as listed, the sum is 168 + 128 = 296.
  return RegisterAll<RegisterTalmoGraphicsDevice>(kTalmoIds) + RegisterAll<RegisterQuessaGraphicsDevice>(kQuessaIds);
}

}  // namespace devlib
