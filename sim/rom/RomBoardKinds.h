#pragma once
// The machine-file kinds of ROM part that sit on the parallel ROM bus or on
// I2C: "parallel", "kento_i2c", "i2c_eeprom" and "sii1930" (see
// docs/machine-file.md). Each builds its part from the rom_part entry and
// the bytes of its image file; a bad entry throws MachineFileError.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/rom/RomPart.h"

namespace sim {

class SimMachine;

std::unique_ptr<RomPart> MakeParallelRom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine);
std::unique_ptr<RomPart> MakeKentoI2CRom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine);
std::unique_ptr<RomPart> MakeGpioI2CEepromRom(const nlohmann::json& entry, std::vector<uint8_t> image,
                                              SimMachine& machine);
std::unique_ptr<RomPart> MakeSiI1930Rom(const nlohmann::json& entry, std::vector<uint8_t> image, SimMachine& machine);

}  // namespace sim
