// The ROM control of the Talmo and Quessa devices on sim adapters: SPI part
// detection over the whole part table, erase, program and read back through
// the chip's SPI engine and the ROM index/data pair, the SST protection,
// time-outs of a part that stays busy, nesting of SPI and GPIO mode, the
// I2C EEPROM on the DDC pins, and the refused requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "../../devices/FamilyMachines.h"
#include "devlib/controls/display/CDisplayControl.h"
#include "devlib/controls/rom/CDorvoRomControl.h"
#include "devlib/controls/rom/CTalmoRomControl.h"
#include "devlib/controls/display/CVIPControl.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "platform/Platform.h"
#include "sim/board/Adapter.h"
#include "sim/config/MachineConfig.h"
#include "sim/board/GpioI2CEepromRom.h"
#include "sim/board/PadSpiRom.h"
#include "sim/parts/SpiFlashParts.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib::CRomControl;
using devlib::StatusFail;
using devlib::StatusOk;
using devlib_test::FamilyMachine;
using devlib_test::RegisterBase;
using testing_support::InstalledMachine;
using testing_support::MergedText;

namespace {

// Looks up the function at bus 1, device 0 of the machine's PCI tree and casts it by reference, so
// a function of another type throws std::bad_cast instead of yielding null.
sim::Adapter& AdapterAt(sim::SimMachine& machine) {
  return dynamic_cast<sim::Adapter&>(*machine.pci().Find(1, 0));
}

// Builds a new device of the chosen family with the same constructor arguments in every test. The
// register block comes from RegisterBase(0). Family defaults to the Talmo class.
template <typename Family = devlib::CTalmoGraphicsDevice>
std::unique_ptr<Family> Make() {
  return std::make_unique<Family>(1, 0, RegisterBase(0), 0, 0xC0000000, 0, 0xE000);
}

// extra (machine-file text of an object) is merged into the rom_part entry.
InstalledMachine SpiBoard(uint16_t device, const std::string& part, std::string_view extra = "{}",
                          const std::string& family = "talmo") {
  // The part name is placed between quotes exactly as given. Extra is merged with kind and part,
  // so for example {"cs": 22} adds a chip-select pad while the entry stays a tx10_spi part.
  const std::string rom = MergedText(R"({"kind": "tx10_spi", "part": ")" + part + "\"}", extra);
  return FamilyMachine(family, device, R"({"rom_part": )" + rom + "}");
}

sim::SpiFlash& FlashOf(sim::SimMachine& machine) {
  // Valid only for boards whose rom_part is the pad SPI ROM that SpiBoard makes. On an EEPROM
  // board the cast throws.
  return dynamic_cast<sim::PadSpiRom&>(*AdapterAt(machine).rom_part()).flash();
}

std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // Without the i >> 8 term, i * 7 repeats every 256 bytes, so every page would hold the same
  // bytes and data written to the wrong page could still compare equal. Worked example with seed
  // 3: byte 0 is 0x03, but byte 256 is (0x703 ^ 1) & 0xFF = 0x02.
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
  return bytes;
}

// The identification opcodes the flash saw, in order.
std::vector<uint8_t> IdCommands(const sim::SpiFlash& flash) {
  std::vector<uint8_t> ids;
  for (const sim::SpiFlashCommand& command : flash.Log()) {
    // Keeps only these four opcodes and drops reads, polls and every other command. The result
    // shows which identification commands detection tried, and in what order.
    if (command.opcode == 0x9F || command.opcode == 0x90 || command.opcode == 0xAB || command.opcode == 0x15) {
      ids.push_back(command.opcode);
    }
  }
  return ids;
}

std::string InfoString(CRomControl& rom, uint32_t id) {
  char text[64] = {};
  // Any status other than StatusOk becomes "<fail>", so a refused query can be compared as a
  // string like a real answer.
  return rom.GetInfoString(id, text) == StatusOk ? text : "<fail>";
}

int32_t Info(CRomControl& rom, uint32_t id) {
  int32_t value = -1;
  // A refused query and a real value of -1 look the same. No query here expects -1 as an answer.
  return rom.GetInfo(id, &value) == StatusOk ? value : -1;
}

