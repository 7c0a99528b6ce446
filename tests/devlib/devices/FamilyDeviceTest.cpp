// The family devices on sim adapters of their families: register pairs,
// display blanking, idle tests, the video BIOS read through the expansion-ROM
// aperture and the legacy fallback, the wait on the GPU clock counter, chip
// posting, clock measurement texts, ASIC serial and straps.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "../core/DevlibFixtures.h"
#include "FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"
#include "sim/config/MachineConfig.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib_test::FamilyAdapterText;
using devlib_test::FamilyMachine;
using devlib_test::RegisterBase;
using devlib_test::VideoBios;
using testing_support::AsText;
using testing_support::InstalledMachine;
using testing_support::ListOf;
using testing_support::MergedText;
using testing_support::PlatformWith;
using testing_support::TempDir;

namespace {

// Finds the PCI function at bus 1, devfn slot << 3; the result is dereferenced and cast by
// reference, so the slot must hold a device, and a non-Adapter device makes dynamic_cast throw
// std::bad_cast.
sim::Adapter& AdapterAt(sim::SimMachine& machine, int slot = 0) {
  return dynamic_cast<sim::Adapter&>(*machine.pci().Find(1, static_cast<uint8_t>(slot << 3)));
}

template <typename Family>
std::unique_ptr<Family> Make(int slot = 0) {
  // Builds a device of the given family at bus 1 with the slot's register base, memory base
  // 0xC0000000 and I/O base 0xE000 + 0x100 per slot.
  return std::make_unique<Family>(1, static_cast<uint8_t>(slot << 3), RegisterBase(slot), 0, 0xC0000000, 0,
                                  static_cast<uint16_t>(0xE000 + slot * 0x100));
}

TEST(DorvoDevice, RegisterPairsReachTheChipsBanks) {
  // PLL register 0x0D starts at 0x1234, so the first read checks the value and not a default.
  InstalledMachine m(FamilyMachine("dorvo", 0x7142, R"({"pll": {"0x0D": "0x1234"}})"));
  auto device = Make<devlib::CDorvoGraphicsDevice>();
  auto& chip = dynamic_cast<sim::ChipDorvo&>(*AdapterAt(m.machine()).chip());
  EXPECT_EQ(device->ReadPLLReg32(0x0D), 0x1234u);
  EXPECT_EQ(chip.pll().index(), 0u);  // the index is put back to 0
  device->WritePLLReg32(0x3F, 0xABCD);
  EXPECT_EQ(chip.pll().Value(0x3F), 0xABCDu);
  device->WriteMCReg32(0x1234, 0x55);
  // The MC index holds 0xFF1234, with 0xFF above the 0x1234 offset, not the bare offset.
  EXPECT_EQ(chip.mc().index(), 0xFF1234u);
  EXPECT_EQ(chip.mc().Value(0x1234), 0x55u);
  EXPECT_EQ(device->ReadMCReg32(0x1234), 0x55u);
  device->WritePCIEReg32(0x10, 0x77);
  EXPECT_EQ(chip.pcie().Value(0x10), 0x77u);
  EXPECT_EQ(device->ReadPCIEReg32(0x10), 0x77u);
  // Without the write-enable bit the PLL bank keeps its value.
  device->WriteMMIOReg32(0x08, 0x3F);
  device->WriteMMIOReg32(0x0C, 0);
  EXPECT_EQ(chip.pll().Value(0x3F), 0xABCDu);
}

TEST(DorvoDevice, BlankingRestoresWhatItBlanked) {
  InstalledMachine m(FamilyMachine("dorvo", 0x7142, R"({"registers": {"0x6080": "0x1", "0x6880": "0x0",
                                                                      "0x300": "0x20000", "0xE40": "0x80000000"}})"));
  auto device = Make<devlib::CDorvoGraphicsDevice>();
  auto& registers = AdapterAt(m.machine()).registers();
  // With these presets the chip reports the GUI busy and the memory controller idle.
  EXPECT_FALSE(device->IsGuiIdle());
  EXPECT_TRUE(device->IsMCIdle());
  device->BlankDisplays();
  // Blanking turns register 0x6080 from 0x1 into 0x1000000 and clears 0x300, while 0x6880, already
  // 0, stays 0.
  EXPECT_EQ(registers.Stored(0x6080), 0x1000000u);
  EXPECT_EQ(registers.Stored(0x6880), 0u);
  EXPECT_EQ(registers.Stored(0x300), 0u);
  // Restore puts back the preset values exactly, 0x1 and 0x20000, and leaves 0x6880 at 0.
  device->RestoreDisplays();
  EXPECT_EQ(registers.Stored(0x6080), 0x1u);
  EXPECT_EQ(registers.Stored(0x6880), 0u);
  EXPECT_EQ(registers.Stored(0x300), 0x20000u);
  // Its image buffer stays empty.
  EXPECT_EQ(device->GetDeviceData()->romImage, nullptr);
  EXPECT_EQ(device->GetRomImage()[0], 0);
}

