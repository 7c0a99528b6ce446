#pragma once
// Machines with graphics adapters behind the default machine's root port
// 00:01.0 (bus 1; windows I/O E000-EFFF, memory FD000000-FEBFFFFF,
// prefetchable C0000000-CFFFFFFF), for the tests of opening adapters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/machine/SimMachine.h"
#include "support/SimMachines.h"

namespace testing_support {

// An adapter at 01:00.0 with a PCI Express capability, a 256 MB prefetchable
// 64-bit BAR at C0000000 (BAR 0), a 128 KB register BAR at FD000000 (BAR 2),
// a 256-port I/O BAR at E000 (BAR 4) and a 128 KB ROM BAR without an
// address; patch is merged into it (lists are replaced whole).
nlohmann::json AdapterEntry();
nlohmann::json AdapterEntry(const nlohmann::json& patch);

// That entry as machine-file text, changes (machine-file text of an object)
// merged into it.
std::string AdapterEntryText(std::string_view changes = "{}");

// The default machine with these PCI entries added.
nlohmann::json MachineWith(const std::vector<nlohmann::json>& entries);

// That machine installed with the adapter alone, changes (machine-file text
// of an object, as R"({"device": "0x9400"})") merged into its entry.
InstalledMachine AdapterMachine(std::string_view changes);

// A video BIOS image: the option-ROM signature, its size in 512-byte blocks,
// and a byte pattern after it.
std::vector<uint8_t> BiosImage(uint32_t size);
std::string AsText(const std::vector<uint8_t>& bytes);

// The first 256 bytes of a function's configuration space, as stored.
std::vector<uint8_t> ConfigSpace(sim::SimMachine& machine, uint8_t bus, uint8_t devfn);

}  // namespace testing_support