TEST(RomControl, ControlsAreDestroyedThroughTheirInterfaces) {
  // These checks are made at compile time, so deleting a control through any of the three
  // interface types runs the derived destructor. The reset below does exactly that at run time.
  static_assert(std::has_virtual_destructor_v<devlib::CRomControl>);
  static_assert(std::has_virtual_destructor_v<devlib::CDisplayControl>);
  static_assert(std::has_virtual_destructor_v<devlib::CVIPControl>);
  InstalledMachine m(SpiBoard(0x9410, "M25P10"));
  auto device = Make();
  // Clone must return a control of the same dynamic type. The cast checks this.
  std::unique_ptr<CRomControl> copy = device->GetRomControl()->Clone();
  EXPECT_NE(dynamic_cast<devlib::CTalmoRomControl*>(copy.get()), nullptr);
  copy.reset();  // through the interface
}

// Each row of the table on a board with that part: the row is found with one
// identification transaction per distinct command up to its group.
TEST(RomControl, DetectionFindsEveryRowWithOneTransactionPerCommand) {
  const std::vector<uint8_t> kGroups = {0x9F, 0x90, 0xAB, 0x15};
  // Gives how many of kGroups' commands detection must have sent before it finds the row. Rows
  // 0–12 need only 0x9F, rows 13–19 two commands, rows 20–25 three, and rows 26–29 all four. For
  // example, row 15 expects {0x9F, 0x90}.
  const auto group = [](size_t row) { return row <= 12 ? 1u : row <= 19 ? 2u : row <= 25 ? 3u : 4u; };
  const auto table = devlib::SPIPartTable();
  ASSERT_EQ(table.size(), 31u);
  // 30 parts are followed by a closing row with a null name, which the loop leaves out.
  EXPECT_EQ(table[30].name, nullptr);
  for (size_t row = 0; row < 30; ++row) {
    SCOPED_TRACE(table[row].name);
    InstalledMachine m(SpiBoard(0x9410, table[row].name));
    auto device = Make();
    CRomControl& rom = *device->GetRomControl();
    // The log is cleared after the device is built and before Open, so the commands counted are
    // those Open sends.
    FlashOf(m.machine()).ClearLog();
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    EXPECT_EQ(InfoString(rom, 1001), "SPI");
    EXPECT_EQ(InfoString(rom, 1002), table[row].name);
    // The size is checked against the simulator's own part list, not the library table, so the two
    // tables are tested against each other.
    EXPECT_EQ(Info(rom, 1003), static_cast<int32_t>(sim::FindSpiFlashPart(table[row].name)->size));
    EXPECT_EQ(Info(rom, 1004), static_cast<int32_t>(table[row].pageSize));
    EXPECT_EQ(Info(rom, 1006), static_cast<int32_t>(table[row].sectorSize));
    EXPECT_EQ(Info(rom, 1007), 1);
    EXPECT_EQ(IdCommands(FlashOf(m.machine())),
              std::vector<uint8_t>(kGroups.begin(), kGroups.begin() + group(row)));
  }
}

