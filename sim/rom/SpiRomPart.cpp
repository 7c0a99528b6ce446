/*
 * Builds an SPI flash ROM part from a machine-file entry. The entry's "part" field names a flash
 * part row, the image is loaded into that flash, and the loaded contents are kept. The entry's
 * non-volatile status, write-protect pin and optional faults are then applied. The helpers above
 * the constructor turn entry fields into part and fault values, and throw MachineFileError when
 * the part is missing or unknown. The snapshot is taken before status and faults change the flash.
 */
#include "sim/rom/SpiRomPart.h"

#include "sim/machine/MachineFile.h"
#include "sim/core/SimMachine.h"

namespace sim {
namespace {

// Throws MachineFileError when "part" is absent or FindSpiFlashPart returns null; otherwise
// returns the row that FindSpiFlashPart pointed to.
const SpiFlashPart& PartOf(const nlohmann::json& entry) {
  if (!entry.contains("part")) throw MachineFileError("an SPI ROM part needs \"part\": the name of a part row");
  const std::string name = entry.at("part").get<std::string>();
  const SpiFlashPart* part = FindSpiFlashPart(name);
  if (part == nullptr) throw MachineFileError("unknown SPI flash part \"" + name + "\"");
  return *part;
}

// A missing field gives an empty list. Each element needs "address" and "mask", and the casts
// truncate them, so a mask of 0x1FF becomes 0xFF.
std::vector<SpiBitFault> BitFaults(const nlohmann::json& faults, const char* field) {
  std::vector<SpiBitFault> bits;
  if (!faults.contains(field)) return bits;
  for (const auto& bit : faults.at(field)) {
    bits.push_back({static_cast<uint32_t>(Number(bit, "address")), static_cast<uint8_t>(Number(bit, "mask"))});
  }
  return bits;
}

// Without "faults" the settings stay as they are. With it, every flag, list and status is
// overwritten, and absent keys become false, empty or 0; cut_after_bytes is the exception and is
// set only when given.
void ApplyFaults(SpiFlashFaults& faults, const nlohmann::json& entry) {
  if (!entry.contains("faults")) return;
  const auto& given = entry.at("faults");
  faults.absent = given.value("absent", false);
  faults.stuck_busy = given.value("stuck_busy", false);
  faults.erase_hangs = given.value("erase_hangs", false);
  faults.write_protected = given.value("write_protected", false);
  faults.unprogrammable = BitFaults(given, "unprogrammable");
  faults.unerasable = BitFaults(given, "unerasable");
  faults.unstable = BitFaults(given, "unstable");
  faults.status_unsettable = static_cast<uint8_t>(NumberOr(given, "status_unsettable", 0));
  if (given.contains("cut_after_bytes")) faults.cut_after_bytes = static_cast<uint32_t>(Number(given, "cut_after_bytes"));
}

}  // namespace

// flash_ is built in the initializer list, so an unknown part throws before any image is loaded.
SpiRomPart::SpiRomPart(const nlohmann::json& entry, const std::vector<uint8_t>& image, SimMachine& machine)
    : flash_(PartOf(entry), machine.clock()) {
  // Load returns false for an image larger than the part; the message gives both sizes in hex.
  if (!flash_.Load(image)) {
    throw MachineFileError("ROM image of " + Hex(image.size()) + " bytes is larger than the part (" +
                           Hex(flash_.Part().size) + ")");
  }
  loaded_ = flash_.Save();
  flash_.SetNonVolatileStatus(static_cast<uint8_t>(NumberOr(entry, "status", 0)));
  flash_.SetWriteProtectPin(entry.value("wp", false));
  ApplyFaults(flash_.Faults(), entry);
}

}  // namespace sim
