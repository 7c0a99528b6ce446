// The simulated adapter as the bus sees it: the register file behind its
// register BAR, the ROM aperture behind its ROM BAR, the boot adapter's video
// BIOS copy and port 0x3B4, the write-back of a changed ROM image, ROM
// contents built from their description, and the machine-file errors of the
// "adapter" kind.

#include "sim/board/Adapter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "sim/file/MachineFile.h"
#include "sim/board/PlainRom.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using nlohmann::json;
using testing_support::AdapterEntry;
using testing_support::AsText;
using testing_support::BiosImage;
using testing_support::InstalledMachine;
using testing_support::MachineWith;
using testing_support::TempDir;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;
constexpr uint64_t kRom = 0xFD100000;

sim::Adapter& AdapterAt(sim::SimMachine& machine, uint8_t devfn = 0) {
  return dynamic_cast<sim::Adapter&>(*machine.pci().Find(1, devfn));
}

TEST(Adapter, RegisterFileBehindTheRegisterBar) {
  InstalledMachine m(MachineWith({AdapterEntry({{"straps", "0x5A"}, {"registers", {{"0x541C", "0x100"}}}})}));
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x541C, 4), 0x100u);
  // Plain registers keep what is written, at any width.
  m->MemoryWrite(kRegisters + 0x1000, 0x12345678, 4);
  m->MemoryWrite(kRegisters + 0x1001, 0xAB, 1);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1000, 4), 0x1234AB78u);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1002, 2), 0x1234u);
  // The strap register shows the pins and ignores writes.
  m->MemoryWrite(kRegisters + sim::Adapter::kStrapRegister, 0, 4);
  EXPECT_EQ(m->MemoryRead(kRegisters + sim::Adapter::kStrapRegister, 4), 0x5Au);
  // A model's claim takes over its registers.
  uint32_t written = 0;
  AdapterAt(m.machine()).registers().Claim(
      0x1000, 8, {[](uint64_t offset, int) { return static_cast<uint32_t>(0xC0DE0000u | offset); },
                  [&written](uint64_t offset, uint32_t value, int) { written = static_cast<uint32_t>(offset << 16 | value); }});
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1004, 4), 0xC0DE0004u);
  m->MemoryWrite(kRegisters + 0x1004, 0x77, 1);
  EXPECT_EQ(written, 0x40077u);
  EXPECT_EQ(AdapterAt(m.machine()).registers().Stored(0x1000), 0x1234AB78u);
  // Without memory decode nothing answers.
  m->pci().ConfigWrite(1, 0, 0x04, 0, 2);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x541C, 4), 0xFFFFFFFFu);
}

// Accesses that leave a dword or a 4 KB page, claims made after the registers
// were reached, the end of the file, and a change of the register BAR.
TEST(Adapter, RegisterFileAcrossPagesAndLateClaims) {
  InstalledMachine m(MachineWith({AdapterEntry()}));
  sim::Adapter& adapter = AdapterAt(m.machine());
  m->MemoryWrite(kRegisters + 0x1FFE, 0x12345678, 4);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1FFE, 4), 0x12345678u);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x2000, 2), 0x1234u);
  EXPECT_EQ(adapter.registers().Stored(0x1FFC), 0x56780000u);

  EXPECT_EQ(m->MemoryRead(kRegisters + 0x3000, 4), 0u);
  uint32_t written = 0;
  adapter.registers().Claim(
      0x2FFC, 8, {[](uint64_t offset, int) { return static_cast<uint32_t>(0xC0DE0000u | offset); },
                  [&written](uint64_t offset, uint32_t value, int) { written = static_cast<uint32_t>(offset << 16 | value); }});
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x3000, 4), 0xC0DE0004u);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x2FFE, 4), 0xC0DE0002u);  // across the page, inside the claim
  m->MemoryWrite(kRegisters + 0x3000, 0x99, 4);
  EXPECT_EQ(written, 0x40099u);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x3002, 4), 0u);  // leaves the claim: plain storage

  // A claim of 16-bit units sees a dword as two words; one without a read
  // callback reads all ones.
  adapter.registers().Claim(
      0x4000, 4, {[](uint64_t offset, int width) { return static_cast<uint32_t>(0x1100u * width + offset); }, nullptr, 2, 2});
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x4000, 4), 0x22022200u);
  adapter.registers().Claim(0x4004, 4, {nullptr, [&written](uint64_t, uint32_t value, int) { written = value; }});
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x4004, 4), 0xFFFFFFFFu);
  m->MemoryWrite(kRegisters + 0x4004, 0x5A5A, 4);
  EXPECT_EQ(written, 0x5A5Au);

  EXPECT_EQ(m->MemoryRead(kRegisters + sim::RegisterFile::kSize - 2, 4), 0xFFFFFFFFu);

  adapter.SetRegisterBar(sim::Adapter::kNoRegisterBar);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1FFE, 4), 0xFFFFFFFFu);
  adapter.SetRegisterBar(2);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0x1FFE, 4), 0x12345678u);
}

