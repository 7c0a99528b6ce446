/*
 * Builds the parallel, Kento I2C, GPIO I2C EEPROM and SiI1930 ROM parts from a rom_part record.
 * Each factory resolves and checks its fields, with defaults where the record is silent, and reads
 * an image slice sized to the part. It builds the part, then applies the record's faults to the
 * built model. The helpers check pad numbers and GPIO block offsets and throw MachineFileError on
 * a bad value.
 */
#include "sim/board/RomBoardKinds.h"

#include <optional>
#include <string>

#include "sim/board/GpioI2CEepromRom.h"
#include "sim/board/KentoI2CRom.h"
#include "sim/board/ParallelRom.h"
#include "sim/regs/RegisterFile.h"
#include "sim/board/SiI1930Rom.h"
#include "sim/i2c/I2CSlaveKinds.h"

namespace sim {
namespace {

// Uses the default when the field is absent, and rejects any pad number of GpioPads::kPins or
// more.
int Pin(std::optional<uint64_t> given, const char* field, uint64_t fallback) {
  const uint64_t pin = given.value_or(fallback);
  if (pin >= GpioPads::kPins) throw MachineFileError(std::string(field) + " must be a pad number below 32");
  return static_cast<int>(pin);
}

uint32_t PadsBase(std::optional<uint64_t> given, const char* field, uint64_t fallback) {
  const uint64_t base = given.value_or(fallback);
  // The base must be 4-aligned, and the whole block must lie within the register file. Comparing
  // against kSize minus the span keeps base plus span from overflowing.
  if (base % 4 != 0 || base > RegisterFile::kSize - GpioPads::kSpan) {
    throw MachineFileError(std::string(field) + " " + Hex(base) + " is not a register offset of a GPIO block");
  }
  return static_cast<uint32_t>(base);
}

const I2CEepromPart& EepromPart(const RomPartConfig& config, const char* fallback) {
  // The part name falls back to the kind's default. An unknown name throws instead of returning a
  // null part.
  const std::string name = config.part.value_or(fallback);
  const I2CEepromPart* part = FindI2CEepromPart(name);
  if (part == nullptr) throw MachineFileError("unknown I2C EEPROM part \"" + name + "\"");
  return *part;
}

void ApplyEepromFaults(const RomPartConfig& config, I2CEeprom& eeprom) {
  // The write cycle is overridden only when the record gives one.
  if (config.write_cycle_us) eeprom.SetWriteCycle(Microseconds(*config.write_cycle_us));
  ApplyI2CSlaveFaults(config.faults, eeprom);
}

GpioI2CWiring BusWiringOf(const RomPartConfig& config) {
  // Pads block, SCL and SDA each take their default when the record omits them, and each is
  // checked as above.
  return {PadsBase(config.pads, "pads", 0x7E60), Pin(config.scl, "scl", 0), Pin(config.sda, "sda", 8)};
}

}  // namespace

std::unique_ptr<RomPart> MakeParallelRom(const RomPartConfig& config, const RomImage& image, Clock& clock) {
  // Unlike the I2C kinds, a parallel part has no default name.
  if (!config.part) throw MachineFileError("rom_part needs the text field \"part\"");
  const std::string& name = *config.part;
  const ParallelPart* part = FindParallelPart(name);
  if (part == nullptr) throw MachineFileError("unknown parallel flash part \"" + name + "\"");
  // The wiring must be one of exactly two names, and each maps to the BusWiring of the same name.
  if (config.wiring != "straight" && config.wiring != "alternate") {
    throw MachineFileError("wiring \"" + config.wiring + "\" is not one of straight, alternate");
  }
  auto rom = std::make_unique<ParallelRom>(clock, *part,
                                           config.wiring == "straight" ? BusWiring::Straight() : BusWiring::Alternate(),
                                           image.Read(part->size, name));
  ParallelFlashFaults& faults = rom->flash().faults();
  faults.erase_never_completes = config.faults.Has(Fault::kEraseHangs);
  faults.stuck_busy = config.faults.Has(Fault::kStuckBusy);
  faults.cut_after_bytes = config.faults.cut_after_bytes;
  // Each unprogrammable entry sets the stuck mask at its address. A later entry for the same
  // address replaces the earlier mask.
  for (const BitFault& bits : config.faults.unprogrammable) faults.stuck_bits[bits.address] = bits.mask;
  return rom;
}

std::unique_ptr<RomPart> MakeKentoI2CRom(const RomPartConfig& config, const RomImage& image, Clock& clock) {
  // The part defaults to a 24C01, and the image slice matches that part's size.
  const I2CEepromPart& part = EepromPart(config, "24C01");
  auto rom = std::make_unique<KentoI2CRom>(clock, part, image.Read(part.size, std::string(part.name)));
  ApplyEepromFaults(config, rom->eeprom());
  return rom;
}

std::unique_ptr<RomPart> MakeGpioI2CEepromRom(const RomPartConfig& config, const RomImage& image,
                                              Clock& clock) {
  const I2CEepromPart& part = EepromPart(config, "24C02");
  const uint64_t pins = config.address_pins.value_or(0);
  // There are three address pins (A2..A0), so the levels range from 0 to 7.
  if (pins > 7) throw MachineFileError("address_pins must be 0 to 7");
  const GpioI2CWiring wiring = BusWiringOf(config);
  auto rom = std::make_unique<GpioI2CEepromRom>(clock, part, static_cast<uint8_t>(pins), wiring,
                                                image.Read(part.size, std::string(part.name)));
  ApplyEepromFaults(config, rom->eeprom());
  return rom;
}

std::unique_ptr<RomPart> MakeSiI1930Rom(const RomPartConfig& config, const RomImage& image, Clock& clock) {
  // Only the firmware area is read from the image, at a fixed size, and an empty vector goes in
  // for the second image.
  std::vector<uint8_t> firmware = image.Read(SiI1930::kFirmwareSize, "SiI1930 firmware area");
  // The reset and program pins live in their own pad block, apart from the I2C bus pads, each with
  // its own default.
  const SiI1930PinWiring pins = {PadsBase(config.pin_pads, "pin_pads", 0x198), Pin(config.reset, "reset", 5),
                                 Pin(config.program, "program", 4)};
  auto rom = std::make_unique<SiI1930Rom>(clock, BusWiringOf(config), pins, std::move(firmware),
                                          std::vector<uint8_t>{});
  // On this part, the erase-hangs fault makes erases fail on the controller.
  rom->controller().SetEraseFails(config.faults.Has(Fault::kEraseHangs));
  ApplyI2CSlaveFaults(config.faults, rom->controller());
  return rom;
}

}  // namespace sim
