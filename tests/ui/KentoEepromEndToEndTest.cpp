// The I2C EEPROM of Kento boards as a user meets it: -i reads the head of a
// family-6 image whatever the part's size and shows the size and part number
// it names, and -p writes a family-6 image at its own size, whatever the old
// contents name: a part smaller than the image wraps the writes, and the
// read-back of its first bytes against the image's last ones decides. An
// image past the EEPROM's one-byte offsets is refused.

#include <gtest/gtest.h>

#include <sstream>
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
      {"a 24C02 whose old image names half of it", "24C02", Family6(0x80, "113-K0001-001"),
       Family6(0x100, "113-K0256-002")},
      {"a blank 24C02", "24C02", Bytes(0x100, 0xFF), Family6(0x100, "113-K0256-003")},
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
    const std::string size = (std::ostringstream() << std::uppercase << std::hex << test.image.size()).str();
    EXPECT_NE(run.output.find(size + "/" + size + "h bytes verified\n"), std::string::npos) << run.output;
    Bytes expected = test.old;
    expected.resize(machine.rom_size, 0xFF);
    std::copy(test.image.begin(), test.image.end(), expected.begin());
    EXPECT_EQ(FileBytes(machine.rom), expected);
  }
}

TEST(KentoEepromEndToEnd, AnImageLargerThanA24C01WrapsAndTheReadBackDecides) {
  Bytes image = Family6(0x100, "113-K0256-001");
  for (size_t i = 0x80; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  // A cut after the last page was taken but before its write cycle started
  // (the bytes of the old contents' read count too): every page is
  // acknowledged, and the part answers nothing afterwards.
  struct Case {
    const char* name;
    std::string faults;
    int exit;
    std::string output;
  };
  const Case cases[] = {
      {"wrapped writes", "", 0, "80/80h bytes programmed\n80/80h bytes verified\n"},
      {"a cut before the last write cycle", R"({"faults": {"cut_after_bytes": 291}})", 1,
       "80/80h bytes programmed\n0/80h bytes verified\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    const Bytes old = Family6(0x80, "113-K0001-001");
    const RomPathMachine machine = WriteRomPathMachine(dir.path(), RomPath::KentoI2C, old, test.faults, "24C01");
    dir.Write("new.rom", AsText(image));
    const RunResult run = RunVelmoran({"-p", machine.adapter, "new.rom"}, dir.path(), machine.file);
    EXPECT_EQ(run.exit_code, test.exit) << run.output;
    EXPECT_NE(run.output.find(test.output), std::string::npos) << run.output;
    if (test.exit == 0) {
      EXPECT_EQ(FileBytes(machine.rom), Bytes(image.begin() + 0x80, image.end()));
    }
  }
}

TEST(KentoEepromEndToEnd, RefusesAnImagePastTheEepromOffsets) {
  TempDir dir;
  const Bytes old = Family6(0x100, "113-K0256-001");
  const RomPathMachine machine = WriteRomPathMachine(dir.path(), RomPath::KentoI2C, old, {}, "24C02");
  dir.Write("new.rom", AsText(Family6(0x200, "113-K0512-001")));
  const RunResult run = RunVelmoran({"-p", machine.adapter, "new.rom"}, dir.path(), machine.file);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.output.find("Image of 200h bytes does not fit the ROM of 100h bytes\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(FileBytes(machine.rom), old);
}

}  // namespace
