// Posting through the flat interface: ToolGetNextAdapter prepares each
// adapter, and an unposted Talmo or Quessa chip runs its video BIOS's
// ASIC-init table with the firmware table's default clocks, then its
// speed-fan table; a posted chip runs neither, no chip runs them twice, and
// the walk leaves the current device as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FamilyMachines.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

using devlib_test::FamilyAdapterText;
using devlib_test::FirmwareInfoBody;
using testing_support::AsText;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using namespace tools::qupa;

namespace {

constexpr uint32_t kTalmoUnposted = 1u << 25;
constexpr uint32_t kQuessaUnposted = 1u << 3;
constexpr uint16_t kSpllFuncCntl = 0x180;  // dword index; byte offset 0x600

// ASIC_Init records its two parameters in dwords 0x400 and 0x401 and clears
// the chip's unposted bit in SPLL control.
CommandTable AsicInit(uint32_t unpostedBit) {
  return CommandTable(0, 8)
      .Do(Op::Move, Reg(0x400), PS(0))
      .Do(Op::Move, Reg(0x401), PS(1))
      .Do(Op::And, Reg(kSpllFuncCntl), Imm(~unpostedBit))
      .End();
}

// SpeedFanControl marks dword 0x402 and copies what ASIC_Init left in 0x400
// to 0x403, which shows the order of the two runs.
CommandTable SpeedFan() {
  return CommandTable(0, 8).Do(Op::Move, Reg(0x402), Imm(0x5EED)).Do(Op::Move, Reg(0x403), Reg(0x400)).End();
}

struct Board {
  std::string family;
  uint16_t device;
  uint32_t spll;                      // SPLL control at power-on
  std::vector<uint8_t> firmwareInfo;  // empty: data-table entry 4 is 0
  std::vector<CommandTable> tables;   // by index 0 and 57, as far as given
};

std::vector<uint8_t> Image(const Board& board) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(board.device).BiosSize(0x8000);
  if (!board.firmwareInfo.empty()) builder.DataTable(4, board.firmwareInfo);
  const uint32_t indexes[] = {0, 57};
  for (size_t i = 0; i < board.tables.size(); ++i) builder.CommandTable(indexes[i], board.tables[i].Body());
  return builder.Build();
}

// The TOOL.LOG lines of the posting, without their time stamps.
std::vector<std::string> PostingLines(const std::string& log) {
  static const char* const kPrefixes[] = {"CTalmoGraphicsDevice::InitDevice", "Device not initialized",
                                          "ROMBaseAddress", "Default ", "ASIC init ret", "Speed fan control"};
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::string text = line.size() > 18 ? line.substr(18) : "";
    for (const char* prefix : kPrefixes) {
      if (text.rfind(prefix, 0) == 0) lines.push_back(text);
    }
  }
  return lines;
}

