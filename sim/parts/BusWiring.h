#pragma once
// How a board connects the adapter's ROM bus to the pins of a parallel flash
// part. Boards do not always wire address line k of the bus to address pin k
// of the part (nor data line k to data pin k); the part then sees every
// address and data byte with its bits moved. Owned by value by the part model.
//
// The moves are worked out once into tables, so that each bus cycle costs a
// few lookups whatever the wiring.

#include <array>
#include <cstdint>

namespace sim {

class BusWiring {
 public:
  static constexpr int kDataLines = 8;
  static constexpr int kAddressLines = 20;

  // Line k to pin k throughout.
  static BusWiring Straight();
  // The second wiring found on the maker's boards: data lines 3-7 and the low
  // sixteen address lines shuffled.
  static BusWiring Alternate();

  // True when every line goes to a different pin.
  bool IsPermutation() const;

  // Address lines above the twentieth go nowhere.
  uint32_t PartAddress(uint32_t bus_address) const {
    return address_low_[bus_address & 0xFF] | address_middle_[(bus_address >> 8) & 0xFF] |
           address_high_[(bus_address >> 16) & 0xF];
  }
  uint8_t PartData(uint8_t bus_data) const { return part_data_[bus_data]; }
  uint8_t BusData(uint8_t part_data) const { return bus_data_[part_data]; }

 private:
  // data[k] is the part's data pin on bus data line k; address[k] likewise
  // (pins below kDataLines and kAddressLines).
  BusWiring(const std::array<uint8_t, kDataLines>& data, const std::array<uint8_t, kAddressLines>& address);

  std::array<uint8_t, kDataLines> data_;
  std::array<uint8_t, kAddressLines> address_;
  // The part's address bits for bus address bits 0-7, 8-15 and 16-19.
  std::array<uint32_t, 256> address_low_{};
  std::array<uint32_t, 256> address_middle_{};
  std::array<uint32_t, 16> address_high_{};
  std::array<uint8_t, 256> part_data_{};
  std::array<uint8_t, 256> bus_data_{};
};

}  // namespace sim
