#pragma once
// The chip families an adapter entry of the machine file can name in its
// "chip" field, one row per family: the name, the device IDs of its
// production chips (the family of an adapter whose entry names none), the
// faults its core shows (the adapter's "faults"; its blocks add theirs), the
// family whose rows of blocks its chips carry (ChipBlockKinds.h) and the
// factory of its register model. Adding a family is adding a row and its
// factory; the machine file's messages are written from the rows.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sim/board/Chip.h"
#include "sim/board/ChipBlock.h"
#include "sim/bus/Clock.h"
#include "sim/config/MachineConfig.h"

namespace sim {

struct DeviceRange {
  uint16_t first;
  uint16_t last;
};

// Builds the family's chip for an adapter entry and its device ID (clock:
// the machine's, for the models that keep time); throws MachineFileError for
// a field the family cannot use.
using ChipFactory = std::unique_ptr<Chip> (*)(const AdapterConfig& adapter, uint16_t device, const Clock& clock);

struct ChipFamily {
  const char* name;
  std::span<const DeviceRange> devices;
  FaultBits faults;  // the Fault bits its core shows
  BlockFamily blocks;
  // Null for the families whose registers all come with their ROM path.
  ChipFactory make;
};

std::span<const ChipFamily> ChipFamilies();
const ChipFamily* FindChipFamily(std::string_view name);

// The family name of a device ID, or "none" for IDs of no family.
std::string ChipFamilyOf(uint16_t device);

// The chip model of an adapter entry: the family from "chip" or the device
// ID. Null for a family without a register model and for "none". Throws
// MachineFileError for an unknown family and a fault the family does not
// show.
std::unique_ptr<Chip> MakeChip(const AdapterConfig& adapter, uint16_t device, const Clock& clock);

// "a, b or c" of the names, for messages.
std::string ChipFamilyNames();

}  // namespace sim
