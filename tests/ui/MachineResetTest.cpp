// A machine that the program and a test used, brought back to its power-on
// state by MachineFile::Reset, against a machine freshly built from the same
// document: the program sees the same machine (its listing, the ROM bytes,
// configuration space, registers, memory and the rest).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flash/ui/VelmoranMain.h"
#include "hwaccess/PciConfig.h"
#include "platform/Platform.h"
#include "sim/board/Adapter.h"
#include "sim/file/MachineFile.h"
#include "sim/pci/PciBus.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// What a run and a look at the machine show, in one comparable record.
struct Observed {
  int exit_code = -1;
  std::vector<std::string> screen;
  std::vector<std::vector<uint8_t>> roms;
  std::vector<uint32_t> configuration;  // every function's 256 bytes, dword by dword
  std::vector<uint32_t> registers;      // each adapter's first 4 KB of registers
  std::vector<uint8_t> conventional;
  uint64_t now = 0;
  size_t resets = 0;
  size_t mappings = 0;
  bool key = false;
};

int RunVelmoran(const TempDir& dir, std::vector<std::string> words) {
  PciCfgReset();
  const ScopedCurrentDir inside(dir.path());
  words.insert(words.begin(), "velmoran");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return flash::VelmoranMain(static_cast<int>(words.size()), argv.data());
}

Observed Observe(sim::SimMachine& machine, const TempDir& dir) {
  Observed seen;
  seen.exit_code = RunVelmoran(dir, {"-ai"});
  for (int row = 0; row < sim::ConsoleModel::kRows; ++row) seen.screen.push_back(machine.console().RowText(row));
  for (const auto& [address, function] : machine.pci().Functions()) {
    for (uint16_t reg = 0; reg < 0x100; reg += 4) {
      seen.configuration.push_back(machine.pci().ConfigRead(address >> 8, address & 0xFF, reg, 4));
    }
    if (auto* adapter = dynamic_cast<sim::Adapter*>(function)) {
      if (adapter->rom_part() != nullptr) seen.roms.push_back(adapter->rom_part()->Contents());
      for (uint32_t offset = 0; offset < 0x1000; offset += 4) {
        seen.registers.push_back(adapter->registers().Read(offset, 4));
      }
    }
  }
  seen.conventional = machine.conventional();
  seen.now = machine.clock().Now();
  seen.resets = machine.resets().size();
  seen.mappings = machine.dpmi().active();
  seen.key = machine.KeyHit();
  return seen;
}

// The default machine with a fixed start time, so that two builds agree.
nlohmann::json Document() {
  nlohmann::json document = sim::MachineFile::DefaultDocument();
  document["start_time"] = "2026-03-04 05:06:07";
  return document;
}

TEST(MachineReset, UsedMachineResetLooksLikeAFreshOne) {
  TempDir dir;
  std::vector<uint8_t> image = tools::BiosImageBuilder(tools::ImageLayout::Legacy)
                                   .BiosSize(0xC000)
                                   .DeviceId(0x5960)
                                   .PartNumber("113-B5960-999")
                                   .Build();
  image.resize(0x20000, 0xFF);
  dir.Write("new.rom", std::string(image.begin(), image.end()));

  Observed fresh;
  {
    sim::MachineFile file(Document(), dir.path().string());
    sim::SimMachine& machine = file.machine();
    machine.console().SetEcho(false);
    const platform::ScopedMachine installed(file.TakeMachine());
    fresh = Observe(machine, dir);
  }
  ASSERT_EQ(fresh.exit_code, 0);
  ASSERT_EQ(fresh.roms.size(), 5u);

  sim::MachineFile file(Document(), dir.path().string());
  sim::SimMachine& machine = file.machine();
  machine.console().SetEcho(false);
  const platform::ScopedMachine installed(file.TakeMachine());
  // The program programs one ROM (SPI flash behind the SEPROM engine) and
  // reads the I2C EEPROM of the Kento board; the test leaves marks in RAM,
  // registers, configuration space, the mappings, the keyboard queue and the
  // keyboard controller's reset line.
  ASSERT_EQ(RunVelmoran(dir, {"-p", "-f", "1", "new.rom"}), 0);
  RunVelmoran(dir, {"-s", "3", "kento.rom"});
  machine.MemoryWrite(0x7C00, 0xDEADBEEF, 4);
  machine.MemoryWrite(0xFD000010, 0x12345678, 4);
  machine.pci().ConfigWrite(2, sim::DevFn(0, 0), 0x10, 0xB4000000, 4);
  machine.pci().ConfigWrite(2, sim::DevFn(1, 0), 0x04, 0, 2);
  ASSERT_TRUE(machine.MapPhysical(0xFD000000, 0x1000).has_value());
  machine.console().QueueKeys("xy");
  machine.PortOut(0x64, 0xFE, 1);
  const Observed used = Observe(machine, dir);
  ASSERT_NE(used.roms, fresh.roms);
  ASSERT_NE(used.configuration, fresh.configuration);

  file.Reset();
  const Observed reset = Observe(machine, dir);
  EXPECT_EQ(reset.exit_code, fresh.exit_code);
  EXPECT_EQ(reset.screen, fresh.screen);
  EXPECT_EQ(reset.roms, fresh.roms);
  EXPECT_EQ(reset.configuration, fresh.configuration);
  EXPECT_EQ(reset.registers, fresh.registers);
  EXPECT_TRUE(reset.conventional == fresh.conventional);
  EXPECT_EQ(reset.now, fresh.now);
  EXPECT_EQ(reset.resets, fresh.resets);
  EXPECT_EQ(reset.mappings, fresh.mappings);
  EXPECT_EQ(reset.key, fresh.key);
}

}  // namespace
