/*
 * Builds ROM board kinds from typed RomPartConfig values and RomImage wrappers against a bare
 * Clock. It checks that each kind's first 0x80 bytes repeat the image and that an untouched part
 * reports no change. Bad part names, wiring, pin numbers and oversized images must throw
 * MachineFileError. The parallel test programs a byte and confirms it after the clock advances,
 * both in Contents and through ReadByte.
 */
#include <gtest/gtest.h>

#include "sim/bus/Clock.h"
#include "sim/board/ParallelRom.h"
#include "sim/board/RomBoardKinds.h"

namespace sim {
namespace {

// Sets only the kind and, optionally, the part name, leaving every other field at its default. A
// test then changes just the field it is probing, such as wiring or scl.
RomPartConfig Part(const char* kind, std::optional<std::string> part = std::nullopt) {
  RomPartConfig config;
  config.kind = kind;
  config.part = std::move(part);
  return config;
}

TEST(RomBoardKindsTest, BuildsEachKindAndRefusesBadEntries) {
  Clock clock;
  const std::vector<uint8_t> image(0x80, 0x12);
  for (const char* kind : {"kento_i2c", "i2c_eeprom", "sii1930"}) {
    const RomPartConfig config = Part(kind);
    std::unique_ptr<RomPart> part = std::string(kind) == "kento_i2c" ? MakeKentoI2CRom(config, RomImage(image), clock)
                                    : std::string(kind) == "i2c_eeprom"
                                        ? MakeGpioI2CEepromRom(config, RomImage(image), clock)
                                        : MakeSiI1930Rom(config, RomImage(image), clock);
    const std::vector<uint8_t> contents = part->Contents();
    EXPECT_EQ(std::vector<uint8_t>(contents.begin(), contents.begin() + 0x80), image) << kind;
    EXPECT_FALSE(part->Changed()) << kind;
  }

  // The empty braces give an empty image, so the only error possible here is the unknown part
  // name.
  EXPECT_THROW(MakeParallelRom(Part("parallel", "NoSuchPart"), {}, clock), MachineFileError);
  RomPartConfig crossed = Part("parallel", "SST39SF010");
  crossed.wiring = "crossed";
  EXPECT_THROW(MakeParallelRom(crossed, {}, clock), MachineFileError);
  // The image is 0x8001 bytes, one byte past the 32 KB of an AT29C256.
  EXPECT_THROW(MakeParallelRom(Part("parallel", "AT29C256"), RomImage(std::vector<uint8_t>(0x8001)), clock),
               MachineFileError);
  RomPartConfig wide = Part("i2c_eeprom");
  // SCL pin 32 must be refused.
  wide.scl = 32;
  EXPECT_THROW(MakeGpioI2CEepromRom(wide, {}, clock), MachineFileError);
  // 0x81 bytes is one byte past the 128-byte capacity of a 24C01.
  EXPECT_THROW(MakeKentoI2CRom(Part("kento_i2c", "24C01"), RomImage(std::vector<uint8_t>(0x81)), clock),
               MachineFileError);
}

// A byte programmed through the aperture shows in the contents written back.
TEST(RomBoardKindsTest, ParallelPartReportsProgrammedContents) {
  Clock clock;
  std::unique_ptr<RomPart> part = MakeParallelRom(Part("parallel", "SST39SF010"), {}, clock);
  // These are the same armed byte-program writes to 0x5555 and 0x2AAA, followed by the data byte
  // 0x42 at 0x10.
  for (const auto& [address, data] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0xA0}, {0x10u, 0x42}}) {
    part->WriteByte(address, static_cast<uint8_t>(data));
  }
  // Completion is timed by the clock, so Changed and the reads are checked only after 1 ms.
  clock.Advance(Milliseconds(1));
  EXPECT_TRUE(part->Changed());
  EXPECT_EQ(part->Contents()[0x10], 0x42);
  EXPECT_EQ(part->ReadByte(0x10), 0x42);
}

}  // namespace
}  // namespace sim
