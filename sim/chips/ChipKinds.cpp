/*
 * Maps device IDs to family names and builds the chip model for an adapter entry of the machine
 * file. An explicit "chip" field overrides the device-ID lookup. tx04 gets a design and fuse
 * value, and the five classic families share ChipClassic. The path-only families, "none" among
 * them, yield no model. Any other name goes to the device library's factory, and an error is
 * thrown if that factory does not know it either.
 */
#include "sim/chips/ChipKinds.h"

#include <array>

#include "sim/chips/ChipClassic.h"
#include "sim/chips/ChipTx04.h"
#include "sim/chips/DevlibChips.h"
#include "sim/machine/MachineFile.h"

namespace sim {
namespace {

// Both ends are inclusive; a single-ID range has first equal to last.
struct FamilyRange {
  uint16_t first;
  uint16_t last;
  const char* family;
};

// Production device IDs per family; 0x0000-0x000F are the engineering
// samples of qel_tx04, whose ID is not yet programmed.
constexpr FamilyRange kFamilyRanges[] = {
    {0x0000, 0x000F, "tx04"},     {0x6700, 0x68FF, "tx04"},     {0x9400, 0x95FF, "tx04"},
    {0x7100, 0x72FF, "tx04"},     {0x5540, 0x555F, "tx04"},     {0x5640, 0x565F, "tx04"},
    {0x4A40, 0x4A5F, "tx04"},     {0x5460, 0x5467, "tx03"},     {0x5B60, 0x5B67, "tx03"},
    {0x4E50, 0x4E57, "tx03"},     {0x4150, 0x4157, "tx03"},     {0x3E50, 0x3E57, "tx03"},
    {0x3150, 0x3157, "tx03"},     {0x4140, 0x414F, "tx03"},     {0x4E40, 0x4E4F, "tx03"},
    {0x5960, 0x5967, "tx02"},     {0x5C60, 0x5C67, "tx02"},     {0x4964, 0x4967, "tx02"},
    {0x4C64, 0x4C67, "tx02"},     {0x5157, 0x5158, "tx02"},     {0x4C57, 0x4C58, "tx02"},
    {0x5148, 0x514F, "tx02"},     {0x5159, 0x515A, "tx01"},     {0x4C59, 0x4C5A, "tx01"},
    {0x5969, 0x5969, "tx01"},     {0x515D, 0x515E, "tx01"},     {0x5144, 0x5147, "tx01"},
    {0x5240, 0x524F, "vanta128"}, {0x5340, 0x534F, "vanta128"}, {0x5040, 0x5050, "vanta128"},
    {0x5440, 0x5450, "vanta128"}, {0x4C4D, 0x4C4D, "vantapro"}, {0x4C52, 0x4C52, "vantapro"},
    {0x474C, 0x474F, "vantapro"}, {0x4752, 0x4753, "vantapro"}, {0xAC00, 0xAC1F, "kento"},
    {0x4D10, 0x4D11, "kento"},    {0x4D50, 0x4D53, "kento"},    {0x7A7A, 0x7A7A, "pontil"},
};

constexpr std::array<const char*, 5> kClassicFamilies = {"tx03", "tx02", "tx01", "vanta128", "vantapro"};
// "none" is listed here so that a device ID outside every range gives a null model rather than an
// error.
constexpr std::array<const char*, 3> kPathOnlyFamilies = {"kento", "pontil", "none"};

// Compares the name against each C string in turn; it works for arrays of any length.
bool OneOf(const std::string& name, const auto& names) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

// The design follows from the device ID unless the entry names one, and the fuse register defaults
// to 0. For example, device 0x6750 falls in the design A range.
std::unique_ptr<Chip> MakeTx04(const nlohmann::json& entry, uint16_t device) {
  const Tx04Design* design = &Tx04DesignOf(device);
  if (entry.contains("design")) {
    const std::string name = entry.at("design").get<std::string>();
    design = FindTx04Design(name);
    if (design == nullptr) throw MachineFileError("design \"" + name + "\" is not one of A, B, C, D, CD, plain");
  }
  return std::make_unique<ChipTx04>(device, *design, static_cast<uint32_t>(NumberOr(entry, "fuses", 0)));
}

}  // namespace

// The table is scanned in order and the first containing range wins: 0x5B62 gives "tx03", and
// 0x1234, which is in no range, gives "none".
std::string ChipFamilyOf(uint16_t device) {
  for (const FamilyRange& range : kFamilyRanges) {
    if (device >= range.first && device <= range.last) return range.family;
  }
  return "none";
}

std::unique_ptr<Chip> MakeChip(const nlohmann::json& entry, uint16_t device, const Clock& clock) {
  // An explicit "chip" field wins even when the device ID belongs to another family.
  const std::string family = entry.contains("chip") ? entry.at("chip").get<std::string>() : ChipFamilyOf(device);
  if (family == "tx04") return MakeTx04(entry, device);
  if (OneOf(family, kClassicFamilies)) return std::make_unique<ChipClassic>(device);
  if (OneOf(family, kPathOnlyFamilies)) return nullptr;
  // The device-library factory returns null for names it does not know, so those fall through to
  // the error.
  if (auto chip = MakeDevlibChip(family, entry, clock)) return chip;
  throw MachineFileError("chip \"" + family +
                         "\" is not one of tx04, tx03, tx02, tx01, vanta128, vantapro, kento, pontil, none, dorvo, "
                         "talmo, quessa");
}

}  // namespace sim
