// -p against failing hardware on every road to a ROM: for each fault a part
// or its front end can have, the real program must not call the update a
// success while the ROM differs from the image, and once the fault is gone
// (the machine file rewritten without it) a second -p must program the ROM
// and verify it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/i2c/I2CEeprom.h"
#include "sim/parts/ParallelParts.h"
#include "sim/i2c/SiI1930.h"
#include "sim/parts/SpiFlashParts.h"
#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomPathMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"
#include "tools/IntelHexBuilder.h"

using namespace testing_support;
using nlohmann::json;

namespace {

using Bytes = std::vector<uint8_t>;

// How -p ends on the faulty part.
enum class Outcome {
  Fails,     // a non-zero exit code and a ROM that does not hold the image
  Programs,  // the program works round the fault: the ROM holds the image
};

struct FaultCase {
  const char* name;
  RomPath path;
  const char* part;  // empty: the road's default part
  json fault;        // merged into the part's entry of the machine file
  Outcome outcome;
};

void PrintTo(const FaultCase& test, std::ostream* os) { *os << RomPathName(test.path) << " " << test.name; }

std::string PartOf(const FaultCase& test) { return *test.part != '\0' ? test.part : DefaultPart(test.path); }

uint32_t RomSize(const FaultCase& test) {
  const std::string part = PartOf(test);
  switch (test.path) {
    case RomPath::Parallel: return sim::FindParallelPart(part)->size;
    case RomPath::KentoI2C:
    case RomPath::BitBangedI2C: return sim::FindI2CEepromPart(part)->size;
    case RomPath::SiI1930: return sim::SiI1930::kFirmwareSize;
    default: return sim::FindSpiFlashPart(part)->size;
  }
}

constexpr uint16_t kOldFirmware = 0x0102;
constexpr uint16_t kNewFirmware = 0x0203;
constexpr uint32_t kHexFirmwareEnd = 0x3F00;

// The contents the ROM holds before the update: an older image than the one
// programmed, so no check finds the ROM programmed already.
Bytes OldContents(RomPath path, uint32_t romSize) {
  switch (path) {
    case RomPath::KentoI2C: return tools::Family6ImageBuilder().RomSize(0x80).PartNumber("113-K0001-001").Build();
    case RomPath::BitBangedI2C: return Bytes(romSize, 0x5A);
    case RomPath::SiI1930: return tools::SiI1930Firmware(kOldFirmware, 7);
    default: return tools::BiosImageBuilder().BiosSize(0x8000).ImageSize(romSize).Version("001.000.000").Build();
  }
}

// The image given to -p, the options it needs, and what the ROM holds once
// it is programmed: the image padded with 0xFF to the part's size.
struct Update {
  std::string file;  // the file's contents
  std::vector<std::string> options;
  Bytes rom;
};

Update UpdateFor(RomPath path, uint32_t romSize) {
  Bytes image;
  std::vector<std::string> options;
  switch (path) {
    case RomPath::KentoI2C:
      image = tools::Family6ImageBuilder().RomSize(0x80).PartNumber("113-K0002-001").Build();
      break;
    case RomPath::BitBangedI2C:
      // A DDC EEPROM holds no PC BIOS: only -f programs it.
      image.resize(romSize);
      for (uint32_t i = 0; i < romSize; ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
      options = {"-f"};
      break;
    case RomPath::SiI1930: {
      // Intel-HEX firmware reaches at most up to 0x3F00; the part's sectors
      // above it are erased.
      const Bytes firmware = tools::SiI1930Firmware(kNewFirmware, 3);
      Bytes rom = firmware;
      std::fill(rom.begin() + kHexFirmwareEnd, rom.end(), 0xFF);
      return {tools::IntelHexBuilder().Data(0, std::span(firmware).first(kHexFirmwareEnd)).EndOfFile().Build(), {},
              rom};
    }
    default: image = tools::BiosImageBuilder().BiosSize(0x8000).Version("002.000.000").Build(); break;
  }
  Bytes rom = image;
  rom.resize(romSize, 0xFF);
  return {AsText(image), options, rom};
}

std::vector<std::string> ProgramArgs(const RomPathMachine& machine, const Update& update) {
  std::vector<std::string> args = {"-p", machine.adapter, "new.rom"};
  args.insert(args.end(), machine.options.begin(), machine.options.end());
  args.insert(args.end(), update.options.begin(), update.options.end());
  return args;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

// A run that left the ROM different from the image must say so.
void ExpectNoFalseSuccess(const RunResult& run, bool holdsImage) {
  EXPECT_LT(run.exit_code, 128) << "killed by a signal\n" << run.errors;
  if (!holdsImage) {
    EXPECT_NE(run.exit_code, 0) << "success while the ROM differs from the image\n" << run.output;
  }
}

TEST_P(FaultMatrix, NeverCallsAFailedUpdateASuccessAndProgramsOnceTheFaultIsGone) {
  const FaultCase& test = GetParam();
  TempDir dir;
  const uint32_t romSize = RomSize(test);
  RomPathMachine machine =
      WriteRomPathMachine(dir.path(), test.path, OldContents(test.path, romSize), test.fault.dump(), test.part);
  const Update update = UpdateFor(test.path, romSize);
  dir.Write("new.rom", update.file);

  RunResult run = RunVelmoran(ProgramArgs(machine, update), dir.path(), machine.file);
  bool holdsImage = FileBytes(machine.rom) == update.rom;
  ExpectNoFalseSuccess(run, holdsImage);
  if (test.outcome == Outcome::Programs) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(holdsImage);
    return;
  }
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_FALSE(holdsImage) << "the fault did not show";

  // The same part, as the failed run left it, without the fault.
  machine = WriteRomPathMachine(dir.path(), test.path, FileBytes(machine.rom), "", test.part);
  run = RunVelmoran(ProgramArgs(machine, update), dir.path(), machine.file);
  holdsImage = FileBytes(machine.rom) == update.rom;
  ExpectNoFalseSuccess(run, holdsImage);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(holdsImage) << run.output;
}

json Faults(json faults) { return {{"faults", std::move(faults)}}; }
json Bits(uint32_t address, uint8_t mask) { return json::array({{{"address", address}, {"mask", mask}}}); }

// The faults of the SPI flash itself, the same on each SPI road. Image byte
// 0 is 0x55: its bit 1 must be programmed. A status of 0x0C sets both
// block-protect bits of an M25P05 (all of it protected); 0x8C adds SRWD,
// which holds them while WP# is low.
std::vector<FaultCase> SpiFlashCases(RomPath path) {
  return {
      {"stuck_WIP", path, "M25P05", Faults({{"stuck_busy", true}}), Outcome::Fails},
      {"erase_hangs", path, "M25P05", Faults({{"erase_hangs", true}}), Outcome::Fails},
      {"unprogrammable_bit", path, "M25P05", Faults({{"unprogrammable", Bits(0, 0x02)}}), Outcome::Fails},
      {"unerasable_bit", path, "M25P05", Faults({{"unerasable", Bits(0x7000, 0x01)}}), Outcome::Fails},
      {"write_protected", path, "M25P05", Faults({{"write_protected", true}}), Outcome::Fails},
      {"BP_bits", path, "M25P05", {{"status", "0x0C"}}, Outcome::Fails},
      {"SRWD_with_WP", path, "M25P05", {{"status", "0x8C"}, {"wp", true}}, Outcome::Fails},
      {"cut_mid_write", path, "M25P05", Faults({{"cut_after_bytes", 0x1000}}), Outcome::Fails},
  };
}

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (RomPath path : {RomPath::Seprom, RomPath::Bridge, RomPath::BitBangedSpi, RomPath::Tx10Spi}) {
    for (FaultCase& test : SpiFlashCases(path)) cases.push_back(std::move(test));
  }
  const std::vector<FaultCase> more = {
      // Faults of the SPI front ends: the SEPROM engine's busy bits, the TX10
      // engine's status.
      {"engine_busy", RomPath::Seprom, "M25P05", Faults({{"engine_busy", true}}), Outcome::Fails},
      {"engine_busy", RomPath::Bridge, "M25P05", Faults({{"engine_busy", true}}), Outcome::Fails},
      {"engine_never_done", RomPath::Tx10Spi, "M25P05", Faults({{"engine_never_done", true}}), Outcome::Fails},
      {"engine_status_stuck", RomPath::Tx10Spi, "M25P05", Faults({{"engine_status_stuck", true}}), Outcome::Fails},
      // The SPI driver of the pads and the TX10 engine clears the
      // block-protect bits of an SST part before its chip erase.
      {"BP_bits_SST", RomPath::Tx10Spi, "SST25VF512", {{"status", "0x0C"}}, Outcome::Programs},
      // A byte-programming flash and a page-write one. The images differ in
      // their first bytes only, so the cut comes early.
      {"stuck_busy", RomPath::Parallel, "SST39SF512", Faults({{"stuck_busy", true}}), Outcome::Fails},
      {"erase_hangs", RomPath::Parallel, "SST39SF512", Faults({{"erase_hangs", true}}), Outcome::Fails},
      {"unprogrammable_bit", RomPath::Parallel, "SST39SF512", Faults({{"unprogrammable", Bits(0, 0x02)}}),
       Outcome::Fails},
      {"cut_mid_write", RomPath::Parallel, "SST39SF512", Faults({{"cut_after_bytes", 0x40}}), Outcome::Fails},
      {"stuck_busy", RomPath::Parallel, "AT29C512", Faults({{"stuck_busy", true}}), Outcome::Fails},
      {"unprogrammable_bit", RomPath::Parallel, "AT29C512", Faults({{"unprogrammable", Bits(0, 0x02)}}),
       Outcome::Fails},
      {"cut_mid_write", RomPath::Parallel, "AT29C512", Faults({{"cut_after_bytes", 0x40}}), Outcome::Fails},
      // EEPROMs: one that never answers, one whose write cycle never ends (it
      // ignores its address from the first page write on), one that dies
      // half way through the image.
      {"absent", RomPath::KentoI2C, "", Faults({{"absent", true}}), Outcome::Fails},
      {"write_cycle_never_ends", RomPath::KentoI2C, "", {{"write_cycle_us", 100000000}}, Outcome::Fails},
      {"cut_mid_write", RomPath::KentoI2C, "", Faults({{"cut_after_bytes", 40}}), Outcome::Fails},
      {"absent", RomPath::BitBangedI2C, "", Faults({{"absent", true}}), Outcome::Fails},
      {"write_cycle_never_ends", RomPath::BitBangedI2C, "", {{"write_cycle_us", 100000000}}, Outcome::Fails},
      {"cut_mid_write", RomPath::BitBangedI2C, "", Faults({{"cut_after_bytes", 40}}), Outcome::Fails},
      // A slave that holds the clock low a while on every bit: the master
      // waits for it.
      {"clock_stretch", RomPath::BitBangedI2C, "", Faults({{"clock_stretch_us", 200}}), Outcome::Programs},
      {"erase_hangs", RomPath::SiI1930, "", Faults({{"erase_hangs", true}}), Outcome::Fails},
      {"absent", RomPath::SiI1930, "", Faults({{"absent", true}}), Outcome::Fails},
      // The erase of every sector takes some 2000 bytes on the bus: the cut
      // comes in the middle of the program packets.
      {"cut_mid_write", RomPath::SiI1930, "", Faults({{"cut_after_bytes", 6000}}), Outcome::Fails},
      // Older machine files name these faults beside the part's kind.
      {"erase_never_completes", RomPath::Parallel, "SST39SF512", {{"erase_never_completes", true}}, Outcome::Fails},
      {"unresponsive", RomPath::KentoI2C, "", {{"unresponsive", true}}, Outcome::Fails},
      {"erase_fails", RomPath::SiI1930, "", {{"erase_fails", true}}, Outcome::Fails},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name = std::string(RomPathName(info.param.path)) + "_" + info.param.name;
  if (*info.param.part != '\0') name += std::string("_") + info.param.part;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; });
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FaultMatrix, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
