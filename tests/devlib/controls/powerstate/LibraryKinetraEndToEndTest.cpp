// The library-driven power-state controls end to end: the flat interface's
// C program (tests/devlib/probe) on a machine file with a Zembra, a Quessa
// and a TN20 adapter, the power library on its dummy back end ("ktreg.dat"
// beside the machine file), "TOOL.LOG" at level 3.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../devices/FamilyMachines.h"
#include "KinetraBoard.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Runs the probe program end to end on a machine file with a Zembra, a Quessa and a TN20 adapter,
// then checks its printed results and TOOL.LOG. Card gives each adapter's family, device,
// clock-info entry size and register presets as JSON. WriteMachine turns each card into a BIOS ROM
// file and an adapter entry, and AfterWalk drops the output up to the end of the adapter walk.
// Each command prints its name and status; getkt adds the mode in hex, while rd prints only the
// value. ktreg.dat is written before the run and must still hold its setting afterwards.
struct Card {
  const char* family;
  uint16_t device;
  uint8_t clockInfoSize;
  const char* registers;
};

// Writes the machine file with one adapter per card, each with the three
// states in its chip's layout.
void WriteMachine(TempDir& dir, const std::vector<Card>& cards) {
  std::vector<std::string> adapters;
  for (size_t slot = 0; slot < cards.size(); ++slot) {
    // Every card gets the same three states, with only the entry size set per card.
    tools::qupa::KinetraTable table = kinetra_test::ThreeStates();
    table.clockInfoSize = cards[slot].clockInfoSize;
    // Each slot's ROM is its own file, named by slot and referenced from the adapter's changes
    // after merging with the card's register presets.
    const std::string rom = "bios" + std::to_string(slot) + ".rom";
    dir.Write(rom, testing_support::AsText(kinetra_test::Image(kinetra_test::Bios{.table = table})));
    const std::string changes = testing_support::MergedText(
        cards[slot].registers, R"({"rom_part": {"kind": "plain", "image": ")" + rom + "\"}}");
    adapters.push_back(
        devlib_test::FamilyAdapterText(cards[slot].family, cards[slot].device, static_cast<int>(slot), changes));
  }
  // machine.json lands in the same temporary directory as ktreg.dat.
  std::ofstream(dir / "machine.json") << testing_support::PlatformText("{}", testing_support::ListOf(adapters));
}

// The output after the adapter walk.
std::string AfterWalk(const RunResult& r) {
  // "end\n" marks the walk's end and its 4 characters are skipped; without it the whole output is
  // kept.
  const size_t walked = r.output.find("end\n");
  return walked == std::string::npos ? r.output : r.output.substr(walked + 4);
}

