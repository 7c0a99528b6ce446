/*
 * Builds the flash core of an SPI ROM part from a rom_part record. The part row is looked up by
 * name, and the image is read to that part's size and loaded. A copy of the loaded contents is
 * kept, then the status bits, the WP# pin and the faults are set.
 */
#include "sim/board/SpiRomPart.h"


namespace sim {
namespace {

const SpiFlashPart& PartOf(const RomPartConfig& config) {
  // Without a part name there is no row, hence no flash size to read the image to.
  if (!config.part) throw MachineFileError("an SPI ROM part needs \"part\": the name of a part row");
  const SpiFlashPart* part = FindSpiFlashPart(*config.part);
  if (part == nullptr) throw MachineFileError("unknown SPI flash part \"" + *config.part + "\"");
  return *part;
}

// Copies each configured bit fault's address and mask into the flash model's type, keeping their
// order.
std::vector<SpiBitFault> BitFaults(const std::vector<BitFault>& given) {
  std::vector<SpiBitFault> bits;
  for (const BitFault& bit : given) bits.push_back({bit.address, bit.mask});
  return bits;
}

// Every field is assigned, so any fault the record leaves out ends cleared rather than keeping an
// earlier value.
void ApplyFaults(SpiFlashFaults& faults, const FaultConfig& given) {
  faults.absent = given.Has(Fault::kAbsent);
  faults.stuck_busy = given.Has(Fault::kStuckBusy);
  faults.erase_hangs = given.Has(Fault::kEraseHangs);
  faults.write_protected = given.Has(Fault::kWriteProtected);
  faults.unprogrammable = BitFaults(given.unprogrammable);
  faults.unerasable = BitFaults(given.unerasable);
  faults.unstable = BitFaults(given.unstable);
  faults.status_unsettable = given.status_unsettable;
  faults.cut_after_bytes = given.cut_after_bytes;
}

}  // namespace

SpiRomPart::SpiRomPart(const RomPartConfig& config, const RomImage& image, Clock& clock)
    : flash_(PartOf(config), clock) {
  flash_.Load(image.Read(flash_.Part().size, *config.part));
  // Taken right after Load, so Changed compares later contents with the image as loaded.
  loaded_ = flash_.Save();
  flash_.SetNonVolatileStatus(config.status);
  flash_.SetWriteProtectPin(config.wp);
  ApplyFaults(flash_.Faults(), config.faults);
}

}  // namespace sim
