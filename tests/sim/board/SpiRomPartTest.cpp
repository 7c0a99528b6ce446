// SPI flash ROM parts on a simulated adapter: each front end claims its
// registers in the adapter's register file, the aperture shows the flash,
// machine-file fields set the part up, and changed contents go back to the
// image file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/board/Adapter.h"
#include "sim/file/MachineFile.h"
#include "sim/board/PadSpiRom.h"
#include "sim/board/SepromSpiRom.h"
#include "support/AdapterMachines.h"
#include "support/TempDir.h"

using nlohmann::json;
using testing_support::AdapterEntry;
using testing_support::AsText;
using testing_support::BiosImage;
using testing_support::MachineWith;
using testing_support::TempDir;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;

// Takes PCI device 1, devfn 0. The reference dynamic_cast throws std::bad_cast if that device is
// not an Adapter.
sim::Adapter& AdapterOf(sim::MachineFile& file) { return dynamic_cast<sim::Adapter&>(*file.machine().pci().Find(1, 0)); }

// Uses a JSON merge patch, so a field given as null removes the key. That is how the "needs part"
// case below drops "part" from the M25P10 default.
json SpiPart(const char* kind, const json& fields = json::object()) {
  json part = {{"kind", kind}, {"part", "M25P10"}, {"image", "bios.rom"}};
  part.merge_patch(fields);
  return AdapterEntry({{"rom_part", part}});
}

class SpiRomPartTest : public ::testing::Test {
 protected:
  // Each test gets its own directory, holding a fresh 0x8000-byte bios.rom.
  SpiRomPartTest() { dir_.Write("bios.rom", AsText(BiosImage(0x8000))); }
  TempDir dir_;
};

TEST_F(SpiRomPartTest, SepromControlsDirectOrThroughTheBridgePair) {
  sim::MachineFile direct(MachineWith({SpiPart("seprom_spi")}), dir_.path().string());
  sim::SimMachine& m = direct.machine();
  // With seprom_spi, the engine's second control register is reached directly at register offset
  // 0x1C4.
  m.MemoryWrite(kRegisters + 0x1C4, 0x00AB0000, 4);
  auto& seprom = dynamic_cast<sim::SepromSpiRom&>(*AdapterOf(direct).rom_part());
  EXPECT_EQ(seprom.engine().ReadControl2(), 0x00AB0000u);
  EXPECT_EQ(seprom.ReadByte(1), 0xAA);

  sim::MachineFile bridged(MachineWith({SpiPart("pontil_spi", {{"straps", 2}})}), dir_.path().string());
  sim::SimMachine& b = bridged.machine();
  auto& pontil = dynamic_cast<sim::SepromSpiRom&>(*AdapterOf(bridged).rom_part());
  // The pontil bridge uses 0xA0 as an index and 0xA4 as the data port. Writing 0x1C4 as the index
  // sends the next data write to the engine's second control register.
  b.MemoryWrite(kRegisters + 0xA0, 0x1C4, 4);
  b.MemoryWrite(kRegisters + 0xA4, 0x00CD0000, 4);
  EXPECT_EQ(pontil.engine().ReadControl2(), 0x00CD0000u);
  EXPECT_EQ(b.MemoryRead(kRegisters + 0x1C4, 4), 0u) << "the bridge's engine is not in the register file";
  b.MemoryWrite(kRegisters + 0xA0, 0xC0, 4);
  // With index 0xC0, bits 11 and 12 of the data port carry the straps value 2 from the entry.
  EXPECT_EQ((b.MemoryRead(kRegisters + 0xA4, 4) >> 11) & 3, 2u);
}

