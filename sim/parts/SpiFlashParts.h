#pragma once
// The serial flash parts the simulated PC can carry, one constant row per part,
// read by the generic SpiFlash model. A row holds what tells the parts apart:
// geometry, the answers to each identification opcode, the command family,
// the block-protect layout of the status register and the cycle times.
// Adding a part is adding a row.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

// Opcodes every part here shares.
enum class SpiOpcode : uint8_t {
  kWriteStatus = 0x01,
  kPageProgram = 0x02,
  kRead = 0x03,
  kWriteDisable = 0x04,
  kReadStatus = 0x05,
  kWriteEnable = 0x06,
  kEnableWriteStatus = 0x50,
};

// The erase opcodes and status-write rule of one line of parts.
struct SpiCommandFamily {
  uint8_t chip_erase;
  uint8_t sector_erase;
  bool enable_write_status;  // 0x50 (or a write enable) arms the next status write
};

inline constexpr SpiCommandFamily kStFamily{0xC7, 0xD8, false};
inline constexpr SpiCommandFamily kAtmelFamily{0x62, 0xD8, false};
inline constexpr SpiCommandFamily kSstFamily{0x60, 0x52, true};

// What the part shifts out after an identification opcode and its address
// bytes. The bytes repeat for as long as the clock runs; the lowest address
// bits choose the first byte (so 0x90 at address 1 gives the device code
// first, as the parts do).
struct SpiIdAnswer {
  uint8_t opcode = 0;  // 0 = unused slot
  uint8_t address_bytes = 0;
  uint8_t length = 0;
  std::array<uint8_t, 4> bytes{};
};

// Cycle times of the part (typical values of its kind).
struct SpiFlashTiming {
  uint32_t program_us;  // one page program (or one byte for byte-programmed parts)
  uint32_t sector_erase_ms;
  uint32_t chip_erase_ms;
  uint32_t status_write_ms;
};

struct SpiFlashPart {
  std::string_view vendor;
  std::string_view name;
  uint32_t size;
  uint32_t page_size;  // 1 = byte programming
  uint32_t sector_size;
  SpiCommandFamily family;
  std::array<SpiIdAnswer, 3> ids;
  // Block protection: the status bits that hold the BP field, and the bytes
  // at the top of the array that the lowest non-zero BP value protects; each
  // higher value doubles the protected range, up to the whole array.
  uint8_t bp_mask;
  uint32_t bp_unit;
  SpiFlashTiming timing;
};

// Status register bits.
inline constexpr uint8_t kStatusBusy = 0x01;          // WIP
inline constexpr uint8_t kStatusWriteEnable = 0x02;   // WEL
inline constexpr uint8_t kStatusWriteDisable = 0x80;  // SRWD: with WP# low the register is locked

std::span<const SpiFlashPart> SpiFlashParts();
// The row of the part with this name, or null.
const SpiFlashPart* FindSpiFlashPart(std::string_view name);

}  // namespace sim