class TalmoDevice : public ::testing::Test {
 protected:
  // The talmo adapter in slot 0 with its BIOS in "bios.rom" of dir_,
  // changes merged into its entry.
  InstalledMachine Adapter(std::string_view changes = "{}", uint16_t device = 0x9400) {
    // Presets the two serial words at 0x134 and 0x138, the strap register 0x12C and 0x7D38, which
    // the device changes while it lives.
    const std::string entry = FamilyAdapterText("talmo", device, 0,
                                                R"({"rom_part": {"kind": "plain", "image": "bios.rom"},
                                                    "registers": {"0x134": "0x89ABCDEF", "0x138": "0xFFFC1234",
                                                                  "0x12C": "0x00150000", "0x7D38": "0x7"}})");
    // The entry's "bios.rom" is the file each test writes into dir_ before building the machine,
    // and dir_'s path goes along with the platform.
    return PlatformWith("{}", ListOf({MergedText(entry, changes)}), dir_.path().string());
  }
  TempDir dir_;
};

TEST_F(TalmoDevice, ReadsItsBiosThroughTheRomApertureAndRestoresTheChip) {
  const auto image = VideoBios(0x9400, 2500);
  dir_.Write("bios.rom", AsText(image));
  InstalledMachine m(Adapter());
  auto& registers = AdapterAt(m.machine()).registers();
  // ROM control and 0x710 get values of their own, so the checks below show the device restored
  // them after reading.
  registers.Store(0x1600, 0x100);
  registers.Store(0x710, 0x1);
  auto device = Make<devlib::CTalmoGraphicsDevice>();
  const DeviceData& data = *device->GetDeviceData();
  EXPECT_EQ(data.romRead, 1);
  EXPECT_EQ(data.romImage, device->GetRomImage());
  EXPECT_EQ(0, std::memcmp(device->GetRomImage(), image.data(), image.size()));
  // The image came from the expansion-ROM aperture and not from the legacy copy.
  EXPECT_EQ(device->GetRomSourceAddress(), 0xFD080000u);
  EXPECT_EQ(device->GetReferenceClock(), 2500);
  // ROM control, bus control and the ROM BAR are as they were.
  EXPECT_EQ(registers.Stored(0x1600), 0x100u);
  EXPECT_EQ(registers.Stored(0x710), 0x1u);
  // Bit 0 of the ROM BAR at config offset 0x30 is clear again after the read.
  EXPECT_EQ(m->pci().ConfigRead(1, 0, 0x30, 4) & 1, 0u);
  // Serial, straps, and the two registers kept changed while the device lives.
  EXPECT_EQ(data.asicSerial, 0x0000123489ABCDEFull);
  // Straps from 0x12C = 0x00150000: its field 0x15 shifted left by 3 is 0xA8; Quessa below gets
  // 0x1F << 3 = 0xF8 the same way.
  EXPECT_EQ(data.strapValue, 0xA8);
  EXPECT_EQ(registers.Stored(0x7D38) & 4, 0u);  // the I2C engine's transfers use the rest
  EXPECT_EQ(registers.Stored(0x7AC), 0x10u);
  // Destroying the device restores 0x7D38 to 7 and 0x7AC to 0.
  device.reset();
  EXPECT_EQ(registers.Stored(0x7D38), 0x7u);
  EXPECT_EQ(registers.Stored(0x7AC), 0x0u);
}

