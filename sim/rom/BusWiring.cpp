/*
 * Maps bus address and data bits to flash-part pins through per-line tables. Straight and
 * Alternate build the tables, IsPermutation checks them, and the translators move each set bit to
 * its mapped position.
 */
#include "sim/rom/BusWiring.h"

namespace sim {

BusWiring BusWiring::Straight() {
  BusWiring wiring;
  for (int k = 0; k < kDataLines; ++k) wiring.data[k] = static_cast<uint8_t>(k);
  for (int k = 0; k < kAddressLines; ++k) wiring.address[k] = static_cast<uint8_t>(k);
  return wiring;
}

BusWiring BusWiring::Alternate() {
  BusWiring wiring = Straight();
  wiring.data = {0, 1, 2, 4, 5, 6, 7, 3};
  constexpr std::array<uint8_t, 16> kLow = {1, 2, 3, 4, 5, 6, 7, 12, 14, 13, 0, 8, 15, 10, 11, 9};
  for (int k = 0; k < 16; ++k) wiring.address[k] = kLow[k];
  return wiring;
}

bool BusWiring::IsPermutation() const {
  uint32_t data_pins = 0;
  for (uint8_t pin : data) {
    if (pin >= kDataLines) return false;
    data_pins |= 1u << pin;
  }
  uint32_t address_pins = 0;
  for (uint8_t pin : address) {
    if (pin >= kAddressLines) return false;
    address_pins |= 1u << pin;
  }
  // Each pin sets one bit, so all 8 or 20 bits set means no two lines share a pin.
  return data_pins == 0xFFu && address_pins == (1u << kAddressLines) - 1;
}

uint32_t BusWiring::PartAddress(uint32_t bus_address) const {
  uint32_t part = 0;
  for (int k = 0; k < kAddressLines; ++k) {
    if (bus_address & (1u << k)) part |= 1u << address[k];
  }
  return part;
}

uint8_t BusWiring::PartData(uint8_t bus_data) const {
  uint32_t part = 0;
  for (int k = 0; k < kDataLines; ++k) {
    if (bus_data & (1u << k)) part |= 1u << data[k];
  }
  return static_cast<uint8_t>(part);
}

uint8_t BusWiring::BusData(uint8_t part_data) const {
  uint32_t bus = 0;
  for (int k = 0; k < kDataLines; ++k) {
    // Inverse of PartData for a permutation: Alternate has data[3]=4, so part bit 4 returns on bus
    // bit 3.
    if (part_data & (1u << data[k])) bus |= 1u << k;
  }
  return static_cast<uint8_t>(bus);
}

}  // namespace sim