TEST(ChipPosting, UnpostedChipsRunTheirAsicInitAndSpeedFanTablesOnce) {
  const std::vector<Board> boards = {
      {"talmo", 0x9400, kTalmoUnposted | 0x1234, FirmwareInfoBody(2500, 50000, 90000),
       {AsicInit(kTalmoUnposted), SpeedFan()}},
      {"quessa", 0x9440, kQuessaUnposted | 0x5670, {}, {AsicInit(kQuessaUnposted), SpeedFan()}},
      {"talmo", 0x9400, 0x1234, FirmwareInfoBody(2700, 50000, 90000), {AsicInit(kTalmoUnposted), SpeedFan()}},
      // Opcode 0 ends ASIC_Init at once; there is no SpeedFanControl table.
      {"quessa", 0x9440, kQuessaUnposted | 0x5670, FirmwareInfoBody(10000, 40000, 80000),
       {CommandTable(0, 8).Raw({0})}},
  };
  TempDir dir;
  std::vector<std::string> adapters;
  for (size_t slot = 0; slot < boards.size(); ++slot) {
    const std::string rom = "bios" + std::to_string(slot) + ".rom";
    dir.Write(rom, AsText(Image(boards[slot])));
    const std::string ones = std::to_string(0xFFFFFFFFu);
    adapters.push_back(FamilyAdapterText(
        boards[slot].family, boards[slot].device, static_cast<int>(slot),
        R"({"rom_part": {"kind": "plain", "image": ")" + rom + R"("}, "registers": {"0x600": )" +
            std::to_string(boards[slot].spll) + R"(, "0x1000": )" + ones + R"(, "0x1004": )" + ones +
            R"(, "0x1008": )" + ones + R"(, "0x100C": )" + ones + "}}"));
  }
  std::ofstream(dir / "machine.json") << PlatformText("{}", ListOf(adapters));
  std::vector<std::string> steps = {"loglevel", "3", "init", "walk", "current", "walk"};
  for (const char* slot : {"0", "1", "2", "3"}) {
    for (const char* offset : {"0x600", "0x1000", "0x1004", "0x1008", "0x100C"}) {
      steps.insert(steps.end(), {"rd", slot, offset});
    }
  }
  const RunResult r = RunProgram(DEVLIB_PROBE, steps, dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;

  const std::string walk =
      "adapter 0 9400 VendorID: 0x1F3C DeviceID: 0x9400 SubsystemID: 0x0000 (BN:1, DN:0)\n"
      "adapter 1 9440 VendorID: 0x1F3C DeviceID: 0x9440 SubsystemID: 0x0000 (BN:1, DN:8)\n"
      "adapter 2 9400 VendorID: 0x1F3C DeviceID: 0x9400 SubsystemID: 0x0000 (BN:1, DN:16)\n"
      "adapter 3 9440 VendorID: 0x1F3C DeviceID: 0x9440 SubsystemID: 0x0000 (BN:1, DN:24)\n"
      "end\n";
  EXPECT_EQ(r.output, "init 1 []\n" + walk + "current 0\n" + walk +
                          // Talmo: both clocks recorded, posted, then the speed-fan table; the
                          // engine PLL has locked again since posting cleared its sleep bit.
                          "rd 20001234\nrd 0000C350\nrd 00015F90\nrd 00005EED\nrd 0000C350\n"
                          // Quessa without firmware information: clocks 0.
                          "rd 00005670\nrd 00000000\nrd 00000000\nrd 00005EED\nrd 00000000\n"
                          // Posted Talmo: nothing ran.
                          "rd 00001234\nrd FFFFFFFF\nrd FFFFFFFF\nrd FFFFFFFF\nrd FFFFFFFF\n"
                          // Broken ASIC_Init: nothing written, the chip stays unposted.
                          "rd 00005678\nrd FFFFFFFF\nrd FFFFFFFF\nrd FFFFFFFF\nrd FFFFFFFF\n");

  const std::vector<std::string> expected = {
      "CTalmoGraphicsDevice::InitDevice()",
      "Device not initialized.. calling QUPABIOS command tables",
      "ROMBaseAddress = 0xFD080000",
      "Default ENG = 50000",
      "Default MEM = 90000",
      "ASIC init ret = 1",
      "Speed fan control table = 1",
      "CTalmoGraphicsDevice::InitDevice() - done",
      "Device not initialized.. calling QUPABIOS command tables",
      "ROMBaseAddress = 0xFD180000",
      "Default ENG = 0",
      "Default MEM = 0",
      "ASIC init ret = 1",
      "Speed fan control table = 1",
      "CTalmoGraphicsDevice::InitDevice()",
      "Device not initialized.. calling QUPABIOS command tables",
      "ROMBaseAddress = 0xFD380000",
      "Default ENG = 40000",
      "Default MEM = 80000",
      "ASIC init ret = 0",
      "Speed fan control table = 1",
  };
  EXPECT_EQ(PostingLines(dir.Read("TOOL.LOG")), expected);
}

}  // namespace
