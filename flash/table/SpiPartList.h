#pragma once
// The SPI part list: up to 128 descriptors built from the SPI_TYPEP records
// of a description table, in table order. The engine owns one and rebuilds
// it whenever its active table is chosen.

#include <cstddef>
#include <span>
#include <vector>

#include "flash/table/DescTable.h"
#include "flash/drivers/SpiPartDesc.h"

namespace flash {

class SpiPartList {
 public:
  static constexpr size_t kMaxParts = 128;

  // Clears the list and builds it from the table. A part whose command table
  // is missing ends the list; the parts before it stay.
  void BuildSpiPartTable(const DescTable& table);

  std::span<const SpiPartDesc> Parts() const { return parts_; }
  size_t Count() const { return parts_.size(); }

 private:
  static void ReadCommandGroup(const DescTable& table, size_t pos, SpiPartDesc& part);

  std::vector<SpiPartDesc> parts_;
};

}  // namespace flash
