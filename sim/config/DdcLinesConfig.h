#pragma once
// What a machine file says about the DDC (I2C) lines of an adapter of the
// dorvo, talmo or quessa families: the slaves on each line, lines whose
// pull-up resistors are missing, and faults of the chip's I2C engines.
// docs/machine-file.md gives the fields.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct I2CSlaveConfig {
  std::string kind;                        // "eeprom", "registers" or "nak"
  uint8_t address = 0;                     // 8-bit address byte (bit 0 clear)
  std::string part = "24C02";              // eeprom
  std::map<uint8_t, uint8_t> registers;    // registers: power-on values (others 0)
};

struct DdcLineConfig {
  uint32_t line = 0;
  bool pullups = true;
  std::vector<I2CSlaveConfig> slaves;
};

// Faults of the chip's I2C engines.
enum class I2CEngineFault : uint32_t {
  kGoStuck = 1u << 0,    // a started transfer never finishes: go stays set, done never comes
  kNoGrant = 1u << 1,    // the Dorvo engine's arbitration never grants a request
  kBusyStuck = 1u << 2,  // the Dorvo engine's busy bit stays set after a transfer
};

struct I2CEngineFaultName {
  I2CEngineFault fault;
  const char* name;
};
inline constexpr I2CEngineFaultName kI2CEngineFaultNames[] = {
    {I2CEngineFault::kGoStuck, "go_stuck"},
    {I2CEngineFault::kNoGrant, "no_grant"},
    {I2CEngineFault::kBusyStuck, "busy_stuck"},
};

struct DdcBoardConfig {
  std::vector<DdcLineConfig> lines;
  uint32_t faults = 0;  // I2CEngineFault bits

  bool Has(I2CEngineFault fault) const { return (faults & static_cast<uint32_t>(fault)) != 0; }
};

}  // namespace sim