TEST(RomControl, AnAbsentPartIsNotDetected) {
  // The absent fault makes the flash not answer. Open must fail and leave no kind, no part and no
  // size.
  InstalledMachine m(SpiBoard(0x9410, "M25P10", R"({"faults": {"absent": true}})"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  EXPECT_EQ(rom.Open(1, 0), StatusFail);
  EXPECT_EQ(rom.GetRomKind(), 0u);
  EXPECT_EQ(rom.GetSPIPart(), nullptr);
  EXPECT_EQ(Info(rom, 1003), -1);
}

TEST(RomControl, ChipSelectFollowsTheDeviceId) {
  {
    InstalledMachine m(SpiBoard(0x9410, "W25X10"));
    auto device = Make();
    auto& rom = dynamic_cast<devlib::CTalmoRomControl&>(*device->GetRomControl());
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    // This board has no cs override and expects bit 19. The next board, with a later device ID,
    // wires pad 22 and expects 22.
    EXPECT_EQ(rom.GetChipSelectBit(), 19u);
  }
  {
    // A board of a later chip wires chip select to pad 22.
    InstalledMachine m(SpiBoard(0x9501, "W25X10", R"({"cs": 22})"));
    auto device = Make();
    auto& rom = dynamic_cast<devlib::CTalmoRomControl&>(*device->GetRomControl());
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    EXPECT_EQ(rom.GetChipSelectBit(), 22u);
  }
}

TEST(RomControl, EraseWriteAndReadBackThroughEngineAndIndexPair) {
  // Runs the same sequence on both families. Each family gets its own device ID and chip-select
  // pad.
  for (const char* family : {"talmo", "quessa"}) {
    SCOPED_TRACE(family);
    InstalledMachine m(SpiBoard(family == std::string("talmo") ? 0x9410 : 0x9441, "W25X10",
                                family == std::string("talmo") ? R"({"cs": 19})" : R"({"cs": 22})", family));
    std::unique_ptr<devlib::CGraphicsDevice> device;
    if (family == std::string("talmo")) {
      device = Make<devlib::CTalmoGraphicsDevice>();
    } else {
      device = Make<devlib::CQuessaGraphicsDevice>();
    }
    CRomControl& rom = *device->GetRomControl();
    sim::SpiFlash& flash = FlashOf(m.machine());
    // The pattern is loaded first so the erase has something to clear. Erasing from offset 0 with
    // length 0 must blank all 0x20000 bytes and report that size back through length.
    ASSERT_TRUE(flash.Load(Pattern(0x20000, 3)));
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    uint32_t length = 0;
    ASSERT_EQ(rom.Erase(0, &length), StatusOk);
    EXPECT_EQ(length, 0x20000u);
    EXPECT_EQ(flash.Save(), std::vector<uint8_t>(0x20000, 0xFF));

    const std::vector<uint8_t> data = Pattern(0x1000, 11);
    length = 0x1000;
    // Writes the last 4 KiB, since 0x1F000 + 0x1000 = 0x20000 is the end of the part. Byte
    // 0x1EFFF, just before it, must keep the erased 0xFF.
    ASSERT_EQ(rom.Write(0x1F000, &length, data.data()), StatusOk);
    const std::vector<uint8_t> contents = flash.Save();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), contents.begin() + 0x1F000));
    EXPECT_EQ(contents[0x1EFFF], 0xFF);

    std::vector<uint8_t> back(0x1000);
    length = 0x1000;
    ASSERT_EQ(rom.Read(0x1F000, &length, back.data()), StatusOk);  // the index/data pair
    EXPECT_EQ(back, data);
    std::fill(back.begin(), back.end(), 0);
    length = 0x1000;
    // The qualified name turns off virtual dispatch and runs CRomControl's own SPIRead. Its read
    // must match the index/data-pair read above.
    ASSERT_EQ(rom.CRomControl::SPIRead(0x1F000, &length, back.data()), StatusOk);  // READ through the engine
    EXPECT_EQ(back, data);
    // After erase, write and both reads, the SPI mode count is back at 0. Every operation has left
    // SPI mode as often as it entered it.
    EXPECT_EQ(rom.GetSPIModeCount(), 0u);
  }
}