TEST(LibraryKinetraEndToEnd, ModesDescriptionsStatusAndDpmForcingThroughTheFlatInterface) {
  TempDir dir;
  dir.Write("ktreg.dat", "KT_KhmUseDummyBackEnd = 1\n");
  // The Zembra chip runs DPM in HIGH with LOW, MED and HIGH enabled.
  WriteMachine(dir, {{"talmo", 0x9580, 16,
                      R"({"registers": {"0x618": "0x1", "0x700": "0x400", "0x704": "0x400", "0x708": "0x400",
                          "0x70C": "0xA", "0x790": "0x10001000"}})"},
                     {"quessa", 0x9440, 16, R"({"registers": {"0x63C": "0x1", "0x66C": "0x5"}})"},
                     {"talmo", 0x9610, 20, "{}"}});
  // One run, so state carries from command to command: slot 0's modes and forcing, slot 1's RLC
  // load on its first library call, then 3D on slots 1 and 2.
  const RunResult r = RunProgram(DEVLIB_PROBE,
                                 {"loglevel", "3", "init", "walk",           //
                                  "setkt", "0", "-1", "getkt", "0",          // 3D
                                  "setkt", "0", "-65536", "getkt", "0",      // 2D
                                  "setkt", "0", "3", "getkt", "0",           // no such entry
                                  "describekt", "0", "-1", "0",              //
                                  "forcedpm", "0", "1", "rd", "0", "0x70C",  //
                                  "rd", "0", "0x700", "rd", "0", "0x704", "rd", "0", "0x708",
                                  "forcedpm", "0", "7",  //
                                  "ktstatus", "0",       //
                                  "rd", "1", "0x3F00", "getkt", "1", "rd", "1", "0x3F00", "forcedpm", "1", "1",
                                  "ktstatus", "1", "setkt", "1", "-1", "getkt", "1",  //
                                  "setkt", "2", "-1", "getkt", "2"},
                                 dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  const std::string output = AfterWalk(r);
  // Each step prints its result, getkt the mode after it.
  const std::string zembra =
      "setkt 0\n"
      "getkt 0 00000002\n"
      "setkt 0\n"
      "getkt 0 00000001\n"
      "setkt 1\n"
      "getkt 0 00000001\n"
      "describekt 0\n"
      " : PERFORMANCE_MODE, 3DPERFORMANCE_STATE : "
      "forcedpm 0\n"
      "rd 00000005\n"  // MED current and target
      "rd 00000000\n"
      "rd 00000400\n"
      "rd 00000000\n"
      "forcedpm 1\n"
      "ktstatus 0\n";
  EXPECT_TRUE(output.starts_with(zembra)) << output;
  // Slot 1's part opens with 0x3F00 reading 0, getkt succeeding with mode 0, then 0x3F00 reading 1
  // because that library call started the RLC; forcing then fails on Quessa.
  const size_t quessa = output.find("rd 00000000\ngetkt 0 00000000\nrd 00000001\nforcedpm 1\nktstatus 0\n");
  ASSERT_NE(quessa, std::string::npos) << output;
  // Zembra's status text lies between its prefix and slot 1's part; after forcing level 1 only
  // MEDIUM is enabled and current.
  const std::string zembraStatus = output.substr(zembra.size(), quessa - zembra.size());
  for (const char* line : {"         [DPM STATE MEDIUM ENABLED]\n", "         CURRENT STATE : MEDIUM\n"}) {
    EXPECT_NE(zembraStatus.find(line), std::string::npos) << line << "\nin\n" << zembraStatus;
  }
  EXPECT_EQ(zembraStatus.find("[DPM STATE LOW"), std::string::npos) << zembraStatus;
  EXPECT_EQ(zembraStatus.find("[DPM STATE HIGH"), std::string::npos) << zembraStatus;
  const std::string quessaStatus = output.substr(quessa);
  EXPECT_NE(quessaStatus.find("          TARGET STATE : UNKNOWN\n"), std::string::npos) << quessaStatus;
  EXPECT_EQ(quessaStatus.find("[DPM STATE"), std::string::npos) << quessaStatus;
  // Quessa and TN20 both switch to 3D, entry 2.
  EXPECT_TRUE(quessaStatus.ends_with("setkt 0\ngetkt 0 00000002\nsetkt 0\ngetkt 0 00000002\n")) << quessaStatus;

  const std::string log = dir.Read("TOOL.LOG");
  for (const std::string line : {"CTalmoGraphicsDevice:: Using CZembraKinetraControl.",
                                 "CZembraKinetraControl::InitializeHardwareManager() - KT_Initialize() = \x01",
                                 "CQuessaKinetraControl::InitializeHardwareManager() - KT_Initialize() = \x01",
                                 "CZembraKinetraControl::SetKTMode() 2D Mode found = 1",
                                 "               == Kinetra Table ==",
                                 "CZembraKinetraControl::ForceDPMState() - unknown state = 7"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // The setting is still in ktreg.dat after the run.
  EXPECT_NE(dir.Read("ktreg.dat").find("KT_KhmUseDummyBackEnd = 1\n"), std::string::npos);
}

}  // namespace