TEST(Adapter, RomApertureShowsThePartOnlyWhileDecoded) {
  TempDir dir;
  const std::vector<uint8_t> image = BiosImage(0x8000);
  dir.Write("bios.rom", AsText(image));
  InstalledMachine m(MachineWith({AdapterEntry({{"rom_part", {{"image", "bios.rom"}}}})}), dir.path().string());
  m->pci().ConfigWrite(1, 0, 0x30, kRom, 4);
  EXPECT_EQ(m->MemoryRead(kRom, 2), 0xFFFFu);  // decode off
  m->pci().ConfigWrite(1, 0, 0x30, kRom | 1, 4);
  EXPECT_EQ(m->MemoryRead(kRom, 2), 0xAA55u);
  EXPECT_EQ(m->MemoryRead(kRom + 0x1234, 1), image[0x1234]);
  EXPECT_EQ(m->MemoryRead(kRom + 0x8000, 4), 0xFFFFFFFFu);  // past the image
  EXPECT_EQ(AdapterAt(m.machine()).rom_part()->ReadWord(0x10), image[0x10] | image[0x11] << 8);
}

TEST(Adapter, BootAdapterHasTheLegacyVideoBiosAndPort3B4) {
  TempDir dir;
  const std::vector<uint8_t> image = BiosImage(0x9000);  // declares 0x48 blocks of 512 bytes
  dir.Write("bios.rom", AsText(image));
  for (bool boot : {true, false}) {
    InstalledMachine m(MachineWith({AdapterEntry({{"boot", boot}, {"rom_part", {{"image", "bios.rom"}}}})}),
                       dir.path().string());
    const std::vector<uint8_t>& memory = m->conventional();
    const std::vector<uint8_t> copied(memory.begin() + 0xC0000, memory.begin() + 0xC9000);
    EXPECT_EQ(copied == image, boot);
    EXPECT_EQ(memory[0xC9000], 0);
    m->PortOut(0x3B4, 0x0E, 1);
    const uint32_t value = m->PortIn(0x3B4, 4);
    EXPECT_EQ(value, boot ? 0xFFFFFF0Eu : 0xFFFFFFFFu);
    EXPECT_EQ(AdapterAt(m.machine()).port_3b4_reads(), boot ? 1u : 0u);
  }
}

TEST(Adapter, BootAdapterOnGpioPadsHasItsVideoBiosWhileItsApertureReadsOnes) {
  TempDir dir;
  const std::vector<uint8_t> image = BiosImage(0x9000);
  dir.Write("bios.rom", AsText(image));
  InstalledMachine m(
      MachineWith({AdapterEntry(
          {{"boot", true}, {"rom_part", {{"kind", "tx10_spi"}, {"part", "W25X10"}, {"image", "bios.rom"}}}})}),
      dir.path().string());
  const std::vector<uint8_t>& memory = m->conventional();
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0xC0000, memory.begin() + 0xC9000), image);
  m->pci().ConfigWrite(1, 0, 0x30, kRom | 1, 4);
  EXPECT_EQ(m->MemoryRead(kRom, 2), 0xFFFFu);  // the pads are under GPIO control
}

TEST(Adapter, ChangedRomImageIsWrittenBack) {
  TempDir dir;
  dir.Write("bios.rom", AsText(BiosImage(0x800)));
  const json document = MachineWith({AdapterEntry({{"rom_part", {{"kind", "plain"}, {"image", "bios.rom"}}}})});
  {
    sim::MachineFile file(document, dir.path().string());
    std::filesystem::remove(dir / "bios.rom");
    file.Write((dir / "pc.json").string());
    EXPECT_FALSE(dir.Exists("bios.rom"));  // unchanged: not written
  }
  dir.Write("bios.rom", AsText(BiosImage(0x800)));
  sim::MachineFile file(document, dir.path().string());
  auto& part = dynamic_cast<sim::PlainRom&>(*AdapterAt(file.machine()).rom_part());
  const uint8_t bytes[] = {0xDE, 0xAD};
  part.Store(0x7FF, bytes);
  file.Write((dir / "pc.json").string());
  std::vector<uint8_t> expected = BiosImage(0x800);
  expected[0x7FF] = 0xDE;
  expected.push_back(0xAD);
  EXPECT_EQ(dir.Read("bios.rom"), AsText(expected));
}

