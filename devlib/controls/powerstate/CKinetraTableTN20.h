#pragma once
// The power-state table of the integrated TN20 chips: clock-info entries of
// 20 bytes with a low engine clock (offset 0), a high engine clock (3), the
// memory clock (6) and VDDC (10), flags at 16. The 3D and boot engine
// clocks are the high ones; the 2D, clock-info and per-entry engine clocks
// the low ones; setting a state's engine clock writes both. Everything
// else is CKinetraTable's.

#include "devlib/controls/powerstate/CKinetraTable.h"

namespace devlib {

class CKinetraTableTN20 : public CKinetraTable {
 public:
  CKinetraTableTN20(const uint8_t* table, uint32_t length);

 protected:
  void DescribeClocks(std::ostream& summary, std::ostream& verbose, uint32_t position, uint32_t index,
                      uint32_t entry) const override;
};

}  // namespace devlib
