/*
 * Models the EEPROM as an array of cells, a page buffer and a shared pointer. Address checks the
 * device code and the pins. For a write it then expects word-address bytes, and later data bytes
 * land in the page buffer. Only Stop copies loaded bytes into the cells, logs the page write and
 * starts the busy time, during which Address refuses. Reads come straight from the cells and
 * advance the pointer across the whole array, so a later write must first set the address again.
 */
#include "sim/i2c/I2CEeprom.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

// Sizes and page sizes are powers of two, which the address masks in this file rely on.
constexpr std::array kParts = {
    I2CEepromPart{"24C01", 0x80, 8},     I2CEepromPart{"24C02", 0x100, 8},
    I2CEepromPart{"24C04", 0x200, 16},   I2CEepromPart{"24C08", 0x400, 16},
    I2CEepromPart{"24C16", 0x800, 16},   I2CEepromPart{"24C32", 0x1000, 32},
    I2CEepromPart{"24C64", 0x2000, 32},  I2CEepromPart{"24C128", 0x4000, 64},
    I2CEepromPart{"24C256", 0x8000, 64}, I2CEepromPart{"24C512", 0x10000, 128},
};

constexpr uint8_t kDeviceType = 0x50;  // 1010xxx

}  // namespace

std::span<const I2CEepromPart> I2CEepromParts() { return kParts; }

const I2CEepromPart* FindI2CEepromPart(std::string_view name) {
  for (const I2CEepromPart& part : kParts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

I2CEeprom::I2CEeprom(const Clock& clock, const I2CEepromPart& part, uint8_t pins,
                     uint64_t write_cycle_ns)
    : clock_(clock), part_(part), pins_(pins & 7), write_cycle_ns_(write_cycle_ns),
      cells_(part.size, 0xFF), page_(part.page_size, -1) {}

// Device-address bits that carry word-address bits 8-10 on the small parts.
uint8_t I2CEeprom::BlockBits() const {
  // For 1-byte parts this counts the device-address bits needed above 256 bytes: 24C02 gives 0,
  // 24C04 gives 1, and 24C16 gives 3, since 0x100 << 3 reaches 0x800.
  uint8_t bits = 0;
  if (AddressBytes() == 1) {
    while ((0x100u << bits) < part_.size) ++bits;
  }
  return bits;
}

bool I2CEeprom::Address(uint8_t address_byte) {
  const uint8_t device = address_byte >> 1;
  const uint8_t block_mask = static_cast<uint8_t>((1u << BlockBits()) - 1);
  // Pins overlapped by block bits are not compared, so any strapping on them matches.
  const uint8_t pin_mask = 7 & ~block_mask;
  if ((device & 0x78) != kDeviceType || (device & pin_mask) != (pins_ & pin_mask)) return false;
  if (Busy()) return false;  // inside the write cycle the part does not answer
  // Bytes loaded without a following STOP are discarded by any new address, including a repeated
  // START.
  std::fill(page_.begin(), page_.end(), -1);  // a repeated START drops loaded bytes
  loaded_ = 0;
  if (address_byte & 1) {
    // A read keeps the pointer where the last access left it, so reading starts at the current
    // address.
    address_needed_ = 0;
  } else {
    block_ = device & block_mask;
    address_needed_ = AddressBytes();
    word_address_ = 0;
  }
  return true;
}

bool I2CEeprom::Write(uint8_t value) {
  if (address_needed_ > 0) {
    word_address_ = word_address_ << 8 | value;
    if (--address_needed_ == 0) {
      // Example on a 24C04: block 1 and word 0x23 give 0x123, masked to the part's size.
      pointer_ = (uint32_t{block_} << 8 | word_address_) & (part_.size - 1);
      page_base_ = pointer_ & ~(part_.page_size - 1);
    }
    return true;
  }
  const uint32_t offset = pointer_ - page_base_;
  if (loaded_ == 0) first_loaded_ = pointer_;
  page_[offset] = value;
  ++loaded_;
  // The pointer wraps inside the page: with page size 8 and base 0x10, the byte after 0x17 goes to
  // 0x10. More than a page of data overwrites earlier loaded bytes.
  pointer_ = page_base_ + (offset + 1) % part_.page_size;
  return true;
}

uint8_t I2CEeprom::Read() {
  const uint8_t value = cells_[pointer_];
  // The pointer wraps from the last cell to 0; page_base_ follows it.
  pointer_ = (pointer_ + 1) & (part_.size - 1);
  page_base_ = pointer_ & ~(part_.page_size - 1);
  return value;
}

void I2CEeprom::Stop() {
  // A transaction with no data bytes, such as a read or an address-only write that just sets the
  // pointer, starts no write cycle.
  if (loaded_ == 0) return;
  for (uint32_t offset = 0; offset < part_.page_size; ++offset) {
    if (page_[offset] >= 0) cells_[page_base_ + offset] = static_cast<uint8_t>(page_[offset]);
  }
  // The logged address is that of the first byte loaded, and the length is capped at one page.
  writes_.push_back({first_loaded_, std::min(loaded_, part_.page_size), clock_.Now()});
  busy_until_ = clock_.After(write_cycle_ns_);
  std::fill(page_.begin(), page_.end(), -1);
  loaded_ = 0;
}

bool I2CEeprom::Load(std::span<const uint8_t> image) {
  if (image.size() > cells_.size()) return false;
  // The image fills the start of the array, and the cells after it are reset to 0xFF.
  std::fill(std::copy(image.begin(), image.end(), cells_.begin()), cells_.end(), 0xFF);
  return true;
}

}  // namespace sim
