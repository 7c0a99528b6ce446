#pragma once
// The kinds of slave a machine file can put on an adapter's I2C lines, one
// row per kind: the name used in the file, the faults its model shows, the
// reader of its own record and the factory of its model. Adding a kind is
// adding a row (with its record, reader and factory beside it) and the
// model; the machine file's messages are written from the rows.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sim/bus/Clock.h"
#include "sim/i2c/I2CSlave.h"
#include "sim/config/I2CSlaveConfig.h"

namespace sim {

// Reads the kind's own record; throws MachineFileError for a value the kind
// cannot take.
using I2CSlaveReader = std::shared_ptr<const I2CSlaveRecord> (*)(const I2CSlaveFields& fields, uint8_t address);
// Builds the model from the slave's address byte and its kind's record.
using I2CSlaveFactory = std::unique_ptr<I2CSlave> (*)(const Clock& clock, uint8_t address,
                                                      const I2CSlaveRecord* record);

struct I2CSlaveKind {
  const char* name;
  FaultBits faults;  // the Fault bits the model shows
  I2CSlaveReader read;
  I2CSlaveFactory make;
};

std::span<const I2CSlaveKind> I2CSlaveKinds();
const I2CSlaveKind* FindI2CSlaveKind(std::string_view name);
// "a, b, c" of the names, for messages.
std::string I2CSlaveKindNames();

// The kind of a name; throws MachineFileError naming the kinds for another.
const I2CSlaveKind& I2CSlaveKindOf(std::string_view name);
// Builds the slave of a configuration with its faults; throws
// MachineFileError for an unknown kind or a fault the kind does not show.
std::unique_ptr<I2CSlave> MakeI2CSlave(const Clock& clock, const I2CSlaveConfig& config);

// The faults every slave can show, as the bus honours them: absent,
// clock_stretch_us, cut_after_bytes.
void ApplyI2CSlaveFaults(const FaultConfig& faults, I2CSlave& slave);

}  // namespace sim
