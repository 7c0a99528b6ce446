/*
 * Precomputes tables that carry a bus address or data byte to the bits the part's pins receive,
 * and part data back to bus data. The constructor cuts the twenty address lines into chunks of 8,
 * 8 and 4 bits, so PartAddress can OR three table entries instead of walking each line. Straight
 * and Alternate supply the pin maps, and IsPermutation checks that a map uses each pin once.
 */
#include "sim/parts/BusWiring.h"

#include <cstddef>

namespace sim {
namespace {

// The part's bits for the bus bits of value, bus bit first + k going to pin
// pins[first + k].
template <std::size_t kLines>
uint32_t Moved(uint32_t value, const std::array<uint8_t, kLines>& pins, std::size_t first) {
  uint32_t moved = 0;
  // Stops at the last line or once no set bits remain. With straight wiring, Moved(0x05, address_,
  // 8) sets pins 8 and 10, giving 0x500.
  for (std::size_t k = 0; first + k < kLines && (value >> k) != 0; ++k) {
    if ((value >> k) & 1) moved |= 1u << pins[first + k];
  }
  return moved;
}

}  // namespace

BusWiring::BusWiring(const std::array<uint8_t, kDataLines>& data, const std::array<uint8_t, kAddressLines>& address)
    : data_(data), address_(address) {
  for (uint32_t value = 0; value < 256; ++value) {
    address_low_[value] = Moved(value, address_, 0);
    address_middle_[value] = Moved(value, address_, 8);
    part_data_[value] = static_cast<uint8_t>(Moved(value, data_, 0));
  }
  // Only four lines lie above bit 16, so this chunk needs just 16 entries.
  for (uint32_t value = 0; value < 16; ++value) address_high_[value] = Moved(value, address_, 16);
  for (uint32_t value = 0; value < 256; ++value) {
    uint32_t bus = 0;
    for (int k = 0; k < kDataLines; ++k) {
      if (value & (1u << data_[k])) bus |= 1u << k;
    }
    bus_data_[value] = static_cast<uint8_t>(bus);
  }
}

BusWiring BusWiring::Straight() {
  std::array<uint8_t, kDataLines> data{};
  std::array<uint8_t, kAddressLines> address{};
  for (int k = 0; k < kDataLines; ++k) data[k] = static_cast<uint8_t>(k);
  for (int k = 0; k < kAddressLines; ++k) address[k] = static_cast<uint8_t>(k);
  return BusWiring(data, address);
}

BusWiring BusWiring::Alternate() {
  std::array<uint8_t, kAddressLines> address{};
  constexpr std::array<uint8_t, 16> kLow = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13, 0, 8, 15, 10, 11, 9};
  for (int k = 0; k < kAddressLines; ++k) address[k] = k < 16 ? kLow[k] : static_cast<uint8_t>(k);
  return BusWiring({0, 1, 2, 4, 5, 6, 7, 3}, address);
}

bool BusWiring::IsPermutation() const {
  uint32_t data_pins = 0;
  for (uint8_t pin : data_) {
    if (pin >= kDataLines) return false;
    data_pins |= 1u << pin;
  }
  uint32_t address_pins = 0;
  for (uint8_t pin : address_) {
    if (pin >= kAddressLines) return false;
    address_pins |= 1u << pin;
  }
  // Pins and lines are equal in number, so any duplicate pin leaves a hole in the mask and fails
  // the comparison.
  return data_pins == 0xFFu && address_pins == (1u << kAddressLines) - 1;
}

}  // namespace sim
