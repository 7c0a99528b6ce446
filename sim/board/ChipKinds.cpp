/*
 * Maps adapter entries to chip models. A family name comes from the entry's "chip" field or from
 * the device ID's range, and that family's core and block faults bound the adapter's faults. The
 * row's factory then builds the model. The rows of kFamilies also supply the family names used in
 * the machine file's error messages.
 */
#include "sim/board/ChipKinds.h"

#include "sim/board/ChipClassic.h"
#include "sim/board/ChipTx04.h"
#include "sim/board/BlockChips.h"
#include "sim/board/ChipBlockKinds.h"

namespace sim {
namespace {

// 0x0000-0x000F are the engineering samples of qel_tx04, whose ID is not yet
// programmed.
constexpr DeviceRange kTx04[] = {{0x0000, 0x000F}, {0x6700, 0x68FF}, {0x9400, 0x95FF}, {0x7100, 0x72FF},
                                 {0x5540, 0x555F}, {0x5640, 0x565F}, {0x4A40, 0x4A5F}};
constexpr DeviceRange kTx03[] = {{0x5460, 0x5467}, {0x5B60, 0x5B67}, {0x4E50, 0x4E57}, {0x4150, 0x4157},
                                 {0x3E50, 0x3E57}, {0x3150, 0x3157}, {0x4140, 0x414F}, {0x4E40, 0x4E4F}};
constexpr DeviceRange kTx02[] = {{0x5960, 0x5967}, {0x5C60, 0x5C67}, {0x4964, 0x4967}, {0x4C64, 0x4C67},
                                 {0x5157, 0x5158}, {0x4C57, 0x4C58}, {0x5148, 0x514F}};
constexpr DeviceRange kTx01[] = {
    {0x5159, 0x515A}, {0x4C59, 0x4C5A}, {0x5969, 0x5969}, {0x515D, 0x515E}, {0x5144, 0x5147}};
constexpr DeviceRange kVanta128[] = {{0x5240, 0x524F}, {0x5340, 0x534F}, {0x5040, 0x5050}, {0x5440, 0x5450}};
constexpr DeviceRange kVantaPro[] = {{0x4C4D, 0x4C4D}, {0x4C52, 0x4C52}, {0x474C, 0x474F}, {0x4752, 0x4753}};
constexpr DeviceRange kKento[] = {{0xAC00, 0xAC1F}, {0x4D10, 0x4D11}, {0x4D50, 0x4D53}};
constexpr DeviceRange kPontil[] = {{0x7A7A, 0x7A7A}};

// The design starts as the production design of the device ID and is replaced by the entry's
// "design" field when present. An unknown name throws instead of falling back.
std::unique_ptr<Chip> MakeTx04(const AdapterConfig& adapter, uint16_t device, const Clock& clock) {
  const Tx04Design* design = &Tx04DesignOf(device);
  if (adapter.design) {
    design = FindTx04Design(*adapter.design);
    if (design == nullptr) {
      throw MachineFileError("design \"" + *adapter.design + "\" is not one of A, B, C, D, CD, plain");
    }
  }
  return std::make_unique<ChipTx04>(clock, device, *design, adapter.fuses, adapter.blocks, adapter.faults);
}

// Classic families use only the device ID; the adapter entry and clock go unused.
std::unique_ptr<Chip> MakeClassic(const AdapterConfig&, uint16_t device, const Clock&) {
  return std::make_unique<ChipClassic>(device);
}

// Faults of the PCI Express link, shared by the dorvo, talmo and quessa rows.
constexpr FaultBits kLinkFaults =
    Bit(Fault::kLinkNeverReturns) | Bit(Fault::kGen2NeverTrains) | Bit(Fault::kCoreIndexStuck) |
    Bit(Fault::kPortIndexStuck);
// The faults of the blocks come with their rows (ChipBlockKinds.cpp).
constexpr ChipFamily kFamilies[] = {
    {.name = "tx04", .devices = kTx04, .faults = 0, .blocks = BlockFamily::kTx04, .make = MakeTx04},
    {.name = "tx03", .devices = kTx03, .faults = 0, .blocks = BlockFamily::kNone, .make = MakeClassic},
    {.name = "tx02", .devices = kTx02, .faults = 0, .blocks = BlockFamily::kNone, .make = MakeClassic},
    {.name = "tx01", .devices = kTx01, .faults = 0, .blocks = BlockFamily::kNone, .make = MakeClassic},
    {.name = "vanta128", .devices = kVanta128, .faults = 0, .blocks = BlockFamily::kNone, .make = MakeClassic},
    {.name = "vantapro", .devices = kVantaPro, .faults = 0, .blocks = BlockFamily::kNone, .make = MakeClassic},
    {.name = "kento", .devices = kKento, .faults = 0, .blocks = BlockFamily::kNone, .make = nullptr},
    {.name = "pontil", .devices = kPontil, .faults = 0, .blocks = BlockFamily::kNone, .make = nullptr},
    {.name = "dorvo", .devices = {}, .faults = kLinkFaults, .blocks = BlockFamily::kDorvo, .make = MakeDorvo},
    {.name = "talmo", .devices = {}, .faults = kLinkFaults, .blocks = BlockFamily::kTalmo, .make = MakeTalmo},
    {.name = "quessa", .devices = {}, .faults = kLinkFaults, .blocks = BlockFamily::kQuessa, .make = MakeQuessa},
    {.name = "none", .devices = {}, .faults = 0, .blocks = BlockFamily::kNone, .make = nullptr},
};

}  // namespace

std::span<const ChipFamily> ChipFamilies() { return kFamilies; }

// Matches the row name exactly, or returns null when no row has it.
const ChipFamily* FindChipFamily(std::string_view name) {
  for (const ChipFamily& family : kFamilies) {
    if (name == family.name) return &family;
  }
  return nullptr;
}

// The first range that holds the ID wins, in row order. The dorvo, talmo and quessa rows list no
// ranges, so only the "chip" field reaches them; an ID such as 0x9400 falls to tx04. An ID in no
// range yields "none", which is itself a row.
std::string ChipFamilyOf(uint16_t device) {
  for (const ChipFamily& family : kFamilies) {
    for (const DeviceRange& range : family.devices) {
      if (device >= range.first && device <= range.last) return family.name;
    }
  }
  return "none";
}

std::string ChipFamilyNames() {
  std::string names;
  // Joins the names with ", " in row order, as "tx04, tx03, tx02, ...".
  for (const ChipFamily& family : kFamilies) names += (names.empty() ? "" : ", ") + std::string(family.name);
  return names;
}

std::unique_ptr<Chip> MakeChip(const AdapterConfig& adapter, uint16_t device, const Clock& clock) {
  const std::string name = adapter.chip ? *adapter.chip : ChipFamilyOf(device);
  const ChipFamily* family = FindChipFamily(name);
  if (family == nullptr) throw MachineFileError("chip \"" + name + "\" is not one of " + ChipFamilyNames());
  // Faults are checked before any model is built, so a family without a factory still refuses
  // faults outside its core and blocks.
  RefuseDisallowedFaults(name + " chip", family->faults | ChipBlockFaults(family->blocks), adapter.faults);
  // kento, pontil and none have no factory and return null here.
  return family->make ? family->make(adapter, device, clock) : nullptr;
}

}  // namespace sim
