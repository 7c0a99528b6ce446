/*
 * Builds ROM part models for machine-file entries on the parallel bus or on I2C. Each factory
 * reads the entry's fields, checks the image size, and constructs the part with the machine's
 * clock. It then applies the fault settings the entry names. Shared helpers read required text,
 * pad numbers and GPIO block offsets, and throw MachineFileError on bad values. The I2C kinds
 * share their fault setup through ApplySlaveFaults.
 */
#include "sim/rom/RomBoardKinds.h"

#include <optional>

#include "sim/rom/GpioI2CEepromRom.h"
#include "sim/rom/KentoI2CRom.h"
#include "sim/machine/MachineFile.h"
#include "sim/rom/ParallelRom.h"
#include "sim/chips/RegisterFile.h"
#include "sim/rom/SiI1930Rom.h"
#include "sim/core/SimMachine.h"

namespace sim {
namespace {

std::string Text(const nlohmann::json& entry, const char* field) {
  // A field that is present but not a JSON string fails the same way as a missing one.
  if (!entry.contains(field) || !entry.at(field).is_string()) {
    throw MachineFileError(std::string("rom_part needs the text field \"") + field + "\"");
  }
  return entry.at(field).get<std::string>();
}

int Pin(const nlohmann::json& entry, const char* field, uint64_t fallback) {
  // An absent field takes the fallback, which is range-checked like a given value.
  const uint64_t pin = NumberOr(entry, field, fallback);
  if (pin >= GpioPads::kPins) throw MachineFileError(std::string(field) + " must be a pad number below 32");
  return static_cast<int>(pin);
}

uint32_t PadsBase(const nlohmann::json& entry, const char* field, uint64_t fallback) {
  const uint64_t base = NumberOr(entry, field, fallback);
  // The base must be dword-aligned and leave room for a whole GPIO block of kSpan bytes below
  // RegisterFile::kSize.
  if (base % 4 != 0 || base > RegisterFile::kSize - GpioPads::kSpan) {
    throw MachineFileError(std::string(field) + " " + Hex(base) + " is not a register offset of a GPIO block");
  }
  return static_cast<uint32_t>(base);
}

void CheckSize(const std::vector<uint8_t>& image, uint64_t size, const std::string& what) {
  // Smaller images are accepted; only an image larger than the part throws.
  if (image.size() > size) {
    throw MachineFileError("image of " + Hex(image.size()) + " bytes is larger than the " + what + " (" + Hex(size) +
                           " bytes)");
  }
}

const I2CEepromPart& EepromPart(const nlohmann::json& entry, const char* fallback) {
  // An entry without part uses the factory's default name, and a part field that is not a string
  // throws through Text.
  const std::string name = entry.contains("part") ? Text(entry, "part") : fallback;
  const I2CEepromPart* part = FindI2CEepromPart(name);
  if (part == nullptr) throw MachineFileError("unknown I2C EEPROM part \"" + name + "\"");
  return *part;
}

std::optional<uint32_t> CutAfterBytes(const nlohmann::json& entry) {
  // An absent field yields nullopt rather than zero.
  if (!entry.contains("cut_after_bytes")) return std::nullopt;
  return static_cast<uint32_t>(Number(entry, "cut_after_bytes"));
}

void ApplySlaveFaults(const nlohmann::json& entry, I2CSlave& slave) {
  // Every call sets all three faults, so absent fields set false, zero stretch and nullopt.
  slave.SetUnresponsive(entry.value("unresponsive", false));
  slave.SetClockStretch(Microseconds(NumberOr(entry, "clock_stretch_us", 0)));
  slave.SetCutAfterBytes(CutAfterBytes(entry));
}

void ApplyEepromFaults(const nlohmann::json& entry, I2CEeprom& eeprom) {
  // SetWriteCycle is called only when write_cycle_us is present.
  if (entry.contains("write_cycle_us")) eeprom.SetWriteCycle(Microseconds(Number(entry, "write_cycle_us")));
  ApplySlaveFaults(entry, eeprom);
}

GpioI2CWiring BusWiringOf(const nlohmann::json& entry) {
  // Defaults apply per field, so an entry may give only some of pads, scl and sda.
  return {PadsBase(entry, "pads", 0x7E60), Pin(entry, "scl", 0), Pin(entry, "sda", 8)};
}

}  // namespace

std::unique_ptr<RomPart> MakeParallelRom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine) {
  const std::string name = Text(entry, "part");
  const ParallelPart* part = FindParallelPart(name);
  if (part == nullptr) throw MachineFileError("unknown parallel flash part \"" + name + "\"");
  // wiring defaults to straight, and any other text throws before the image size is checked.
  const std::string wiring = entry.value("wiring", "straight");
  if (wiring != "straight" && wiring != "alternate") {
    throw MachineFileError("wiring \"" + wiring + "\" is not one of straight, alternate");
  }
  // The size limit comes from the found part, so it is checked only after the name resolves.
  CheckSize(image, part->size, name);
  auto rom = std::make_unique<ParallelRom>(machine.clock(), *part,
                                           wiring == "straight" ? BusWiring::Straight() : BusWiring::Alternate(),
                                           std::move(image));
  rom->flash().faults().erase_never_completes = entry.value("erase_never_completes", false);
  rom->flash().faults().stuck_busy = entry.value("stuck_busy", false);
  rom->flash().faults().cut_after_bytes = CutAfterBytes(entry);
  // Each element needs address and mask; a repeated address overwrites the earlier mask.
  for (const auto& bits : entry.value("unprogrammable", nlohmann::json::array())) {
    rom->flash().faults().stuck_bits[static_cast<uint32_t>(Number(bits, "address"))] =
        static_cast<uint8_t>(Number(bits, "mask"));
  }
  return rom;
}

