#pragma once
// What a machine file gives the VIP host port of a Talmo chip
// (sim/engines/VipHostPort.h): the devices on the port and a hung port.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace sim {

struct VipConfig {
  // The register files of the devices that answer (by device number 0-3).
  std::array<std::optional<std::map<uint32_t, uint32_t>>, 4> devices;
  bool stuck_busy = false;  // the busy bit never clears (a hung port)
};

}  // namespace sim
