#pragma once
// The parallel (JEDEC) flash and page-write EEPROM parts the simulated
// adapters can carry: one constant row per part, read by the generic part
// model in ParallelFlash. Adding a part is adding a row.

#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

// How a family of parts decodes its software commands and how long its work
// takes. The unlock addresses are compared on the address pins in decode_mask
// only, so a part that decodes 0x555/0x2AA also answers at 0x5555/0x2AAA.
struct ParallelCommandSet {
  uint32_t unlock1;
  uint32_t unlock2;
  uint32_t decode_mask;
  uint64_t program_ns;      // one byte (byte parts) or one page write cycle (page parts)
  uint64_t load_window_ns;  // page parts: the page write starts this long after the last byte loaded
  uint32_t sector_size;     // sector erase unit; 0 = no sector erase command
  uint64_t sector_erase_ns;
  uint64_t chip_erase_ns;
};

struct ParallelPart {
  std::string_view name;
  uint8_t manufacturer;
  uint8_t device;
  uint32_t size;
  uint32_t page_size;  // 0 = byte programming after an erase
  const ParallelCommandSet* commands;

  uint16_t JedecId() const { return static_cast<uint16_t>(device << 8 | manufacturer); }
  bool PageWrite() const { return page_size != 0; }
};

std::span<const ParallelPart> ParallelParts();
// The part with this ID (device << 8 | manufacturer), or null.
const ParallelPart* FindParallelPart(uint16_t jedec_id);
// The first part with this name, or null. A few names stand for two IDs.
const ParallelPart* FindParallelPart(std::string_view name);

}  // namespace sim
