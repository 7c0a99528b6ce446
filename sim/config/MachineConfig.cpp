#include "sim/config/MachineConfig.h"

#include <sstream>

namespace sim {

std::string Hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

}  // namespace sim