TEST_F(SpiRomPartTest, PadsAndTx10EngineClaimTheirRegisters) {
  sim::MachineFile file(MachineWith({SpiPart("tx10_spi")}), dir_.path().string());
  sim::SimMachine& m = file.machine();
  auto& part = dynamic_cast<sim::PadSpiRom&>(*AdapterOf(file).rom_part());
  // Reads of the flash return 0xFF until the three pad registers below are written and the pads
  // are handed over.
  EXPECT_EQ(part.ReadByte(0), 0xFF) << "pads still under GPIO control";
  for (uint32_t reg : {0x1798u, 0x17A0u, 0x179Cu}) m.MemoryWrite(kRegisters + reg, 0, 4);
  EXPECT_TRUE(part.pads().HandedOver());
  EXPECT_EQ(part.ReadByte(0), 0x55);
  // 0x9F is the JEDEC read-identification opcode. The write to 0x1618 starts the transfer, and
  // after 20 µs the status at 0x161C reads 1 and 0x1624 holds the answer.
  m.MemoryWrite(kRegisters + 0x1620, 0x9F, 4);
  m.MemoryWrite(kRegisters + 0x1618, 0x40003, 4);
  m.clock().Advance(sim::Microseconds(20));
  EXPECT_EQ(m.MemoryRead(kRegisters + 0x161C, 4), 1u);
  EXPECT_EQ(m.MemoryRead(kRegisters + 0x1624, 4) & 0xFFFFFF, 0x112020u);

  // gpio_spi has the pads but no engine, so 0x1620 is ordinary storage that keeps what is written.
  sim::MachineFile pads_only(MachineWith({SpiPart("gpio_spi")}), dir_.path().string());
  pads_only.machine().MemoryWrite(kRegisters + 0x1620, 0x9F, 4);
  EXPECT_EQ(pads_only.machine().MemoryRead(kRegisters + 0x1620, 4), 0x9Fu) << "no engine: a plain register";
}

TEST_F(SpiRomPartTest, MachineFileSetsStatusPinAndFaultsAndRefusesBadParts) {
  sim::MachineFile file(
      MachineWith({SpiPart("seprom_spi", {{"status", "0x84"}, {"wp", true}, {"faults", {{"engine_busy", true}}}})}),
      dir_.path().string());
  auto& part = dynamic_cast<sim::SepromSpiRom&>(*AdapterOf(file).rom_part());
  EXPECT_EQ(part.flash().NonVolatileStatus(), 0x84);
  EXPECT_NE(part.engine().ReadControl1() & sim::SepromEngineModel::kBusyBits, 0u);

  // 0x20001 bytes is one byte past the 128 KB of an M25P10.
  dir_.Write("big.rom", AsText(BiosImage(0x20001)));
  const std::pair<json, const char*> cases[] = {
      {SpiPart("seprom_spi", {{"part", "M99"}}), "unknown SPI flash part \"M99\""},
      {SpiPart("tx10_spi", {{"part", nullptr}}), "needs \"part\""},
      {SpiPart("gpio_spi", {{"image", "big.rom"}}), "0x20001 bytes is larger than the"},
  };
  for (const auto& [entry, message] : cases) {
    try {
      sim::MachineFile bad(MachineWith({entry}), dir_.path().string());
      ADD_FAILURE() << "accepted " << entry.dump();
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

TEST_F(SpiRomPartTest, ProgrammedContentsAreWrittenBackAtPartSize) {
  sim::MachineFile file(MachineWith({SpiPart("seprom_spi")}), dir_.path().string());
  sim::SepromEngineModel& engine = dynamic_cast<sim::SepromSpiRom&>(*AdapterOf(file).rom_part()).engine();
  // The image file is deleted before an unchanged write, so its absence afterwards shows that an
  // untouched part is not written back.
  std::filesystem::remove(dir_ / "bios.rom");
  file.Write((dir_ / "pc.json").string());
  EXPECT_FALSE(dir_.Exists("bios.rom"));

  // With clock advances between them, these engine writes program 0 at flash offset 0x10.
  engine.WriteControl1(0x9000001);
  engine.WriteControl2(0x060000);
  engine.WriteWindow(0, 0);
  file.machine().clock().Advance(10000);
  engine.WriteControl1(0x9000000);
  engine.WriteWindow(0x10, 0x00);
  file.machine().clock().Advance(sim::Milliseconds(5));
  file.Write((dir_ / "pc.json").string());
  // The file is written back at part size. It holds the original 0x8000 bytes with offset 0x10
  // cleared, padded with 0xFF up to 0x20000.
  std::vector<uint8_t> expected = BiosImage(0x8000);
  expected[0x10] = 0;
  expected.resize(0x20000, 0xFF);
  EXPECT_EQ(dir_.Read("bios.rom"), AsText(expected));
}

}  // namespace
