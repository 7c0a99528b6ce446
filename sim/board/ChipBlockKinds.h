#pragma once
// The blocks a device-library chip can carry beside its core (its memory,
// MM_INDEX pair, PCI Express link, DDC lines and the units the machine file
// adds), one row per block: its name, which chips carry it (per chip family,
// the device IDs as ranges), the faults its model shows, the reader of its
// own record (the machine-file fields it takes) and the factory of its
// model. A chip walks the rows in their order, which is the order its blocks
// claim their registers. Adding a block is adding a row (with its record,
// reader and factory beside it) and the model.
//
// Which chips carry a block is what the hardware of the device ID has, so
// that the device library finds on a simulated chip every block it drives on
// a chip of that ID: the qel_tx04 model (the flash engine's view of chips
// 9400-95FF and 7100-72FF) carries the I2C engines the device library drives
// on the Talmo, Quessa and Dorvo IDs it serves.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/board/ChipBlock.h"
#include "sim/board/ChipKinds.h"

namespace sim {

// Reads the block's own record from the adapter entry's fields; throws
// MachineFileError for a value the block cannot take.
using ChipBlockReader = std::shared_ptr<const ChipBlockRecord> (*)(const ChipBlockFields& fields);
// Builds the model from the chip and the block's record (null for a block
// without fields).
using ChipBlockFactory = std::unique_ptr<ChipBlock> (*)(const ChipBlockContext& chip, const ChipBlockRecord* record);
// Throws MachineFileError when the record gives fields to a chip of the
// block's families whose device ID has no such block.
using ChipBlockRefusal = void (*)(const ChipBlockRecord* record);

// The chips of one family that carry a block: those whose device ID is in
// one of the ranges.
struct BlockCarrier {
  BlockFamily family;
  std::span<const DeviceRange> devices;
};

struct ChipBlockKind {
  const char* name;
  std::span<const BlockCarrier> carriers;
  FaultBits faults;  // the Fault bits the model shows
  ChipBlockReader read;      // null: no fields of its own
  ChipBlockFactory make;
  ChipBlockRefusal refuse;   // null: fields for an absent block are ignored
};

std::span<const ChipBlockKind> ChipBlockKinds();

// Whether the chip of the family and device ID carries the block.
bool Carries(const ChipBlockKind& kind, BlockFamily family, uint16_t device);
// The faults the blocks of the family's chips show.
FaultBits ChipBlockFaults(BlockFamily family);

// Each row's own record from the adapter entry's fields, by the row's name.
std::map<std::string, std::shared_ptr<const ChipBlockRecord>, std::less<>> ReadChipBlockRecords(
    const ChipBlockFields& fields);

// The blocks the chip carries, in row order; throws MachineFileError for
// fields the chip's blocks cannot take.
std::vector<std::unique_ptr<ChipBlock>> MakeChipBlocks(const ChipBlockContext& chip);

}  // namespace sim
