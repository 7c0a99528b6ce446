/*
 * Builds each ROM board kind from a one-key JSON entry against a SimMachine. For each kind it
 * checks that the first 0x80 bytes repeat the given image and that an untouched part reports no
 * change. It also checks that malformed entries throw MachineFileError. A second test programs one
 * byte into a parallel flash part and, once the machine clock has moved on, reads it back through
 * both Contents and ReadByte.
 */
#include "sim/rom/RomBoardKinds.h"

#include <gtest/gtest.h>

#include "sim/machine/MachineFile.h"
#include "sim/rom/ParallelRom.h"
#include "sim/core/SimMachine.h"

namespace sim {
namespace {

TEST(RomBoardKindsTest, BuildsEachKindAndRefusesBadEntries) {
  SimMachine machine;
  const std::vector<uint8_t> image(0x80, 0x12);
  for (const char* kind : {"kento_i2c", "i2c_eeprom", "sii1930"}) {
    const nlohmann::json entry = {{"kind", kind}};
    // Picks the factory by kind name. The entry holds only "kind", so each factory must accept its
    // defaults.
    std::unique_ptr<RomPart> part = std::string(kind) == "kento_i2c"   ? MakeKentoI2CRom(entry, image, machine)
                                    : std::string(kind) == "i2c_eeprom" ? MakeGpioI2CEepromRom(entry, image, machine)
                                                                        : MakeSiI1930Rom(entry, image, machine);
    const std::vector<uint8_t> contents = part->Contents();
    // Only the first 0x80 bytes are compared, so a part whose contents run past the image still
    // passes.
    EXPECT_EQ(std::vector<uint8_t>(contents.begin(), contents.begin() + 0x80), image) << kind;
    EXPECT_FALSE(part->Changed()) << kind;
  }

  EXPECT_THROW(MakeParallelRom({{"part", "NoSuchPart"}}, {}, machine), MachineFileError);
  EXPECT_THROW(MakeParallelRom({{"part", "SST39SF010"}, {"wiring", "crossed"}}, {}, machine), MachineFileError);
  // 0x8001 bytes is one byte more than the 32 KB of an AT29C256.
  EXPECT_THROW(MakeParallelRom({{"part", "AT29C256"}}, std::vector<uint8_t>(0x8001), machine), MachineFileError);
  EXPECT_THROW(MakeGpioI2CEepromRom({{"scl", 32}}, {}, machine), MachineFileError);
  // 0x81 bytes is one byte more than the 128 bytes of a 24C01.
  EXPECT_THROW(MakeKentoI2CRom({{"part", "24C01"}}, std::vector<uint8_t>(0x81), machine), MachineFileError);
}

// A byte programmed through the aperture shows in the contents written back.
TEST(RomBoardKindsTest, ParallelPartReportsProgrammedContents) {
  SimMachine machine;
  std::unique_ptr<RomPart> part = MakeParallelRom({{"part", "SST39SF010"}}, {}, machine);
  // The three writes to 0x5555 and 0x2AAA are this flash's command sequence that arms a byte
  // program. The fourth write puts 0x42 at 0x10.
  for (const auto& [address, data] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0xA0}, {0x10u, 0x42}}) {
    part->WriteByte(address, static_cast<uint8_t>(data));
  }
  // Programming is timed by the machine clock, so the checks run only after 1 ms has passed.
  machine.clock().Advance(Milliseconds(1));
  EXPECT_TRUE(part->Changed());
  EXPECT_EQ(part->Contents()[0x10], 0x42);
  EXPECT_EQ(part->ReadByte(0x10), 0x42);
}

}  // namespace
}  // namespace sim
