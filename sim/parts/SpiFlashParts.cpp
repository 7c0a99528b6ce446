/*
 * Builds the constant table of serial flash part rows and looks rows up by name. Small constexpr
 * helpers fill in each row: the answers to each identification opcode, the cycle times of each
 * vendor line, and the block-protect mask and unit. Part derives the mask and unit from the array
 * size alone, so no row spells them out. SpiFlashParts hands out the whole static table and
 * FindSpiFlashPart returns a pointer into it, so both stay valid for the life of the program.
 */
#include "sim/parts/SpiFlashParts.h"

#include <algorithm>

namespace sim {
namespace {

// 0x9F: manufacturer, memory type, capacity.
constexpr SpiIdAnswer Jedec(uint8_t manufacturer, uint8_t type, uint8_t capacity) {
  // No address bytes follow 0x9F. The three-byte answer repeats while the clock runs, and the
  // fourth slot is unused.
  return {0x9F, 0, 3, {manufacturer, type, capacity, 0}};
}
// 0x90 with three address bytes: manufacturer and device code, alternating.
constexpr SpiIdAnswer ManufacturerDevice(uint8_t manufacturer, uint8_t device) {
  // Length 2 over three address bytes makes the answer alternate between the two codes, and the
  // lowest address bit picks which one comes first.
  return {0x90, 3, 2, {manufacturer, device, 0, 0}};
}
// 0xAB (release from power-down) with three dummy bytes: the one-byte
// electronic signature, repeated.
constexpr SpiIdAnswer Signature(uint8_t signature) { return {0xAB, 3, 1, {signature, 0, 0, 0}}; }
// 0xAB of the PMC parts: manufacturer, device and continuation code.
constexpr SpiIdAnswer PmcProductId(uint8_t device) { return {0xAB, 3, 3, {0x9D, device, 0x7F, 0}}; }
// 0x15 of the early Atmel parts: manufacturer, then the device code.
constexpr SpiIdAnswer AtmelProductId(uint8_t device) { return {0x15, 0, 3, {0x1F, device, device, 0}}; }

// Parts up to 128 KB have two BP bits protecting quarters; larger ones have
// three BP bits protecting 64 KB blocks from the top.
constexpr uint8_t BpMask(uint32_t size) { return size <= 0x20000 ? 0x0C : 0x1C; }
// Worked example: a 128 KB part (0x20000) gets mask 0x0C and unit 0x8000, so BP values 1, 2 and 3
// protect the top 32, 64 and 128 KB. A 512 KB part gets mask 0x1C and unit 0x10000, so BP 1 to 4
// protect the top 64 KB doubling up to the whole 512 KB.
constexpr uint32_t BpUnit(uint32_t size) { return size <= 0x20000 ? size / 4 : 0x10000; }

constexpr uint32_t ChipEraseMs(uint32_t size) {
  // Chip erase time rises in steps with size. For example, 0x40000 (256 KB) falls past the 64 KB
  // and 128 KB tiers into the third one, 3000 ms, and the 1 MB part falls through every test to
  // 6000 ms.
  return size <= 0x10000 ? 1000 : size <= 0x20000 ? 2000 : size <= 0x40000 ? 3000 : size <= 0x80000 ? 4500 : 6000;
}

// Values are in SpiFlashTiming order: the program time in microseconds, then the sector erase,
// chip erase and status write times in milliseconds. Only the chip erase time depends on size.
constexpr SpiFlashTiming StTiming(uint32_t size) { return {1400, 600, ChipEraseMs(size), 5}; }
constexpr SpiFlashTiming SpansionTiming(uint32_t size) { return {1500, 500, ChipEraseMs(size), 15}; }
constexpr SpiFlashTiming MacronixTiming(uint32_t size) { return {1400, 1000, ChipEraseMs(size), 5}; }
constexpr SpiFlashTiming WinbondTiming(uint32_t size) { return {1500, 1000, ChipEraseMs(size), 10}; }
constexpr SpiFlashTiming AtmelTiming(uint32_t size) { return {2500, 1100, ChipEraseMs(size), 15}; }
// The SST and PMC lines use one fixed timing for every size. SST's program time counts one byte,
// matching the page size of 1 in its rows.
constexpr SpiFlashTiming kSstTiming{20, 25, 100, 1};
constexpr SpiFlashTiming kPmcTiming{1500, 40, 80, 10};

// The protection layout of a row follows its capacity through BpMask and BpUnit. Any of the three
// id slots a row leaves out stays zero-initialized, and opcode 0 marks it unused.
constexpr SpiFlashPart Part(std::string_view vendor, std::string_view name, uint32_t size, uint32_t page,
                            uint32_t sector, SpiCommandFamily family, std::array<SpiIdAnswer, 3> ids,
                            SpiFlashTiming timing) {
  return {vendor, name, size, page, sector, family, ids, BpMask(size), BpUnit(size), timing};
}

// FindSpiFlashPart returns the first row with a given name, so names must stay unique; the "/c"
// suffix keeps the signature-only M25P rows apart from the earlier ones. SST rows answer 0xAB with
// the same two bytes as 0x90. Rows with size-dependent timing pass the same size to Part and to
// the timing helper.
constexpr std::array kParts = {
    Part("ST", "M25P05", 0x10000, 0x100, 0x8000, kStFamily, {Jedec(0x20, 0x20, 0x10), Signature(0x05)},
         StTiming(0x10000)),
    Part("ST", "M25P10", 0x20000, 0x100, 0x8000, kStFamily, {Jedec(0x20, 0x20, 0x11), Signature(0x10)},
         StTiming(0x20000)),
    Part("ST", "M25P20", 0x40000, 0x100, 0x8000, kStFamily, {Jedec(0x20, 0x20, 0x12), Signature(0x11)},
         StTiming(0x40000)),
    Part("ST", "M25P40", 0x80000, 0x100, 0x8000, kStFamily, {Jedec(0x20, 0x20, 0x13), Signature(0x12)},
         StTiming(0x80000)),
    Part("Spansion", "S25FL001", 0x20000, 0x100, 0x10000, kStFamily, {Jedec(0x01, 0x02, 0x10), Signature(0x10)},
         SpansionTiming(0x20000)),
    Part("Spansion", "S25FL002", 0x40000, 0x100, 0x10000, kStFamily, {Jedec(0x01, 0x02, 0x11), Signature(0x11)},
         SpansionTiming(0x40000)),
    Part("Spansion", "S25FL004", 0x80000, 0x100, 0x10000, kStFamily, {Jedec(0x01, 0x02, 0x12), Signature(0x12)},
         SpansionTiming(0x80000)),
    Part("Macronix", "MX25L512", 0x10000, 0x100, 0x10000, kStFamily,
         {Jedec(0xC2, 0x20, 0x10), ManufacturerDevice(0xC2, 0x05), Signature(0x05)}, MacronixTiming(0x10000)),
    Part("Macronix", "MX25L1005", 0x20000, 0x100, 0x10000, kStFamily,
         {Jedec(0xC2, 0x20, 0x11), ManufacturerDevice(0xC2, 0x10), Signature(0x10)}, MacronixTiming(0x20000)),
    Part("Macronix", "MX25L2005", 0x40000, 0x100, 0x10000, kStFamily,
         {Jedec(0xC2, 0x20, 0x12), ManufacturerDevice(0xC2, 0x11), Signature(0x11)}, MacronixTiming(0x40000)),
    Part("Winbond", "W25X10", 0x20000, 0x100, 0x10000, kStFamily,
         {Jedec(0xEF, 0x30, 0x10), ManufacturerDevice(0xEF, 0x10), Signature(0x10)}, WinbondTiming(0x20000)),
    Part("Winbond", "W25X20", 0x40000, 0x100, 0x10000, kStFamily,
         {Jedec(0xEF, 0x30, 0x11), ManufacturerDevice(0xEF, 0x11), Signature(0x11)}, WinbondTiming(0x40000)),
    Part("Winbond", "W25X40", 0x80000, 0x100, 0x10000, kStFamily,
         {Jedec(0xEF, 0x30, 0x12), ManufacturerDevice(0xEF, 0x12), Signature(0x12)}, WinbondTiming(0x80000)),
    Part("Winbond", "W25X80", 0x100000, 0x100, 0x10000, kStFamily,
         {Jedec(0xEF, 0x30, 0x13), ManufacturerDevice(0xEF, 0x13), Signature(0x13)}, WinbondTiming(0x100000)),
    Part("Winbond", "W25P10", 0x20000, 0x100, 0x10000, kStFamily, {ManufacturerDevice(0xEF, 0x10), Signature(0x10)},
         WinbondTiming(0x20000)),
    Part("Winbond", "W25P20", 0x40000, 0x100, 0x10000, kStFamily, {ManufacturerDevice(0xEF, 0x11), Signature(0x11)},
         WinbondTiming(0x40000)),
    Part("Winbond", "W25P40", 0x80000, 0x100, 0x10000, kStFamily, {ManufacturerDevice(0xEF, 0x12), Signature(0x12)},
         WinbondTiming(0x80000)),
    Part("SST", "SST25VF512", 0x10000, 0x1, 0x8000, kSstFamily,
         {ManufacturerDevice(0xBF, 0x48), {0xAB, 3, 2, {0xBF, 0x48, 0, 0}}}, kSstTiming),
    Part("SST", "SST25VF010", 0x20000, 0x1, 0x8000, kSstFamily,
         {ManufacturerDevice(0xBF, 0x49), {0xAB, 3, 2, {0xBF, 0x49, 0, 0}}}, kSstTiming),
    Part("SST", "SST25VF020", 0x40000, 0x1, 0x8000, kSstFamily,
         {ManufacturerDevice(0xBF, 0x43), {0xAB, 3, 2, {0xBF, 0x43, 0, 0}}}, kSstTiming),
    Part("SST", "SST25VF040", 0x80000, 0x1, 0x8000, kSstFamily,
         {ManufacturerDevice(0xBF, 0x44), {0xAB, 3, 2, {0xBF, 0x44, 0, 0}}}, kSstTiming),
    Part("PMC", "PM25LV512", 0x10000, 0x100, 0x8000, kStFamily, {PmcProductId(0x7B)}, kPmcTiming),
    Part("PMC", "PM25LV010", 0x20000, 0x100, 0x8000, kStFamily, {PmcProductId(0x7C)}, kPmcTiming),
    // The first M25P parts answer only the electronic signature.
    Part("ST", "M25P05/c", 0x10000, 0x100, 0x8000, kStFamily, {Signature(0x05)}, StTiming(0x10000)),
    Part("ST", "M25P10/c", 0x20000, 0x100, 0x8000, kStFamily, {Signature(0x10)}, StTiming(0x20000)),
    Part("ST", "M25P20/c", 0x40000, 0x100, 0x8000, kStFamily, {Signature(0x11)}, StTiming(0x40000)),
    Part("ST", "M25P40/c", 0x80000, 0x100, 0x8000, kStFamily, {Signature(0x12)}, StTiming(0x80000)),
    Part("Atmel", "AT25F512", 0x10000, 0x80, 0x8000, kAtmelFamily, {AtmelProductId(0x65)}, AtmelTiming(0x10000)),
    Part("Atmel", "AT25F512B", 0x10000, 0x80, 0x8000, kStFamily, {Jedec(0x1F, 0x65, 0x01)}, AtmelTiming(0x10000)),
    Part("Atmel", "AT25F1024", 0x20000, 0x80, 0x8000, kAtmelFamily, {AtmelProductId(0x60)}, AtmelTiming(0x20000)),
    Part("Atmel", "AT25F2048", 0x40000, 0x80, 0x8000, kAtmelFamily, {AtmelProductId(0x63)}, AtmelTiming(0x40000)),
    Part("Atmel", "AT25F4096", 0x80000, 0x80, 0x8000, kAtmelFamily, {AtmelProductId(0x64)}, AtmelTiming(0x80000)),
    Part("Atmel", "AT25S010N", 0x20000, 0x80, 0x8000, kStFamily, {Jedec(0x1F, 0x66, 0x01)}, AtmelTiming(0x20000)),
};

}  // namespace

// The span views the static constexpr table, so it stays valid for the whole run.
std::span<const SpiFlashPart> SpiFlashParts() { return kParts; }

const SpiFlashPart* FindSpiFlashPart(std::string_view name) {
  // The projection compares the name field by exact, case-sensitive match. If two rows shared a
  // name, the earlier row would win.
  const auto it = std::ranges::find(kParts, name, &SpiFlashPart::name);
  return it == kParts.end() ? nullptr : &*it;
}

}  // namespace sim
