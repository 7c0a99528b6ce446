/*
 * Builds the machine-file JSON entries, installed machines and video BIOS images that the device
 * tests use. FamilyAdapter places each slot's BARs at addresses derived from the slot number and
 * then merges a caller's patch over the entry. The text and machine wrappers parse machine-file
 * text into that patch and either dump the entry or install it alone in slot 0. VideoBios
 * assembles a 32 KB image whose data table 4 carries the firmware-information body.
 */
#include "FamilyMachines.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "sim/file/ConfigReader.h"
#include "support/AdapterMachines.h"
#include "tools/BiosImageBuilder.h"

namespace devlib_test {

// Each slot is 1 MB above the previous one, so slot 2 gives 0xFD200000, which is the base the
// fixtures pass to the device constructors.
uint32_t RegisterBase(int slot) { return 0xFD000000u + static_cast<uint32_t>(slot) * 0x100000u; }

nlohmann::json FamilyAdapter(const std::string& family, uint16_t device, int slot, const nlohmann::json& patch) {
  char address[16];
  // The address is bus 1, device slot, function 0, so slot 2 gives "01:02.0".
  std::snprintf(address, sizeof address, "01:%02x.0", slot);
  char regs[16];
  std::snprintf(regs, sizeof regs, "0x%08X", RegisterBase(slot));
  char io[16];
  // The I/O base is 0xE000 plus 0x100 per slot, so slot 1 gives 0xE100, which is the I/O base the
  // fixtures give the device in that slot.
  std::snprintf(io, sizeof io, "0x%04X", 0xE000 + slot * 0x100);
  char fb[16];
  // The frame-buffer step per slot equals BAR 0's 16 MB size, so adjacent slots' frame buffers do
  // not overlap.
  std::snprintf(fb, sizeof fb, "0x%08X", 0xC0000000u + static_cast<uint32_t>(slot) * 0x1000000u);
  nlohmann::json entry = testing_support::AdapterEntry(
      {{"address", address},
       {"device", device},
       {"chip", family},
       {"bars",
        {{{"index", 0}, {"kind", "mem64"}, {"size", "0x1000000"}, {"prefetchable", true}, {"address", fb}},
         {{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"}, {"address", regs}},
         {{"index", 4}, {"kind", "io"}, {"size", "0x100"}, {"address", io}}}}});
  // This is a JSON merge patch, so keys in the patch replace those in the entry, a null value
  // removes a key, and an empty object leaves the entry unchanged.
  entry.merge_patch(patch);
  return entry;
}

nlohmann::json FamilyAdapter(const std::string& family, uint16_t device, int slot) {
  return FamilyAdapter(family, device, slot, nlohmann::json::object());
}

std::string FamilyAdapterText(const std::string& family, uint16_t device, int slot, std::string_view changes) {
  // The changes are parsed as machine-file text before the merge, and the result is dumped back to
  // text for lists given to PlatformWith.
  return FamilyAdapter(family, device, slot, sim::ParseMachineText(changes)).dump();
}

testing_support::InstalledMachine FamilyMachine(const std::string& family, uint16_t device, std::string_view changes) {
  return testing_support::InstalledMachine(
      testing_support::MachineWith({FamilyAdapter(family, device, 0, sim::ParseMachineText(changes))}));
}

std::vector<uint8_t> VideoBios(uint16_t device, uint16_t referenceClock, uint32_t engineClock, uint32_t memoryClock) {
  return tools::BiosImageBuilder()
      .DeviceId(device)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(referenceClock, engineClock, memoryClock))
      .Build();
}

}  // namespace devlib_test
