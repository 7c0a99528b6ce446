/*
 * Writes a one-adapter machine file and its ROM image into a test directory, then reads back the
 * image and the status register after a run. WriteSerialRomBoard must come first:
 * SerialRomContents reads the same "rom.bin" that the machine file names as the part's image, and
 * SerialRomStatus parses the machine file written there.
 */
#include "support/SerialRomBoard.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "sim/file/ConfigReader.h"
#include "sim/file/MachineFile.h"
#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"

namespace testing_support {
namespace {

// Straps in bits 20-23 that the type table of the TX03 chips names "M25P05/C".
constexpr const char* kM25P05Straps = "0xC00000";
// Straps used in place of the M25P05 ones when the board asks for the parallel flash.
constexpr const char* kParallelStraps = "0x800000";
constexpr const char* kRomFile = "rom.bin";

}  // namespace

std::filesystem::path WriteSerialRomBoard(const TempDir& dir, const SerialRomBoard& board) {
  // The image goes under the name the part entry refers to, so the sim finds it beside pc.json.
  dir.Write(kRomFile, AsText(board.rom));
  // Only the SPI part carries status, wp and faults; the parallel part leaves those board fields
  // out. faults is parsed here, so text that is not valid JSON throws before pc.json is written.
  const nlohmann::json part =
      board.parallel ? nlohmann::json{{"kind", "parallel"}, {"part", "SST39SF010"}, {"image", kRomFile}}
                     : nlohmann::json{{"kind", "seprom_spi"},
                                      {"part", "M25P05"},
                                      {"image", kRomFile},
                                      {"status", board.status},
                                      {"wp", board.wp},
                                      {"faults", nlohmann::json::parse(board.faults)}};
  const nlohmann::json adapter = AdapterEntry({{"device", board.device},
                                               {"subsystem_vendor", board.svid},
                                               {"subsystem", board.ssid},
                                               {"straps", board.parallel ? kParallelStraps : kM25P05Straps},
                                               {"rom_part", part}});
  const nlohmann::json document = MachineWith({adapter});
  dir.Write("pc.json", document.dump(2));
  return dir / "pc.json";
}

std::vector<uint8_t> SerialRomContents(const TempDir& dir) { return FileBytes(dir / kRomFile); }

uint8_t SerialRomStatus(const std::filesystem::path& machine) {
  std::ifstream file(machine);
  const nlohmann::json document = nlohmann::json::parse(file);
  for (const auto& entry : document["pci"]) {
    const auto& part = entry.value("rom_part", nlohmann::json::object());
    // Entries without a ROM part are skipped. The first entry that has one decides the result, and
    // a part without "status" counts as 0.
    if (!entry.contains("rom_part")) continue;
    return part.contains("status") ? static_cast<uint8_t>(sim::NumberValue(part["status"], "status", 0xFF)) : 0;
  }
  // No entry with a ROM part also gives 0.
  return 0;
}

}  // namespace testing_support