TEST_F(TalmoDevice, FallsBackToTheLegacyImageOnlyWhenItIsItsOwn) {
  struct Case {
    uint16_t legacyDevice;
    bool taken;
  };
  for (const Case c : {Case{0x9400, true}, Case{0x9402, false}}) {
    // An aperture of all 0xFF has no 0x55 0xAA signature, so the device has to try the legacy
    // copy.
    dir_.Write("bios.rom", std::string(0x8000, '\xFF'));  // no signature in the aperture
    InstalledMachine m(Adapter());
    const auto legacy = VideoBios(c.legacyDevice, 2700);
    // Puts the legacy image at 0xC0000 of conventional memory, where the fallback reads it.
    std::memcpy(&m->conventional()[0xC0000], legacy.data(), legacy.size());
    // Mappings counted before the device exists, so the later check shows the ROM read mapped
    // windows of its own.
    const uint64_t mappings = m->dpmi().made();
    auto device = Make<devlib::CTalmoGraphicsDevice>();
    // ReadROM reports true and sets romRead in both cases; a rejected legacy image leaves romImage
    // null instead.
    EXPECT_EQ(device->ReadROM(), true) << c.legacyDevice;  // read once; later calls answer at once
    // Only a legacy image whose device ID is 0x9400, the adapter's own, is taken.
    if (c.taken) {
      EXPECT_EQ(device->GetDeviceData()->romImage, device->GetRomImage());
      EXPECT_EQ(0, std::memcmp(device->GetRomImage(), legacy.data(), legacy.size()));
    } else {
      EXPECT_EQ(device->GetDeviceData()->romImage, nullptr);
      EXPECT_EQ(device->GetRomImage()[0], 0);
    }
    EXPECT_EQ(device->GetDeviceData()->romRead, 1);
    // Every window the ROM reads mapped was released.
    EXPECT_EQ(m->dpmi().active(), 2u) << "register window and aperture";
    EXPECT_GT(m->dpmi().made(), mappings);
  }
}

TEST_F(TalmoDevice, DelayRunsOnTheGpuClockCounter) {
  dir_.Write("bios.rom", AsText(VideoBios(0x9400, 2700)));
  for (uint32_t us : {0u, 1u, 1000u, 70000u}) {
    InstalledMachine m(Adapter());
    auto device = Make<devlib::CTalmoGraphicsDevice>();
    const uint64_t start = m->clock().Now();
    device->Delay(us);
    const uint64_t spent = m->clock().Now() - start;
    // The wait may overrun by at most 20000 ns: for 0 µs it lasts 0 to 20 µs, for 70000 µs at most
    // 70.02 ms.
    EXPECT_GE(spent, uint64_t{us} * 1000) << us;
    EXPECT_LE(spent, uint64_t{us} * 1000 + 20000) << us;
  }
}

TEST_F(TalmoDevice, DelayLastsAsAskedWithoutAUsableReferenceClockOrCounter) {
  // A BIOS whose reference clock is 0 or below 1 MHz leaves the default
  // crystal; a counter that reads all ones (the chip gone from the bus)
  // leaves the platform's clock to bound the wait.
  struct Case {
    uint16_t referenceClock;
    bool counterGone;
    int32_t expectedClock;
  };
  // Reference clocks 0 and 99 both fall back to 2700; the third case has a good clock but a
  // counter that reads all ones.
  for (const Case c : {Case{0, false, 2700}, Case{99, false, 2700}, Case{2700, true, 2700}}) {
    SCOPED_TRACE(c.referenceClock);
    dir_.Write("bios.rom", AsText(VideoBios(0x9400, c.referenceClock)));
    InstalledMachine m(Adapter());
    auto device = Make<devlib::CTalmoGraphicsDevice>();
    EXPECT_EQ(device->GetReferenceClock(), c.expectedClock);
    if (c.counterGone) {
      auto& registers = AdapterAt(m.machine()).registers();
      for (uint32_t offset : {devlib::CTalmoGraphicsDevice::kGpuClockLsb, devlib::CTalmoGraphicsDevice::kGpuClockMsb}) {
        // Replaces both GPU clock counter registers with reads of all ones, as a chip gone from
        // the bus would give.
        registers.Claim(offset, 4, {[](uint64_t, int) { return 0xFFFFFFFFu; }, [](uint64_t, uint32_t, int) {}, 4, 4},
                        sim::ClaimMode::kReplaces);
      }
    }
    const uint64_t start = m->clock().Now();
    device->Delay(1000);
    const uint64_t spent = m->clock().Now() - start;
    EXPECT_GE(spent, 1000000u);
    // With the counter gone the wait is bounded like a stopped counter: 2 × 1000 µs + 10 ms = 12
    // ms, here allowed up to 12.1 ms.
    EXPECT_LE(spent, c.counterGone ? 12100000u : 1020000u);
  }
}

