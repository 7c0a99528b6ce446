#pragma once
// Sim machines with adapters of the device library's families behind the
// root port 00:01.0 (bus 1): each adapter entry has a 128 KB register BAR, a
// 256-port I/O BAR and a 128 KB ROM BAR (see support/AdapterMachines.h);
// slot n sits at 01:0n.0 with its BARs moved by n.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/SimMachines.h"
#include "tools/QupaDataTables.h"

namespace devlib_test {

// An adapter of the family ("dorvo", "talmo", "quessa") with the device ID,
// in the slot; patch is merged into the entry.
nlohmann::json FamilyAdapter(const std::string& family, uint16_t device, int slot = 0);
nlohmann::json FamilyAdapter(const std::string& family, uint16_t device, int slot, const nlohmann::json& patch);
// That entry as machine-file text, changes (machine-file text of an object)
// merged into it; a list of them goes to testing_support::PlatformWith.
std::string FamilyAdapterText(const std::string& family, uint16_t device, int slot = 0,
                              std::string_view changes = "{}");
// The default machine with that adapter alone in slot 0, installed; changes
// (machine-file text of an object) are merged into its entry.
testing_support::InstalledMachine FamilyMachine(const std::string& family, uint16_t device, std::string_view changes);
// The register base of the adapter in a slot.
uint32_t RegisterBase(int slot);

// The body of a firmware-information table: default clocks at table
// offsets 8 and 12, the reference clock at 0x52 (10 kHz units).
using tools::qupa::FirmwareInfoBody;

// A Qupa video BIOS naming the device, with a firmware-information table
// that gives the reference clock (10 kHz units) and default clocks.
std::vector<uint8_t> VideoBios(uint16_t device, uint16_t referenceClock, uint32_t engineClock = 50000,
                               uint32_t memoryClock = 90000);

}  // namespace devlib_test
