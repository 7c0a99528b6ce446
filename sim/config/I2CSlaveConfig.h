#pragma once
// What a machine file says about one slave on an adapter's I2C lines: its
// kind, address and faults, and the kind's own record (the fields only that
// kind takes), which the kind's row reads and builds from (I2CSlaveKinds.h).
// docs/machine-file.md gives the fields.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/config/Fault.h"

namespace sim {

// The fields of a slave entry as the machine file's reader hands them to a
// kind's reader: by name, already checked for their form, never as JSON.
class I2CSlaveFields {
 public:
  virtual ~I2CSlaveFields() = default;
  virtual std::optional<std::string> Text(const char* field) const = 0;
  // An object of index: value numbers, each at most `limit`; empty when the
  // field is not there.
  virtual std::map<uint32_t, uint32_t> Bank(const char* field, uint32_t limit) const = 0;
  // A list of whole numbers, each at most `limit`; empty when the field is
  // not there.
  virtual std::vector<uint32_t> Numbers(const char* field, uint32_t limit) const = 0;
  // A whole number of at most `limit`; empty when the field is not there.
  virtual std::optional<uint32_t> Number(const char* field, uint32_t limit) const = 0;
  // A signed decimal number (a JSON number, or its text, as "-0.875");
  // empty when the field is not there.
  virtual std::optional<double> Decimal(const char* field) const = 0;
};

// A kind's own record derives from this.
struct I2CSlaveRecord {
  virtual ~I2CSlaveRecord() = default;
};

struct I2CSlaveConfig {
  std::string kind;
  uint8_t address = 0;  // 8-bit address byte (bit 0 clear)
  FaultConfig faults;
  std::shared_ptr<const I2CSlaveRecord> record;  // null for a kind without fields
};

}  // namespace sim