TEST_F(TalmoDevice, DelayEndsWhenTheCounterDoesNotRun) {
  dir_.Write("bios.rom", AsText(VideoBios(0x9400, 2700)));
  // The fault stops the counter, so the chip's clock never advances during the wait.
  InstalledMachine m(Adapter(R"({"faults": {"gpu_clock_stopped": true}})"));
  auto device = Make<devlib::CTalmoGraphicsDevice>();
  const uint64_t start = m->clock().Now();
  device->Delay(1000);
  const uint64_t spent = m->clock().Now() - start;
  EXPECT_GE(spent, 12000000u);  // twice the request and 10 ms
  EXPECT_LE(spent, 12100000u);
}

TEST_F(TalmoDevice, InitDeviceChecksWhetherTheChipIsPosted) {
  dir_.Write("bios.rom", AsText(VideoBios(0x9400, 2700)));
  // 1 << 25 is Talmo's unposted bit in SPLL control; 0 means the chip is already posted.
  for (uint32_t spll : {0u, 1u << 25}) {
    InstalledMachine m(Adapter(R"({"registers": {"0x600": )" + std::to_string(spll) + "}}"));
    devlib_test::CapturedLog log;
    auto device = Make<devlib::CTalmoGraphicsDevice>();
    // Drops what the constructor logged, so only InitDevice's own traces are checked.
    log.text.str("");
    device->InitDevice();
    EXPECT_EQ(device->GetDeviceData()->initialised, 1);
    const bool ranTables = log.text.str().find("Device not initialized.. calling QUPABIOS command tables") !=
                           std::string::npos;
    // The command tables run only when the unposted bit is set.
    EXPECT_EQ(ranTables, spll != 0);
    log.text.str("");
    device->InitDevice();  // once only
    EXPECT_EQ(log.text.str(), "");
  }
}

TEST_F(TalmoDevice, QueriesOfTheFamily) {
  dir_.Write("bios.rom", AsText(VideoBios(0x9500, 2700)));
  InstalledMachine m(Adapter(R"({"registers": {"0x7F4": "0x12345", "0x8010": "0x0", "0xE50": "0x200"}})", 0x9500));
  auto device = Make<devlib::CTalmoGraphicsDevice>();
  EXPECT_TRUE(device->HasInternalThermalSensor());
  // The temperature is taken from 0x7F4, preset to 0x12345, on this chip with its internal sensor.
  EXPECT_EQ(device->GetInternalTemperature(), 0x145);
  EXPECT_TRUE(device->HasDoubledPllFeedback());
  EXPECT_TRUE(device->IsGuiIdle());
  EXPECT_FALSE(device->IsMCIdle());
  EXPECT_EQ(device->ReadPLLReg32(5), 0u);
  EXPECT_EQ(device->GetLocationString(), "FixMe!");
  std::string name;
  int32_t frequency = -1;
  // Source 11 lies past Talmo's last index, 10, so the call fails and leaves frequency untouched.
  EXPECT_FALSE(device->GetClockSourceInfo(name, 11, &frequency));
  EXPECT_EQ(frequency, -1);
  EXPECT_TRUE(device->GetClockSourceInfo(name, 10, &frequency));
  EXPECT_EQ(name, "             DCLK (VXC PLL)");
}

