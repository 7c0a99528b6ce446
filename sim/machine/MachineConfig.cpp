/*
 * Holds the table that pairs each Fault value with its machine-file name, and Hex, which writes a
 * number as uppercase hexadecimal with a 0x prefix: 255 becomes "0xFF".
 */
#include "sim/machine/MachineConfig.h"

#include <sstream>

namespace sim {

// Thirteen entries, one for each listed fault; each name is the text a machine file uses for that
// fault.
const FaultName kFaultNames[13] = {
    {Fault::kAbsent, "absent"},
    {Fault::kStuckBusy, "stuck_busy"},
    {Fault::kEraseHangs, "erase_hangs"},
    {Fault::kWriteProtected, "write_protected"},
    {Fault::kUnprogrammable, "unprogrammable"},
    {Fault::kUnerasable, "unerasable"},
    {Fault::kUnstable, "unstable"},
    {Fault::kCutAfterBytes, "cut_after_bytes"},
    {Fault::kStatusUnsettable, "status_unsettable"},
    {Fault::kClockStretch, "clock_stretch_us"},
    {Fault::kEngineBusy, "engine_busy"},
    {Fault::kEngineNeverDone, "engine_never_done"},
    {Fault::kEngineStatusStuck, "engine_status_stuck"},
};

std::string Hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

}  // namespace sim
