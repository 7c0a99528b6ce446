#pragma once
// How a board connects the adapter's ROM bus to the pins of a parallel flash
// part. Boards do not always wire address line k of the bus to address pin k
// of the part (nor data line k to data pin k); the part then sees every
// address and data byte with its bits moved. Owned by value by the part model.

#include <array>
#include <cstdint>

namespace sim {

struct BusWiring {
  static constexpr int kDataLines = 8;
  static constexpr int kAddressLines = 20;

  // data[k] is the part's data pin on bus data line k; address[k] likewise.
  std::array<uint8_t, kDataLines> data{};
  std::array<uint8_t, kAddressLines> address{};

  // Line k to pin k throughout.
  static BusWiring Straight();
  // The second wiring found on the maker's boards: data lines 3-7 and the low
  // sixteen address lines shuffled.
  static BusWiring Alternate();

  // True when every line goes to a different pin.
  bool IsPermutation() const;

  uint32_t PartAddress(uint32_t bus_address) const;
  uint8_t PartData(uint8_t bus_data) const;
  uint8_t BusData(uint8_t part_data) const;
};

}  // namespace sim
