/*
 * Builds machine-file JSON for tests that open graphics adapters. A fixed adapter template is
 * merged with a JSON patch, added to the platform document's pci list, and installed as a machine.
 * Two further helpers supply a video BIOS image and a snapshot of a function's configuration
 * bytes.
 */
#include "support/AdapterMachines.h"

#include <nlohmann/json.hpp>

#include "sim/file/ConfigReader.h"
#include "sim/file/MachineFile.h"

namespace testing_support {

nlohmann::json AdapterEntry(const nlohmann::json& patch) {
  nlohmann::json entry = nlohmann::json::parse(R"({
    "kind": "adapter", "address": "01:00.0", "device": "0x5A10",
    "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
              { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
              { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
    "rom": { "size": "0x20000" },
    "capabilities": [ "pm", "pcie" ] })");
  // merge_patch follows JSON Merge Patch: objects merge key by key, arrays such as bars are
  // replaced whole, and a null value removes its key.
  entry.merge_patch(patch);
  return entry;
}

nlohmann::json AdapterEntry() { return AdapterEntry(nlohmann::json::object()); }

// The changes text is parsed first, merged into the template, and the result dumped back to text.
std::string AdapterEntryText(std::string_view changes) { return AdapterEntry(sim::ParseMachineText(changes)).dump(); }

nlohmann::json MachineWith(const std::vector<nlohmann::json>& entries) {
  nlohmann::json document = sim::MachineFile::PlatformDocument();
  // Each entry is appended to the platform document's pci array after the entries it already has.
  for (const auto& entry : entries) document["pci"].push_back(entry);
  return document;
}

InstalledMachine AdapterMachine(std::string_view changes) {
  return InstalledMachine(MachineWith({AdapterEntry(sim::ParseMachineText(changes))}));
}

std::vector<uint8_t> BiosImage(uint32_t size) {
  std::vector<uint8_t> image(size);
  for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  image[0] = 0x55;
  image[1] = 0xAA;
  // Byte 2 counts 512-byte blocks, capped at 255: 0x10000 gives 128, and 0x20000 gives 256, stored
  // as 255.
  image[2] = static_cast<uint8_t>(size / 512 > 255 ? 255 : size / 512);
  return image;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> ConfigSpace(sim::SimMachine& machine, uint8_t bus, uint8_t devfn) {
  std::vector<uint8_t> bytes(256);
  const sim::PciFunction* function = machine.pci().Find(bus, devfn);
  // Raw reads the stored bytes directly, one at a time, through offset 255.
  for (uint16_t reg = 0; reg < 256; ++reg) bytes[reg] = static_cast<uint8_t>(function->Raw(reg, 1));
  return bytes;
}

}  // namespace testing_support