TEST(Adapter, BuiltImageIsTheBuildersAndBecomesAFileOnceChanged) {
  TempDir dir;
  const json fields = {{"layout", "legacy"}, {"bios_size", "0x1000"}, {"device", "0x5460"},
                     {"part_number", "113-A5460-104"}};
  const json document =
      MachineWith({AdapterEntry({{"rom_part", {{"kind", "plain"}, {"built_image", fields}}}})});
  const std::vector<uint8_t> built = tools::BiosImageBuilder(tools::ImageLayout::Legacy)
                                         .BiosSize(0x1000)
                                         .DeviceId(0x5460)
                                         .PartNumber("113-A5460-104")
                                         .Build();
  sim::MachineFile file(document, dir.path().string());
  auto& part = dynamic_cast<sim::PlainRom&>(*AdapterAt(file.machine()).rom_part());
  EXPECT_EQ(part.Contents(), built);
  EXPECT_TRUE(file.Document((dir / "pc.json").string())["pci"].back()["rom_part"].contains("built_image"));  // unchanged
  EXPECT_FALSE(dir.Exists("pc.json.rom_01_00_0.bin"));

  const uint8_t bytes[] = {0xDE};
  part.Store(0x10, bytes);
  file.Write((dir / "pc.json").string());
  const json rom = json::parse(dir.Read("pc.json"))["pci"].back()["rom_part"];
  EXPECT_FALSE(rom.contains("built_image"));
  EXPECT_EQ(rom.value("image", ""), "pc.json.rom_01_00_0.bin");
  std::vector<uint8_t> expected = built;
  expected[0x10] = 0xDE;
  EXPECT_EQ(dir.Read("pc.json.rom_01_00_0.bin"), AsText(expected));
}

// A TX04 chip decodes its identification, revision and fuse registers
// itself: they ignore writes and the plain value stored under them, while
// ROM_CNTL keeps what is written. The family comes from the device ID.
TEST(Adapter, ChipFamilyRegisters) {
  InstalledMachine m(MachineWith({AdapterEntry(
      {{"device", "0x9402"}, {"fuses", "0x2000"}, {"registers", {{"0x541C", "0x100"}, {"0xF00", 7}}}})}));
  const auto reg = [&](uint32_t offset) { return m->MemoryRead(kRegisters + offset, 4); };
  EXPECT_EQ(reg(0xF00), 0x94020000u);
  EXPECT_EQ(m->MemoryRead(kRegisters + 0xF02, 2), 0x9402u);
  EXPECT_EQ(reg(0x541C), 0x2000u);
  EXPECT_EQ(reg(0x20FC), 0x40801014u);  // design CD, the one of 9400-943F
  EXPECT_EQ(reg(0x1600), 0x10030300u);
  for (const uint32_t offset : {0xF00u, 0x541Cu, 0x20FCu, 0x55E4u}) m->MemoryWrite(kRegisters + offset, 0, 4);
  m->MemoryWrite(kRegisters + 0x1603, 0x20, 1);
  EXPECT_EQ(reg(0xF00), 0x94020000u);
  EXPECT_EQ(reg(0x541C), 0x2000u);
  EXPECT_EQ(reg(0x20FC), 0x40801014u);
  EXPECT_EQ(reg(0x1600), 0x20030300u);
  // The DDC lines of the GPIO blocks are pulled up.
  EXPECT_EQ(reg(0x7E4C) & 0x101, 0x101u);

  // An older family decodes only its chip ID; "none" decodes nothing.
  InstalledMachine classic(MachineWith({AdapterEntry({{"device", "0x5960"}, {"registers", {{"0x541C", "0x100"}}}})}));
  EXPECT_EQ(classic->MemoryRead(kRegisters + 0xF00, 4), 0x59600000u);
  EXPECT_EQ(classic->MemoryRead(kRegisters + 0x541C, 4), 0x100u);
  InstalledMachine none(MachineWith({AdapterEntry({{"device", "0x5960"}, {"chip", "none"}})}));
  EXPECT_EQ(none->MemoryRead(kRegisters + 0xF00, 4), 0u);
}

TEST(Adapter, MachineFileErrors) {
  TempDir dir;
  struct Case {
    json patch;
    const char* message;
  };
  const Case cases[] = {
      {{{"rom_part", {{"image", "missing.rom"}}}}, "missing.rom cannot be read"},
      {{{"rom_part", {{"kind", "eprom"}}}}, "unknown ROM part kind \"eprom\""},
      {{{"rom_part", {{"built_image", {{"layout", "family6"}}}}}}, "built_image: unknown layout \"family6\""},
      {{{"rom_part", {{"built_image", {{"bios_size", 0x300}}}}}}, "built_image: "},
      {{{"register_bar", 4}}, "register_bar 4 is not a memory BAR"},
      {{{"registers", {{"0x1FFFE", 1}}}}, "register offset 0x1FFFE is past the register file"},
      {{{"chip", "tx05"}}, "chip \"tx05\" is not one of"},
      {{{"chip", "tx04"}, {"design", "G"}}, "design \"G\" is not one of"},
  };
  for (const Case& c : cases) {
    try {
      sim::MachineFile file(MachineWith({AdapterEntry(c.patch)}), dir.path().string());
      ADD_FAILURE() << "accepted " << c.patch.dump();
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