TEST(RomControl, IndexPairReadStartsInsideAWordAndStaysInsideTheRom) {
  InstalledMachine m(SpiBoard(0x9410, "M25P05"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  const std::vector<uint8_t> image = Pattern(0x10000, 5);
  // The image is 0x10000 bytes. Reading 4 bytes at 0xFFFC ends exactly at 0x10000, but 8 bytes
  // would reach 0x10004.
  ASSERT_TRUE(FlashOf(m.machine()).Load(image));
  ASSERT_EQ(rom.Open(1, 0), StatusOk);
  uint8_t bytes[8] = {};
  uint32_t length = 5;
  // Both the offset 0x102 and the length 5 are off a 4-byte boundary. Exactly those 5 bytes must
  // come back.
  ASSERT_EQ(rom.Read(0x102, &length, bytes), StatusOk);
  EXPECT_EQ(length, 5u);
  EXPECT_TRUE(std::equal(bytes, bytes + 5, image.begin() + 0x102));
  // Past the end of the part: refused, nothing read.
  length = 8;
  EXPECT_EQ(rom.Read(0xFFFC, &length, bytes), StatusFail);
  EXPECT_EQ(length, 0u);
  length = 4;
  EXPECT_EQ(rom.Read(0xFFFC, &length, bytes), StatusOk);
}

TEST(RomControl, MisalignedOrShortRequestsAreRefused) {
  InstalledMachine m(SpiBoard(0x9410, "M25P10"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  uint8_t buffer[256] = {};
  uint32_t length = 10;
  // Before Open there is no part, so even a plain read is refused.
  EXPECT_EQ(rom.Read(0, &length, buffer), StatusFail);  // nothing opened yet
  ASSERT_EQ(rom.Open(1, 0), StatusOk);
  length = 10;
  // A 10-byte SPIRead and a 10-byte Write are refused, while 0x1000-byte and 256-byte requests
  // succeed in other tests. Every refusal sets length to 0.
  EXPECT_EQ(rom.CRomControl::SPIRead(0, &length, buffer), StatusFail);
  EXPECT_EQ(length, 0u);
  length = 10;
  EXPECT_EQ(rom.Write(0, &length, buffer), StatusFail);
  EXPECT_EQ(length, 0u);
  length = 256;
  // For this 0x20000-byte part, 0x20000 is the first offset past the end.
  EXPECT_EQ(rom.Write(0x20000, &length, buffer), StatusFail);  // past the part
  EXPECT_EQ(length, 0u);
}

// The chip erase takes the whole part from offset 0 only, and refuses before
// it touches the part.
TEST(RomControl, ChipEraseChecksItsArgumentsFirst) {
  // The SST part starts with non-volatile status 0x0C. The next test expects a successful erase to
  // bring it to 0.
  InstalledMachine m(SpiBoard(0x9410, "SST25VF010", R"({"status": "0x0C"})"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  sim::SpiFlash& flash = FlashOf(m.machine());
  ASSERT_TRUE(flash.Load(Pattern(0x20000, 1)));
  ASSERT_EQ(rom.Open(1, 0), StatusOk);
  // The log is emptied after Open, so anything logged afterwards would come from the refused
  // erases.
  flash.ClearLog();
  struct Case {
    uint32_t offset;
    uint32_t length;
    uint32_t lengthAfter;
  };
  // Only the first case, offset 0 with a partial length, leaves length as given. The other three
  // cases set it to 0: a zero length at offset 0x8000, the rest of the part from 0x8000, and 0x100
  // bytes from 0.
  for (const Case& c : {Case{0, 0x8000, 0x8000}, Case{0x8000, 0, 0}, Case{0x8000, 0x18000, 0}, Case{0, 0x100, 0}}) {
    uint32_t length = c.length;
    EXPECT_EQ(rom.Erase(c.offset, &length), StatusFail);
    EXPECT_EQ(length, c.lengthAfter);
  }
  // An empty log, unchanged status and unchanged contents together show that no command reached
  // the part.
  EXPECT_TRUE(flash.Log().empty());
  EXPECT_EQ(flash.NonVolatileStatus(), 0x0C);
  EXPECT_EQ(flash.Save(), Pattern(0x20000, 1));
}

TEST(RomControl, SstPartIsUnprotectedErasedAndProgrammedByteByByte) {
  InstalledMachine m(SpiBoard(0x9410, "SST25VF010", R"({"status": "0x0C"})"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  sim::SpiFlash& flash = FlashOf(m.machine());
  ASSERT_TRUE(flash.Load(Pattern(0x20000, 1)));
  ASSERT_EQ(rom.Open(1, 0), StatusOk);
  // Info 1005 reads 1 for this SST part, while the EEPROM test expects 256.
  EXPECT_EQ(Info(rom, 1005), 1);
  flash.ClearLog();
  uint32_t length = 0;
  ASSERT_EQ(rom.Erase(0, &length), StatusOk);
  EXPECT_EQ(length, 0x20000u);
  EXPECT_EQ(flash.NonVolatileStatus(), 0);
  EXPECT_EQ(flash.Save(), std::vector<uint8_t>(0x20000, 0xFF));
  std::vector<uint8_t> opcodes;
  for (const auto& command : flash.Log()) opcodes.push_back(command.opcode);
  const std::vector<uint8_t> unprotect = {0x05, 0x50, 0x01};
  // std::search requires 0x05, 0x50 and 0x01 next to each other, in that order.
  EXPECT_TRUE(std::search(opcodes.begin(), opcodes.end(), unprotect.begin(), unprotect.end()) != opcodes.end());
  // The first 0x01 must come before the first 0x60. If 0x01 were never sent, both finds would
  // return end and the check would fail.
  EXPECT_LT(std::find(opcodes.begin(), opcodes.end(), 0x01), std::find(opcodes.begin(), opcodes.end(), 0x60));

  flash.ClearLog();
  const std::vector<uint8_t> data = Pattern(16, 9);
  length = 16;
  ASSERT_EQ(rom.Write(0x100, &length, data.data()), StatusOk);
  size_t programs = 0;
  // Counts opcode 0x02 commands that carry exactly one data byte. Writing 16 bytes must give 16 of
  // them.
  for (const auto& command : flash.Log()) programs += command.opcode == 0x02 && command.data_bytes == 1;
  EXPECT_EQ(programs, 16u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.Save().begin() + 0x100));
}

TEST(RomControl, BusyPartsFailAfterTheirLimits) {
  {
    InstalledMachine m(SpiBoard(0x9410, "M25P10", R"({"faults": {"erase_hangs": true}})"));
    auto device = Make();
    CRomControl& rom = *device->GetRomControl();
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    uint32_t length = 0;
    // The erase must fail after more than kEraseTicks but within 10 ticks of it. Subtracting
    // unsigned tick counts also gives the right span if the counter wraps.
    const uint32_t start = platform::ClockTicks();
    EXPECT_EQ(rom.Erase(0, &length), StatusFail);
    const uint32_t spent = platform::ClockTicks() - start;
    EXPECT_GT(spent, CRomControl::kEraseTicks);
    EXPECT_LT(spent, CRomControl::kEraseTicks + 10);
  }
  {
    // The part falls silent after taking the first page: its status floats
    // busy.
    InstalledMachine m(SpiBoard(0x9410, "M25P10", R"({"faults": {"cut_after_bytes": 256}})"));
    auto device = Make();
    CRomControl& rom = *device->GetRomControl();
    ASSERT_EQ(rom.Open(1, 0), StatusOk);
    const std::vector<uint8_t> data = Pattern(512, 2);
    uint32_t length = 512;
    const uint32_t start = platform::ClockTicks();
    // The first 256-byte page lands, but the write still fails after kProgramTicks and reports
    // length 0.
    EXPECT_EQ(rom.Write(0, &length, data.data()), StatusFail);
    const uint32_t spent = platform::ClockTicks() - start;
    EXPECT_EQ(length, 0u);
    EXPECT_GT(spent, CRomControl::kProgramTicks);
    EXPECT_LT(spent, CRomControl::kProgramTicks + 10);
  }
  {
    // An engine that never finishes: every transaction gives up after a
    // second, so nothing is detected.
    InstalledMachine m(SpiBoard(0x9410, "M25P10", R"({"faults": {"engine_never_done": true}})"));
    auto device = Make();
    // If every transaction times out, Open cannot identify the part and fails.
    EXPECT_EQ(device->GetRomControl()->Open(1, 0), StatusFail);
  }
}

// The library never sets the flag of the bit-banged path; a control that
// does drives the same flash through the pads, and gives the pads back.
class GpioSpiRomControl : public devlib::CTalmoRomControl {
 public:
  // gpioSpi_ is set before any operation, so every later call of this control uses the pad path.
  GpioSpiRomControl(devlib::CDevice* device) : CTalmoRomControl(device) { gpioSpi_ = true; }
};

TEST(RomControl, BitBangedPathReachesTheSameFlash) {
  InstalledMachine m(SpiBoard(0x9410, "AT25F1024"));
  auto device = Make();
  GpioSpiRomControl rom(device.get());
  sim::SpiFlash& flash = FlashOf(m.machine());
  // Saves three pad registers before Open. After erase, write and read, each must read back its
  // saved value.
  const uint32_t mask = device->ReadReg32(0x1798);
  const uint32_t enable = device->ReadReg32(0x17A0);
  const uint32_t value = device->ReadReg32(0x179C);
  ASSERT_EQ(rom.Open(1, 0), StatusOk);
  EXPECT_STREQ(rom.GetSPIPart()->name, "AT25F1024");
  uint32_t length = 0;
  ASSERT_EQ(rom.Erase(0, &length), StatusOk);
  const std::vector<uint8_t> data = Pattern(256, 6);
  length = 256;
  ASSERT_EQ(rom.Write(0x200, &length, data.data()), StatusOk);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.Save().begin() + 0x200));
  std::vector<uint8_t> back(256);
  length = 256;
  ASSERT_EQ(rom.CRomControl::SPIRead(0x200, &length, back.data()), StatusOk);
  EXPECT_EQ(back, data);
  EXPECT_EQ(device->ReadReg32(0x1798), mask);
  EXPECT_EQ(device->ReadReg32(0x17A0), enable);
  EXPECT_EQ(device->ReadReg32(0x179C), value);
}

TEST(RomControl, SpiModeNestsAndRestoresOnceInOrder) {
  // 0x1600, 0x618 and 0x710 start with non-zero presets, so both the change and the restore can be
  // seen.
  InstalledMachine m(FamilyMachine("talmo", 0x9410,
                                   R"({"registers": {"0x1600": "0xA0000001", "0x618": "0xFFFFFFFF", "0x710": "0x1"},
                                       "rom_part": {"kind": "tx10_spi", "part": "M25P10"}})"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  const uint32_t mask = device->ReadReg32(0x1798);
  const uint32_t value = device->ReadReg32(0x179C);
  // Enters twice and leaves once. changed() must still hold after the first Leave, so only the
  // outermost Leave restores the registers.
  rom.EnterSPIMode();
  rom.EnterSPIMode();
  const auto changed = [&] {
    EXPECT_EQ(device->ReadReg32(0x1600), 0x10000003u);
    EXPECT_EQ(device->ReadReg32(0x618), 0x0FFFF7FFu);
    EXPECT_EQ(device->ReadReg32(0x710), 0x401u);
    EXPECT_EQ(device->ReadReg32(0x1798) & 0x80700, 0u);
    EXPECT_EQ(device->ReadReg32(0x1604) & 0x0C000000, 0x04000000u);
  };
  changed();
  rom.LeaveSPIMode();
  changed();
  sim::AccessLog& log = m->memory_log();
  log.Enable(true);
  rom.LeaveSPIMode();
  log.Enable(false);
  std::vector<uint64_t> writes;
  for (const sim::Access& access : log.entries()) {
    // Offsets are relative to RegisterBase(0). The final Leave must write exactly these seven
    // registers, in this order, and then end with a read.
    if (access.kind == sim::Access::Kind::MemoryWrite) writes.push_back(access.address - RegisterBase(0));
  }
  EXPECT_EQ(writes, (std::vector<uint64_t>{0x1604, 0x179C, 0x1798, 0x17A0, 0x618, 0x710, 0x1600}));
  EXPECT_EQ(log.entries().back().kind, sim::Access::Kind::MemoryRead);
  EXPECT_EQ(device->ReadReg32(0x1600), 0xA0000001u);
  EXPECT_EQ(device->ReadReg32(0x618), 0xFFFFFFFFu);
  EXPECT_EQ(device->ReadReg32(0x710), 0x1u);
  EXPECT_EQ(device->ReadReg32(0x1798), mask);
  EXPECT_EQ(device->ReadReg32(0x179C), value);
  log.Clear();
  log.Enable(true);
  // A Leave at count 0 makes no access at all, and the count does not go below zero.
  rom.LeaveSPIMode();  // at 0: nothing
  log.Enable(false);
  EXPECT_TRUE(log.entries().empty());
}

// extra (machine-file text of an object) is merged into the rom_part entry.
InstalledMachine EepromBoard(uint64_t pads, std::string_view extra = "{}") {
  // pads is written into the JSON as a decimal number. It is the register base of the EEPROM's pin
  // set.
  const std::string rom =
      MergedText(R"({"kind": "i2c_eeprom", "part": "24C02", "pads": )" + std::to_string(pads) + "}", extra);
  return FamilyMachine("talmo", 0x9501, R"({"rom_part": )" + rom + "}");
}

sim::I2CEeprom& EepromOf(sim::SimMachine& machine) {
  return dynamic_cast<sim::GpioI2CEepromRom&>(*AdapterAt(machine).rom_part()).eeprom();
}

TEST(RomControl, I2CEepromOnEachPinSetIsReadAndWrittenWhole) {
  // Pin sets 0, 1 and 2 map to bases 0x10 apart. Open(2, set) must find the EEPROM that the board
  // wired at kBases[set].
  const uint64_t kBases[] = {0x7E40, 0x7E50, 0x7E60};
  for (uint32_t set = 0; set < 3; ++set) {
    SCOPED_TRACE(set);
    InstalledMachine m(EepromBoard(kBases[set]));
    auto device = Make();
    CRomControl& rom = *device->GetRomControl();
    sim::I2CEeprom& eeprom = EepromOf(m.machine());
    ASSERT_TRUE(eeprom.Load(Pattern(256, 4)));
    ASSERT_EQ(rom.Open(2, set), StatusOk);
    EXPECT_EQ(InfoString(rom, 1001), "I2C");
    // An EEPROM has no part name, so 1002 is refused. 1003 through 1005 all report 256.
    EXPECT_EQ(InfoString(rom, 1002), "<fail>");
    EXPECT_EQ(Info(rom, 1003), 256);
    EXPECT_EQ(Info(rom, 1004), 256);
    EXPECT_EQ(Info(rom, 1005), 256);
    EXPECT_EQ(Info(rom, 1006), 0);
    EXPECT_EQ(Info(rom, 1007), 0);
    std::vector<uint8_t> bytes(256);
    uint32_t length = 256;
    ASSERT_EQ(rom.Read(0, &length, bytes.data()), StatusOk);
    EXPECT_EQ(bytes, Pattern(256, 4));

    // Written in the EEPROM's 8-byte pages, each waited for: every byte
    // arrives where it belongs.
    const std::vector<uint8_t> data = Pattern(256, 77);
    length = 256;
    ASSERT_EQ(rom.Write(0, &length, data.data()), StatusOk);
    EXPECT_EQ(eeprom.Save(), data);
    length = 256;
    ASSERT_EQ(rom.Read(0, &length, bytes.data()), StatusOk);
    EXPECT_EQ(bytes, data);
    length = 0;
    // Erase is refused on the EEPROM. The GPIO mode count returns to 0 after every operation.
    EXPECT_EQ(rom.Erase(0, &length), StatusFail);
    EXPECT_EQ(rom.GetGPIOModeCount(), 0u);
  }
}

TEST(RomControl, I2CRequestsPastTheEepromAreRefused) {
  InstalledMachine m(EepromBoard(0x7E40));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  sim::I2CEeprom& eeprom = EepromOf(m.machine());
  ASSERT_TRUE(eeprom.Load(Pattern(256, 4)));
  ASSERT_EQ(rom.Open(2, 0), StatusOk);
  // Each request goes past byte 256: a read at 256, a 512-byte read from 0, and a write at 256.
  // The EEPROM's contents must stay unchanged.
  std::vector<uint8_t> bytes(512, 0xEE);
  uint32_t length = 256;
  EXPECT_EQ(rom.Read(256, &length, bytes.data()), StatusFail);
  EXPECT_EQ(length, 0u);
  length = 512;
  EXPECT_EQ(rom.Read(0, &length, bytes.data()), StatusFail);
  length = 256;
  EXPECT_EQ(rom.Write(256, &length, bytes.data()), StatusFail);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(eeprom.Save(), Pattern(256, 4));
}

TEST(RomControl, GpioModeNestsAndRestoresOnceInOrder) {
  InstalledMachine m(EepromBoard(0x7E50));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  ASSERT_EQ(rom.Open(2, 1), StatusOk);
  // Presets the three pin registers. After two Enters and one Leave, 0x7E50 reads 0x111 (0x10 with
  // 0x101's bits added), 0x7E54 reads 0, and 0x7E58 reads 0x202 (0x303 with 0x101's bits removed).
  device->WriteReg32(0x7E50, 0x10);
  device->WriteReg32(0x7E54, 0x101);
  device->WriteReg32(0x7E58, 0x303);
  rom.EnterGPIOMode();
  rom.EnterGPIOMode();
  rom.LeaveGPIOMode();
  EXPECT_EQ(device->ReadReg32(0x7E50), 0x111u);
  EXPECT_EQ(device->ReadReg32(0x7E54), 0u);
  EXPECT_EQ(device->ReadReg32(0x7E58), 0x202u);
  sim::AccessLog& log = m->memory_log();
  log.Enable(true);
  rom.LeaveGPIOMode();
  log.Enable(false);
  std::vector<uint64_t> writes;
  for (const sim::Access& access : log.entries()) {
    if (access.kind == sim::Access::Kind::MemoryWrite) writes.push_back(access.address - RegisterBase(0));
  }
  // The last Leave writes the registers back in reverse address order and restores every preset.
  EXPECT_EQ(writes, (std::vector<uint64_t>{0x7E58, 0x7E54, 0x7E50}));
  EXPECT_EQ(device->ReadReg32(0x7E50), 0x10u);
  EXPECT_EQ(device->ReadReg32(0x7E54), 0x101u);
  EXPECT_EQ(device->ReadReg32(0x7E58), 0x303u);
}

TEST(RomControl, OpenRefusals) {
  // The board has only an EEPROM, and it does not answer. That makes both Open(2, 0) and Open(1,
  // 0) fail.
  InstalledMachine m(EepromBoard(0x7E40, R"({"faults": {"absent": true}})"));
  auto device = Make();
  CRomControl& rom = *device->GetRomControl();
  struct Case {
    uint32_t kind;
    uint32_t pinSet;
  };
  // An SPI pin set other than 0, an unknown kind, an unknown pin set, an
  // EEPROM that does not answer, an SPI part that is not there.
  for (const Case& c : {Case{1, 1}, Case{3, 0}, Case{2, 3}, Case{2, 0}, Case{1, 0}}) {
    EXPECT_EQ(rom.Open(c.kind, c.pinSet), StatusFail);
    // Each refused Open leaves the kind at 0, so the later Read also fails.
    EXPECT_EQ(rom.GetRomKind(), 0u);
  }
  uint32_t length = 1;
  uint8_t byte = 0;
  EXPECT_EQ(rom.Read(0, &length, &byte), StatusFail);
  EXPECT_EQ(rom.ReservedOperation(0, 0), StatusFail);
  // The Dorvo control takes no SPI path at all.
  devlib::CDorvoRomControl dorvo(device.get());
  EXPECT_EQ(dorvo.Open(1, 0), StatusFail);
  EXPECT_EQ(dorvo.ReservedOperation(0, 0), StatusFail);
}

TEST(DisplayControl, AnswersPerDeviceIdRange) {
  struct Case {
    uint16_t device;
    int32_t type1;
  };
  // IDs 0x9580 and 0x95FF answer from the 0x7534/0x7538 presets, while 0x9501 and 0x9410 answer 0.
  // Info 1 and 2 return true in all cases. Info 3 returns false and leaves value as it was.
  for (const Case& c : {Case{0x9501, 0}, Case{0x9580, 0x1234}, Case{0x95FF, 0x1234}, Case{0x9410, 0}}) {
    SCOPED_TRACE(c.device);
    InstalledMachine m(FamilyMachine("talmo", c.device, R"({"registers": {"0x7534": "0x1234", "0x7538": "0x5678"}})"));
    auto device = Make();
    devlib::CDisplayControl& display = *device->GetDisplayControl();
    int32_t value = -1;
    EXPECT_TRUE(display.GetDisplayInfo(1, &value));
    EXPECT_EQ(value, c.type1);
    EXPECT_TRUE(display.GetDisplayInfo(2, &value));
    EXPECT_EQ(value, c.type1 ? 0x5678 : 0);
    value = -1;
    EXPECT_FALSE(display.GetDisplayInfo(3, &value));
    EXPECT_EQ(value, -1);
  }
}

TEST(DisplayControl, QuessaDevicesHaveRomAndDisplayButNoVip) {
  // Quessa provides ROM and display controls, and its VIP control is null.
  InstalledMachine m(FamilyMachine("quessa", 0x9441, "{}"));
  auto device = Make<devlib::CQuessaGraphicsDevice>();
  EXPECT_NE(device->GetRomControl(), nullptr);
  EXPECT_NE(device->GetDisplayControl(), nullptr);
  EXPECT_EQ(device->GetVIPControl(), nullptr);
}

}  // namespace

namespace {

// Each change must throw sim::MachineFileError whose message contains the given text. If the
// machine is built, the case fails. Other exception types are not caught and fail the test.
TEST(RomControlBoards, MachineFileFieldsAreChecked) {
  struct Case {
    const char* changes;
    const char* message;
  };
  const Case cases[] = {
      {R"({"vip": {"devices": {"1": {"0x1000": "0x1"}}}})", "vip register 0x1000 is past 0xFFF"},
      {R"({"vip": {"devices": {"4": {}}}})", "vip device 4"},
      {R"({"vip": "yes"})", "vip must be an object"},
      {R"({"rom_part": {"kind": "tx10_spi", "part": "M25P10", "cs": 9}})", "cs must be a pad number"},
      {R"({"rom_part": {"kind": "gpio_spi", "part": "M25P10", "cs": 32}})", "cs must be a pad number"},
  };
  for (const Case& c : cases) {
    try {
      InstalledMachine m(FamilyMachine("talmo", 0x9501, c.changes));
      ADD_FAILURE() << "accepted " << c.changes;
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