std::unique_ptr<RomPart> MakeKentoI2CRom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine) {
  const I2CEepromPart& part = EepromPart(entry, "24C01");
  // The size is checked against the part actually chosen, whether given or defaulted.
  CheckSize(image, part.size, std::string(part.name));
  auto rom = std::make_unique<KentoI2CRom>(machine.clock(), part, std::move(image));
  ApplyEepromFaults(entry, rom->eeprom());
  return rom;
}

std::unique_ptr<RomPart> MakeGpioI2CEepromRom(const nlohmann::json& entry, std::vector<uint8_t> image,
                                              SimMachine& machine) {
  const I2CEepromPart& part = EepromPart(entry, "24C02");
  CheckSize(image, part.size, std::string(part.name));
  const uint64_t pins = NumberOr(entry, "address_pins", 0);
  // The check runs on the 64-bit value before it is narrowed to uint8_t; 0 to 7 fits three bits.
  if (pins > 7) throw MachineFileError("address_pins must be 0 to 7");
  auto rom = std::make_unique<GpioI2CEepromRom>(machine.clock(), part, static_cast<uint8_t>(pins), BusWiringOf(entry),
                                                std::move(image));
  ApplyEepromFaults(entry, rom->eeprom());
  return rom;
}

std::unique_ptr<RomPart> MakeSiI1930Rom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine) {
  CheckSize(image, SiI1930::kFirmwareSize, "SiI1930 firmware area");
  // The reset and program pins sit in their own GPIO block at pin_pads, separate from the I2C pads
  // of BusWiringOf, and PadsBase checks both blocks.
  const SiI1930PinWiring pins = {PadsBase(entry, "pin_pads", 0x198), Pin(entry, "reset", 5), Pin(entry, "program", 4)};
  auto rom = std::make_unique<SiI1930Rom>(machine.clock(), BusWiringOf(entry), pins, std::move(image),
                                          std::vector<uint8_t>{});
  // erase_fails defaults to false, and the shared slave faults are applied after it.
  rom->controller().SetEraseFails(entry.value("erase_fails", false));
  ApplySlaveFaults(entry, rom->controller());
  return rom;
}

}  // namespace sim
