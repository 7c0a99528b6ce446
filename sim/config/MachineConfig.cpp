/*
 * Formats numbers for messages and turns a disallowed fault into a MachineFileError.
 */
#include "sim/config/MachineConfig.h"

#include <sstream>

namespace sim {

std::string Hex(uint64_t value) {
  std::ostringstream out;
  // Uppercase hex digits after a lowercase prefix: 31 gives 0x1F.
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

void RefuseDisallowedFaults(const std::string& what, FaultBits allowed, const FaultConfig& faults) {
  if (const FaultName* fault = DisallowedFault(allowed, faults)) {
    throw MachineFileError("a " + what + " cannot show the fault \"" + fault->name + "\"");
  }
}

}  // namespace sim
