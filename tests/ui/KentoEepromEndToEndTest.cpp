// The I2C EEPROM of Kento boards as a user meets it: -i reads the head of a
// family-6 image whatever the part's size and shows the size and part number
// it names, and -p writes a family-6 image at its own size, refusing only one
// larger than the part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomPathMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/Family6ImageBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Family6(uint32_t romSize, const std::string& partNumber, uint32_t imageSize = 0) {
  tools::Family6ImageBuilder builder;
  builder.RomSize(romSize).PartNumber(partNumber);
  if (imageSize != 0) builder.ImageSize(imageSize);
  return builder.Build();
}

TEST(KentoEepromEndToEnd, ListShowsTheSizeAndPartNumberOfAFullSizedImageOnA24C02) {
  TempDir dir;
  const RomPathMachine machine =
      WriteRomPathMachine(dir.path(), RomPath::KentoI2C, Family6(0x100, "113-K0256-001"), {}, "24C02");
  const RunResult run = RunVelmoran({"-i"}, dir.path(), machine.file);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("I2C EEPROM         100 pass 113-K0256-001"), std::string::npos) << run.output;
}

TEST(KentoEepromEndToEnd, ProgramsAFamily6ImageAtItsOwnSize) {
  struct Case {
    const char* name;
    const char* part;
    Bytes old;
    Bytes image;
  };
  const Case cases[] = {
      {"the whole of a 24C02", "24C02", Family6(0x100, "113-K0256-001"), Family6(0x100, "113-K0256-002")},
      {"shorter than the 24C01", "24C01", Family6(0x80, "113-K0001-001"), Family6(0x80, "113-K0001-002", 0x40)},
      {"not a whole page", "24C01", Family6(0x80, "113-K0001-001"), Family6(0x80, "113-K0001-003", 0x43)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    const RomPathMachine machine = WriteRomPathMachine(dir.path(), RomPath::KentoI2C, test.old, {}, test.part);
    dir.Write("new.rom", AsText(test.image));
    const RunResult run = RunVelmoran({"-p", machine.adapter, "new.rom"}, dir.path(), machine.file);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    Bytes expected = test.old;
    expected.resize(machine.rom_size, 0xFF);
    std::copy(test.image.begin(), test.image.end(), expected.begin());
    EXPECT_EQ(FileBytes(machine.rom), expected);
  }
}

TEST(KentoEepromEndToEnd, RefusesAnImageLargerThanThePart) {
  TempDir dir;
  const Bytes old = Family6(0x80, "113-K0001-001");
  const RomPathMachine machine = WriteRomPathMachine(dir.path(), RomPath::KentoI2C, old, {}, "24C01");
  dir.Write("new.rom", AsText(Family6(0x100, "113-K0256-001")));
  const RunResult run = RunVelmoran({"-p", machine.adapter, "new.rom"}, dir.path(), machine.file);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.output.find("Image of 100h bytes does not fit the ROM of 80h bytes\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(FileBytes(machine.rom), old);
}

}  // namespace
