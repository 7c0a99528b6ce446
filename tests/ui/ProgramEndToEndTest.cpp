// -p as a user sees it: the real program on simulated PCs, programming each
// kind of ROM part, refusing images that do not belong, and never calling a
// failed update a success.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomPathMachines.h"
#include "support/RomBytes.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"
#include "tools/IntelHexBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// An image that each road can take, and the options it needs for it.
struct RoadImage {
  Bytes image;
  std::vector<std::string> options;
};

RoadImage ImageFor(RomPath path, uint32_t romSize) {
  switch (path) {
    case RomPath::KentoI2C:
      return {tools::Family6ImageBuilder().RomSize(0x80).PartNumber("113-K0002-001").Build(), {}};
    case RomPath::BitBangedI2C: {
      // A DDC EEPROM holds no PC BIOS: only -f programs it.
      Bytes edid(romSize);
      for (uint32_t i = 0; i < romSize; ++i) edid[i] = static_cast<uint8_t>(i * 5 + 3);
      return {edid, {"-f"}};
    }
    default:
      return {tools::BiosImageBuilder().BiosSize(0x8000).Version("002.000.000").Build(), {}};
  }
}

Bytes OldContents(RomPath path, uint32_t romSize) {
  if (path == RomPath::KentoI2C) return tools::Family6ImageBuilder().RomSize(0x80).Build();
  if (romSize < 0x8000) return Bytes(romSize, 0x5A);
  return tools::BiosImageBuilder().BiosSize(0x8000).ImageSize(romSize).Version("001.000.000").Build();
}

class ProgramRoads : public ::testing::TestWithParam<RomPath> {};

std::string RoadTestName(const ::testing::TestParamInfo<RomPath>& info) {
  std::string name = RomPathName(info.param);
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

constexpr RomPath kProgrammableRoads[] = {RomPath::Seprom,  RomPath::Bridge,   RomPath::BitBangedSpi,
                                          RomPath::Tx10Spi, RomPath::Parallel, RomPath::KentoI2C,
                                          RomPath::BitBangedI2C};

constexpr const char* kRestartNotice = "\nRestart System To Complete VBIOS Update.\n";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(ProgramRoads, ProgramsTheImagePaddedToItsProgrammingSize) {
  const RomPath path = GetParam();
  TempDir dir;
  const bool ownPart = path == RomPath::Parallel || path == RomPath::KentoI2C || path == RomPath::BitBangedI2C;
  const std::string part = ownPart ? "" : "M25P05";
  const uint32_t romSize = PartSize(path, part.empty() ? DefaultPart(path) : part);
  const RomPathMachine machine = WriteRomPathMachine(dir.path(), path, OldContents(path, romSize), {}, part);
  const RoadImage road = ImageFor(path, romSize);
  dir.Write("new.rom", AsText(road.image));
  const RunResult run =
      RunVelmoran(With(With({"-p", machine.adapter, "new.rom"}, machine.options), road.options), dir.path(), machine.file);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(FileBytes(machine.rom), Padded(road.image, romSize));
  // The restart notice follows the verified line, and only that line. A
  // parallel flash is read back over the whole part, more than it was
  // programmed with: its summary has no verified line.
  EXPECT_EQ(Count(run.output, kRestartNotice), Count(run.output, std::string("h bytes verified\n") + kRestartNotice))
      << run.output;
  if (path == RomPath::Parallel) {
    EXPECT_NE(run.output.find("10000/20000h bytes programmed\n"), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(Count(run.output, kRestartNotice), 1u) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ProgramRoads, ::testing::ValuesIn(kProgrammableRoads), RoadTestName);

}  // namespace
