#pragma once
// What a machine file says to one block of a device-library chip (the rows
// of sim/board/ChipBlockKinds.h): the fields of the adapter entry as the
// machine file's reader hands them to a block's reader, by name, already
// checked for their form, never as JSON; and the block's own record, which
// its row reads and builds from. docs/machine-file.md gives the fields.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace sim {

class ChipBlockFields {
 public:
  virtual ~ChipBlockFields() = default;
  // An object of index: value numbers; empty when the field is not there.
  virtual std::map<uint32_t, uint32_t> Bank(const char* field) const = 0;
  // A whole number of 32 bits; empty when the field is not there.
  virtual std::optional<uint32_t> Number(const char* field) const = 0;
  // A signed decimal number (a JSON number, or its text, as "-0.875");
  // empty when the field is not there.
  virtual std::optional<double> Decimal(const char* field) const = 0;
  // The fields of an object; null when the field is not there. Throws
  // MachineFileError for a value that is no object.
  virtual std::unique_ptr<ChipBlockFields> Object(const char* field) const = 0;
};

// A block's own record derives from this.
struct ChipBlockRecord {
  virtual ~ChipBlockRecord() = default;
};

}  // namespace sim