TEST(QuessaDevice, ReadsItsBiosWithTheRomControlOfItsChip) {
  struct Case {
    uint16_t device;
    bool option;
    uint32_t romCntlWhileReading;
  };
  TempDir dir;
  // A 0x9440 without the option holds ROM control at 0x0F000003 while reading; with the option, or
  // on a 0x9480, it holds 0x04000001.
  for (const Case c : {Case{0x9440, false, 0x0F000003}, Case{0x9440, true, 0x04000000 | 0x1},
                       Case{0x9480, false, 0x04000000 | 0x1}}) {
    dir.Write("bios.rom", AsText(VideoBios(c.device, 2700)));
    InstalledMachine m(PlatformWith("{}",
                                    ListOf({FamilyAdapterText("quessa", c.device, 0,
                                                              R"({"rom_part": {"kind": "plain", "image": "bios.rom"},
                                                                  "registers": {"0x1600": "0x0F000001"}})")}),
                                    dir.path().string()));
    uint32_t seen = 0;
    auto& registers = AdapterAt(m.machine()).registers();
    // The claim keeps register semantics but records the first value written to ROM control, which
    // is the value held while the BIOS was read.
    registers.Claim(0x1600, 4, {[&](uint64_t, int) { return registers.Stored(0x1600); },
                                [&](uint64_t, uint32_t value, int) {
                                  if (seen == 0) seen = value;
                                  registers.Store(0x1600, value);
                                },
                                4, 4});
    // The flag is process-wide and read by the constructor, so it is set just before building and
    // reset right after for later cases and tests.
    devlib::CQuessaGraphicsDevice::SetRomReadFlag(c.option ? 1 : 0);
    auto device = Make<devlib::CQuessaGraphicsDevice>();
    devlib::CQuessaGraphicsDevice::SetRomReadFlag(0);
    EXPECT_EQ(seen, c.romCntlWhileReading) << std::hex << c.device;
    // After reading, ROM control is back at its preset 0x0F000001.
    EXPECT_EQ(registers.Stored(0x1600), 0x0F000001u);
    EXPECT_EQ(device->GetDeviceData()->romImage, device->GetRomImage());
    EXPECT_EQ(device->GetReferenceClock(), 2700);
  }
}

TEST(QuessaDevice, OperationsOfTheFamily) {
  InstalledMachine m(FamilyMachine(
      "quessa", 0x9540,
      R"({"registers": {"0x134": "0x1", "0x138": "0x2", "0x174": "0x001F0000", "0x740": "0x00650000"}})"));
  auto device = Make<devlib::CQuessaGraphicsDevice>();
  // No firmware table gives the 10000 default, the crystal the Delay check below runs on.
  EXPECT_EQ(device->GetReferenceClock(), 10000);  // no firmware table
  EXPECT_EQ(device->GetDeviceData()->asicSerial, 0x200000001ull);
  EXPECT_EQ(device->GetDeviceData()->strapValue, 0xF8);
  EXPECT_EQ(device->GetInternalTemperature(), 50.5L);
  // Memory-controller register access is not supported on this family and throws.
  EXPECT_THROW(device->ReadMCReg32(1), std::runtime_error);
  try {
    device->WritePLLReg32(1, 2);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "WritePLLReg32() not supported on Quessa device");
  }
  auto& chip = dynamic_cast<sim::ChipTalmo&>(*AdapterAt(m.machine()).chip());
  device->WritePCIEReg32(0x20, 0x99);
  EXPECT_EQ(chip.pcie().Value(0x20), 0x99u);
  std::string name;
  int32_t frequency = 0;
  // Quessa has sources up to 12, two more than Talmo; 13 fails.
  EXPECT_TRUE(device->GetClockSourceInfo(name, 12, &frequency));
  EXPECT_EQ(name, "       Core MCLK, channel D");
  EXPECT_FALSE(device->GetClockSourceInfo(name, 13, &frequency));
  // The wait runs on the counter at the 100 MHz crystal.
  const uint64_t start = m->clock().Now();
  device->Delay(2000);
  EXPECT_GE(m->clock().Now() - start, 2000000u);
  EXPECT_LE(m->clock().Now() - start, 2100000u);
}

}  // namespace

namespace {

TEST(FamilyChips, MmIndexReachesTheWholeRegisterFileOfEveryFamily) {
  for (const char* family : {"dorvo", "talmo", "quessa"}) {
    InstalledMachine m(FamilyMachine(family, 0x7142, R"({"registers": {"0x12340": "0x600D"}})"));
    // A Dorvo device object drives all three families' chips here, so the same access code must
    // reach offsets such as 0x1FFF0 on each.
    auto device = Make<devlib::CDorvoGraphicsDevice>();
    EXPECT_EQ(device->ReadMMIOReg32(0x12340), 0x600Du) << family;
    device->WriteMMIOReg32(0x1FFF0, 0xFEED);
    EXPECT_EQ(AdapterAt(m.machine()).registers().Stored(0x1FFF0), 0xFEEDu) << family;
    // The write went through the index register at offset 0, which afterwards still holds 0x1FFF0.
    EXPECT_EQ(AdapterAt(m.machine()).registers().Read(0x0, 4), 0x1FFF0u) << family;  // MM_INDEX kept the offset
  }
}

TEST(FamilyChips, MachineFileFieldsAreChecked) {
  struct Case {
    const char* changes;
    const char* message;
  };
  // Each change must be rejected when the machine is built, with a message naming the bad field.
  const Case cases[] = {
      {R"({"settling": [{"offset": "0x100", "after": 1}]})", "settling register 0x100 needs after_reads or after_us"},
      {R"({"settling": [{"offset": "0x102", "after_reads": 1}]})", "settling offset 0x102 is not a register"},
      {R"({"pll": "0x1"})", "pll must be an object of index: value"},
  };
  for (const Case& c : cases) {
    try {
      // Building must throw; a case that builds is reported as a failure.
      InstalledMachine m(FamilyMachine("dorvo", 0x7142, c.changes));
      ADD_FAILURE() << "accepted " << c.changes;
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
