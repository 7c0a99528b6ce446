/*
 * Builds four 64 KB Talmo video BIOS images whose command table 0 loops forever, and the
 * machine-file adapter entries that carry them. Each image pairs a loop with one kind of work the
 * interpreter must count: reads through an IO program, a wide SWITCH, repeated copies, or delays
 * on a stopped counter. HostileBoards puts table n in slot n, points its ROM part at the slot's
 * image file and presets register 0x600 so the board reads as unposted. The list order fixes which
 * image goes in which slot and file.
 */
#include "HostileTables.h"

#include <nlohmann/json.hpp>

#include "FamilyMachines.h"
#include "sim/file/ConfigReader.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace devlib_test {
namespace {

using namespace tools::qupa;

constexpr uint16_t kTalmo = 0x9400;
constexpr uint32_t kUnposted = 1u << 25;  // SPLL control, register 0x600
// This is the data-table index under which the IO programs are stored.
constexpr uint8_t kIOPrograms = 23;
// Register operands are dword indices, so the byte offsets are divided by 4; for example, 0x8604 /
// 4 = 0x2181.
constexpr uint16_t kCopyDestination = 0x8604 / 4;
constexpr uint16_t kCopyCommand = 0x8608 / 4;

std::vector<uint8_t> Image(const CommandTable& asicInit, const std::vector<uint8_t>& ioPrograms = {}) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(kTalmo).BiosSize(0x10000).CommandTable(0, asicInit.Body());
  if (!ioPrograms.empty()) builder.DataTable(kIOPrograms, ioPrograms);
  return builder.Build();
}

HostileTable LongIOProgram() {
  IOPrograms programs;
  programs.Program(1);
  // Program 1 holds 21,000 reads of register 0x10.
  for (int i = 0; i < 21000; ++i) programs.Read(0x10);
  programs.EndProgram();
  // With register port 1 set, each MOVE from Reg(0x20) goes through the port, and the
  // unconditional jump repeats it without end.
  const CommandTable table =
      CommandTable(4, 0).SetRegisterPort(1).Label("loop").Do(Op::Move, WS(0), Reg(0x20)).Jump(Cond::Always, "loop");
  return {"IO program of 21,000 reads", "{}", Image(table, programs.Body())};
}

HostileTable WideSwitch() {
  std::vector<std::pair<uint32_t, std::string>> cases;
  // Every case targets the loop label, and a miss falls through to the jump back, so whatever
  // WS(0) holds, the switch repeats.
  for (uint32_t value = 1; value <= 5000; ++value) cases.emplace_back(value, "loop");
  const CommandTable table =
      CommandTable(4, 0).Label("loop").Switch(WS(0), Src::Dword, cases).Jump(Cond::Always, "loop");
  return {"SWITCH of 5,000 cases", "{}", Image(table)};
}

HostileTable MovingCopies() {
  const CommandTable table = CommandTable(0, 0)
                                 .Label("loop")
                                 .Do(Op::Add, Reg(kCopyDestination), Imm(0x200000))
                                 .Do(Op::Move, Reg(kCopyCommand), Imm(0x801FFFFC))
                                 .Jump(Cond::Always, "loop");
  return {"2 MB copies to a moving destination", "{}", Image(table)};
}

HostileTable StoppedClockDelays() {
  const CommandTable table = CommandTable(0, 0).Label("loop").DelayUs(1).Jump(Cond::Always, "loop");
  // The fault stops the GPU counter, so the delays never see time pass.
  return {"1 us delays on a stopped GPU counter", R"({"faults": {"gpu_clock_stopped": true}})", Image(table)};
}

}  // namespace

std::vector<HostileTable> HostileTables() {
  return {LongIOProgram(), WideSwitch(), MovingCopies(), StoppedClockDelays()};
}

std::string ImageFile(size_t slot) { return "hostile" + std::to_string(slot) + ".rom"; }

std::vector<std::string> HostileBoards(const std::vector<HostileTable>& tables) {
  std::vector<std::string> boards;
  for (size_t slot = 0; slot < tables.size(); ++slot) {
    nlohmann::json changes = sim::ParseMachineText(tables[slot].changes);
    // The ROM part and register 0x600 are set after the table's changes are parsed, so they
    // override any value the changes give for those keys.
    changes["rom_part"] = {{"kind", "plain"}, {"image", ImageFile(slot)}};
    changes["registers"] = {{"0x600", kUnposted}};
    boards.push_back(FamilyAdapter("talmo", kTalmo, static_cast<int>(slot), changes).dump());
  }
  return boards;
}

}  // namespace devlib_test
