#pragma once
// What a machine file says about the DDC (I2C) lines of an adapter of the
// dorvo, talmo or quessa families: the slaves on each line and lines whose
// pull-up resistors are missing. The faults of the chip's I2C engines are the
// adapter's (AdapterConfig::faults). docs/machine-file.md gives the fields.

#include <cstdint>
#include <vector>

#include "sim/config/I2CSlaveConfig.h"

namespace sim {

struct DdcLineConfig {
  uint32_t line = 0;
  bool pullups = true;
  std::vector<I2CSlaveConfig> slaves;
};

struct DdcBoardConfig {
  std::vector<DdcLineConfig> lines;
};

}  // namespace sim
