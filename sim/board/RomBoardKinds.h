#pragma once
// The machine-file kinds of ROM part that sit on the parallel ROM bus or on
// I2C: "parallel", "kento_i2c", "i2c_eeprom" and "sii1930" (see
// docs/machine-file.md). Each builds its part from the rom_part record and
// its image; a bad record throws MachineFileError.

#include <memory>

#include "sim/config/MachineConfig.h"
#include "sim/images/RomImage.h"
#include "sim/board/RomPart.h"

namespace sim {

class Clock;

std::unique_ptr<RomPart> MakeParallelRom(const RomPartConfig& config, const RomImage& image, Clock& clock);
std::unique_ptr<RomPart> MakeKentoI2CRom(const RomPartConfig& config, const RomImage& image, Clock& clock);
std::unique_ptr<RomPart> MakeGpioI2CEepromRom(const RomPartConfig& config, const RomImage& image,
                                              Clock& clock);
std::unique_ptr<RomPart> MakeSiI1930Rom(const RomPartConfig& config, const RomImage& image, Clock& clock);

}  // namespace sim
