#pragma once
// How the machine's PCI BIOS (int 1Ah, B1xxh) answers.

namespace sim {

enum class PciBiosMode {
  Present,
  Absent,          // int 1Ah B1xxh is not supported
  OnesAtBus0Dev0,  // answers all ones for bus 0, devfn 0
};

}  // namespace sim
