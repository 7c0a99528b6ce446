// Voltages of boards whose regulators the library knows by board design,
// through the flat interface on sim boards: the Brisko and Grendo
// code-table regulators and the VT1165 on the I2C lines, the TX17 and TX20
// VID pins with their pads and the ADS1112 that measures the rails, and the
// capability bits the families publish for them.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FamilyMachines.h"
#include "ToolBoard.h"
#include "devlib/controls/voltage/CHardwareVoltageControl.h"
#include "devlib/controls/voltage/CQuessaVoltageControl.h"
#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/controls/voltage/CZembraVoltageControl.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "support/BridgedAdapters.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using devlib_test::BoardAdapter;
using devlib_test::FamilyAdapterText;
using devlib_test::I2CLines;
using devlib_test::RegisterBase;
using devlib_test::RegisterSlave;
using devlib_test::ToolBoard;

namespace {

constexpr uint32_t kRailBits = kCapabilityVDDC | kCapabilityMVDDC | kCapabilityType3Rail | kCapabilityType4Rail |
                               kCapabilityVDDC3D;
constexpr uint8_t kVT1165 = 0xE0;

std::string List(const std::vector<std::string>& slaves) {
  std::string text = "[";
  for (size_t i = 0; i < slaves.size(); ++i) text += (i ? ", " : "") + slaves[i];
  return text + "]";
}

// A VT1165 with REF OVERRIDE as given and the active index register; the
// registers named in refuse do not acknowledge their pointer byte.
std::string VT1165(uint8_t override, uint8_t active, const std::string& refuse = "[]") {
  std::string slave = RegisterSlave(kVT1165, {{0x19, override}, {0x1A, 0x0A}, {0x1C, active}});
  return slave.substr(0, slave.size() - 1) + R"(, "refuse": )" + refuse + "}";
}

std::string Converter(int vddcCount, int mvddcCount) {
  return R"({"kind": "ads1112", "address": "0x90", "counts": {"3": )" + std::to_string(vddcCount) + R"(, "1": )" +
         std::to_string(mvddcCount) + "}}";
}

sim::I2CRegisterDevice& Regulator(ToolBoard& board, int slot, uint32_t line, uint8_t address) {
  return dynamic_cast<sim::I2CRegisterDevice&>(*board.Slave(slot, line, address));
}

double Get(DeviceData* h, uint32_t rail) { return static_cast<double>(ToolGetVoltage(h, rail)); }
double Set(DeviceData* h, double volts, uint32_t rail) { return static_cast<double>(ToolSetVoltage(h, volts, rail)); }

sim::RegisterFile& Registers(ToolBoard& board, int slot) {
  return dynamic_cast<sim::Adapter&>(*board.machine().pci().Find(1, static_cast<uint8_t>(slot << 3))).registers();
}

// The register accesses of a slot's adapter in the access log since it was
// last cleared, as "r 618", "w 710=000C8000", for the offsets given.
std::vector<std::string> RegisterAccesses(ToolBoard& board, int slot, const std::vector<uint32_t>& offsets) {
  std::vector<std::string> accesses;
  for (const sim::Access& access : board.machine().memory_log().entries()) {
    for (uint32_t offset : offsets) {
      if (access.address != RegisterBase(slot) + offset) continue;
      char text[32];
      if (access.kind == sim::Access::Kind::MemoryRead) {
        std::snprintf(text, sizeof text, "r %X", offset);
      } else {
        std::snprintf(text, sizeof text, "w %X=%08X", offset, access.value);
      }
      accesses.push_back(text);
    }
  }
  return accesses;
}

void StartAccessLog(ToolBoard& board) {
  board.machine().memory_log().Clear();
  board.machine().memory_log().Enable(true);
}

TEST(ToolRegulators, CodeTableRegulatorsProgramTheHighestRowNotAboveTheRequest) {
  const std::string brisko = List({RegisterSlave(0x90, {{0x00, 0xFF}, {0xF8, 0x93}}),
                                   RegisterSlave(0xA0, {{0x00, 0xFF}, {0xF9, 0x00}})});
  const std::string grendo = List({RegisterSlave(0xA0, {{0x00, 0xFF}, {0xF8, 0x81}, {0xF9, 0x00}})});
  ToolBoard board({{"talmo", 0x95C0, I2CLines({{1, brisko}})},
                   {"talmo", 0x9591, I2CLines({{1, grendo}})},
                   // Register 0 that does not read 0xFF, a voltage register
                   // that does: no regulator, and no control on these chips.
                   {"talmo", 0x95C1, I2CLines({{1, List({RegisterSlave(0x90, {{0x00, 0x12}, {0xF8, 0x93}}),
                                                         RegisterSlave(0xA0, {{0x00, 0xFF}, {0xF9, 0xFF}})})}})}});
  for (int slot : {0, 1}) {
    EXPECT_EQ(board.Handle(slot)->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC}) << slot;
  }
  EXPECT_EQ(board.Handle(2)->capabilities & kRailBits, 0u);
  EXPECT_EQ(board.Device(2).GetVoltageControl(), nullptr);

  struct Case {
    int slot;
    uint32_t rail;
    uint8_t address;
    uint8_t reg;
    double request;
    uint8_t code;
    double volts;
  };
  const Case cases[] = {
      {0, kVoltageRailVDDC, 0x90, 0xF8, 1.0, 0x93, 0.992},   {0, kVoltageRailVDDC, 0x90, 0xF8, 0.5, 0x9E, 0.879},
      {0, kVoltageRailVDDC, 0x90, 0xF8, 2.0, 0x06, 1.248},   {0, kVoltageRailVDDC, 0x90, 0xF8, 0.992, 0x93, 0.992},
      {0, kVoltageRailVDDC, 0x90, 0xF8, 1.18, 0x81, 1.178},  {0, kVoltageRailMVDDC, 0xA0, 0xF9, 1.9, 0x81, 1.878},
      {0, kVoltageRailMVDDC, 0xA0, 0xF9, 2.2, 0x05, 2.120},  {1, kVoltageRailVDDC, 0xA0, 0xF8, 1.26, 0x00, 1.251},
      {1, kVoltageRailVDDC, 0xA0, 0xF8, 1.25, 0x81, 1.245},  {1, kVoltageRailVDDC, 0xA0, 0xF8, 1.05, 0x89, 1.028},
      {1, kVoltageRailMVDDC, 0xA0, 0xF9, 1.6, 0x88, 1.622},  {1, kVoltageRailMVDDC, 0xA0, 0xF9, 2.01, 0x08, 2.010},
  };
  for (const Case& c : cases) {
    board.ClearTraces();
    EXPECT_DOUBLE_EQ(Set(board.Handle(c.slot), c.request, c.rail), c.volts) << c.slot << " " << c.request;
    EXPECT_EQ(Regulator(board, c.slot, 1, c.address).Register(c.reg), c.code) << c.slot << " " << c.request;
    char write[32];
    std::snprintf(write, sizeof write, "S %02X %02X %02X P", c.address, c.reg, c.code);
    EXPECT_EQ(board.TakeTrace(c.slot, 1).rfind(write, 0), 0u) << c.slot << " " << c.request;  // written, then read
  }

  // A code the table lacks reads 0.0; the other rails have no regulator.
  Regulator(board, 0, 1, 0x90).SetRegister(0xF8, 0x07);
  EXPECT_EQ(Get(board.Handle(0), kVoltageRailVDDC), 0.0);
  devlib::CVoltageControl& control = *board.Device(0).GetVoltageControl();
  EXPECT_EQ(control.GetType3Voltage(), 0.0);
  EXPECT_EQ(control.SetType4Voltage(1.0), devlib::StatusFail);

  // A clone shares the regulators, which outlive the control they came from.
  std::unique_ptr<devlib::CVoltageControl> clone(control.Clone());
  std::unique_ptr<devlib::CVoltageControl> second(clone->Clone());
  clone.reset();
  EXPECT_EQ(second->SetVDDC(1.1, 0), devlib::StatusOk);
  EXPECT_EQ(Regulator(board, 0, 1, 0x90).Register(0xF8), 0x89);
  EXPECT_TRUE(second->HasMVDDC());
  EXPECT_DOUBLE_EQ(second->GetMVDDC(), 2.120);
}

TEST(ToolRegulators, VT1165WritesAllFourSlotsAndRoundTripsEveryCode) {
  ToolBoard board({{"talmo", 0x950F, I2CLines({{2, List({VT1165(1, 0x20)})}})},
                   {"quessa", 0x9440, I2CLines({{1, List({VT1165(1, 0x10)})}})}});
  for (int slot : {0, 1}) {
    DeviceData* h = board.Handle(slot);
    EXPECT_EQ(h->capabilities & kRailBits, uint32_t{kCapabilityVDDC}) << slot;
    // The current control finds the same regulator: controller 10.
    EXPECT_EQ(h->capabilities & (kCapabilityController8 | kCapabilityCurrent),
              uint32_t{kCapabilityController8 | kCapabilityCurrent})
        << slot;
    const uint32_t line = slot == 0 ? 2 : 1;
    sim::I2CRegisterDevice& vt = Regulator(board, slot, line, kVT1165);
    devlib::CVoltageControl& control = *board.Device(slot).GetVoltageControl();
    ASSERT_NE(dynamic_cast<devlib::CHardwareVoltageControl*>(&control), nullptr) << slot;

    EXPECT_DOUBLE_EQ(Set(h, 1.0, kVoltageRailVDDC), 1.0) << slot;  // code 44, read back from the active slot
    for (uint8_t reg = 0x15; reg <= 0x18; ++reg) EXPECT_EQ(vt.Register(reg), 44) << slot << " " << int{reg};

    for (uint32_t code = 0; code < 128; ++code) {
      const double volts = 0.45 + code * 0.0125;
      ASSERT_EQ(control.SetVDDC(volts, 0), devlib::StatusOk) << slot << " " << code;
      ASSERT_EQ(vt.Register(0x15), code) << slot << " " << code;
      ASSERT_EQ(vt.Register(0x18), code) << slot << " " << code;
      ASSERT_DOUBLE_EQ(control.GetVDDC(0), volts) << slot << " " << code;
    }

    // Voltages typed in decimals convert to their own code.
    const struct {
      double volts;
      uint8_t code;
    } typed[] = {{0.475, 2}, {0.4875, 3}, {0.5, 4}, {0.6625, 17}, {0.725, 22}, {0.7875, 27}, {0.85, 32}, {0.975, 42},
                 {0.4624, 0}, {0.4626, 1}};
    for (const auto& t : typed) {
      EXPECT_EQ(control.SetVDDC(t.volts, 0), devlib::StatusOk) << slot << " " << t.volts;
      EXPECT_EQ(vt.Register(0x16), t.code) << slot << " " << t.volts;
    }

    // Below 0.45 V and past code 127: refused before anything is written.
    board.ClearTraces();
    for (double volts : {0.449, -1.0, 2.05, 3.0}) EXPECT_EQ(control.SetVDDC(volts, 0), devlib::StatusFail) << volts;
    EXPECT_EQ(vt.Register(0x15), 1);
    EXPECT_EQ(board.TakeTrace(slot, line).find(" E0 15"), std::string::npos) << slot;
  }
}

TEST(ToolRegulators, VT1165WithoutReferenceOverrideReadsFixedStepsAndRefusesSets) {
  ToolBoard board({{"talmo", 0x950F, I2CLines({{2, List({VT1165(0, 0x32)})}})},  // index 2 in bits 0-1
                   {"quessa", 0x9440, I2CLines({{1, List({VT1165(1, 0x10, R"(["0x19"])")})}})},
                   {"quessa", 0x9440, I2CLines({{1, List({VT1165(1, 0x10, R"(["0x1A"])")})}})},
                   // A regulator that stops answering in the third slot's write.
                   {"quessa", 0x9440, I2CLines({{1, List({VT1165(1, 0x10, R"([], "faults": {"cut_after_bytes": 10})")})}})}});
  DeviceData* plain = board.Handle(0);
  EXPECT_DOUBLE_EQ(Get(plain, kVoltageRailVDDC), 1.10);
  board.ClearTraces();
  EXPECT_EQ(board.Device(0).GetVoltageControl()->SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(board.TakeTrace(0, 2), "S E0 19 P S E1 r00- P");  // REF OVERRIDE read, nothing written

  // REF OVERRIDE that cannot be read fails both ways with nothing written.
  devlib::CVoltageControl& refused = *board.Device(1).GetVoltageControl();
  EXPECT_EQ(board.Handle(1)->capabilities & kRailBits, uint32_t{kCapabilityVDDC});
  board.ClearTraces();
  EXPECT_EQ(refused.GetVDDC(0), 0.0);
  EXPECT_EQ(refused.SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(board.TakeTrace(1, 1), "S E0 19- P S E0 19- P");

  // A set that fails part way leaves the slots before it changed.
  EXPECT_EQ(board.Device(3).GetVoltageControl()->SetVDDC(1.0, 0), devlib::StatusFail);
  sim::I2CRegisterDevice& cut = Regulator(board, 3, 1, kVT1165);
  EXPECT_EQ((std::vector<int>{cut.Register(0x15), cut.Register(0x16), cut.Register(0x17), cut.Register(0x18)}),
            (std::vector<int>{44, 44, 0, 0}));

  // A device ID that cannot be read: no regulator, the family's own control.
  devlib::CVoltageControl& fallback = *board.Device(2).GetVoltageControl();
  EXPECT_NE(dynamic_cast<devlib::CQuessaVoltageControl*>(&fallback), nullptr);
  EXPECT_EQ(board.Handle(2)->capabilities & kRailBits, 0u);
}

// The TX17 VID pins: GPIO_21 on 0x618 (dword 390) bit 17, GPIO_18, GPIO_15
// and GPIO_20 on 0x724 (dword 457) bits 18, 15 and 19.
uint32_t Tx17Code(sim::RegisterFile& registers) {
  const uint32_t pwr = registers.Read(0x618, 4);
  const uint32_t pins = registers.Read(0x724, 4);
  return (pwr >> 17 & 1) | (pins >> 18 & 1) << 1 | (pins >> 15 & 1) << 2 | (pins >> 19 & 1) << 3;
}

TEST(ToolRegulators, ZarnBoardsSetVddcOnTheVidPinsAndMeasureWithTheConverter) {
  const std::string powerOn = R"({"registers": {"0x618": "0x000400C1", "0x724": "0x00A40000"}})";
  ToolBoard board({{"talmo", 0x9501, powerOn},
                   {"talmo", 0x9501, I2CLines({{3, List({Converter(1150, 1800)})}})},
                   {"talmo", 0x950F}});
  DeviceData* pins = board.Handle(0);
  EXPECT_EQ(pins->capabilities & kRailBits, uint32_t{kCapabilityVDDC});
  sim::RegisterFile& registers = Registers(board, 0);
  StartAccessLog(board);
  EXPECT_EQ(board.Device(0).GetVoltageControl()->SetVDDC(1.0, 0), devlib::StatusOk);
  EXPECT_EQ(Tx17Code(registers), 13u);  // 0.994 V: pins 1, 0, 1, 1
  // Each output register read and written once, then the power-management
  // bits (16 set, 18, 6 and 7 clear) and the output enables.
  EXPECT_EQ(RegisterAccesses(board, 0, {0x618, 0x710, 0x724}),
            (std::vector<std::string>{"r 618", "r 724", "w 618=000600C1", "w 724=00A88000", "r 618",
                                      "w 618=00030001", "w 710=000C8000"}));
  EXPECT_DOUBLE_EQ(Get(pins, kVoltageRailVDDC), 0.994);  // read back from the pads

  const struct {
    double volts;
    uint32_t code;
    double reads;
  } cases[] = {{2.0, 0, 1.258}, {0.5, 15, 0.953}, {1.0045, 12, 1.014}, {1.0035, 13, 0.994}, {1.2, 3, 1.197}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Set(pins, c.volts, kVoltageRailVDDC), c.reads) << c.volts;
    EXPECT_EQ(Tx17Code(registers), c.code) << c.volts;
  }
  EXPECT_EQ(Get(pins, kVoltageRailMVDDC), 0.0);

  // With a converter: VDDC driven on the pins, measured on input 3; MVDDC
  // on input 1.
  DeviceData* measured = board.Handle(1);
  EXPECT_EQ(measured->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC});
  EXPECT_DOUBLE_EQ(Set(measured, 1.0, kVoltageRailVDDC), 1.15);
  EXPECT_EQ(Tx17Code(Registers(board, 1)), 13u);
  EXPECT_DOUBLE_EQ(Get(measured, kVoltageRailMVDDC), 1.8);
  // MVDDC is measured, not set: the video BIOS's setter, without a table.
  EXPECT_EQ(board.Device(1).GetVoltageControl()->SetMVDDC(1.8), devlib::StatusFail);

  // The dual-chip board without a VT1165: the video BIOS alone, which this
  // board's blank ROM does not describe.
  devlib::CVoltageControl& duvol = *board.Device(2).GetVoltageControl();
  EXPECT_NE(dynamic_cast<devlib::CZembraVoltageControl*>(&duvol), nullptr);
  EXPECT_EQ(board.Handle(2)->capabilities & kRailBits, 0u);
  const uint32_t before = Registers(board, 2).Read(0x724, 4);
  EXPECT_EQ(duvol.SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(Registers(board, 2).Read(0x724, 4), before);

  // A Zembra clone is the video-BIOS control alone; the pins' control keeps
  // its rail.
  std::unique_ptr<devlib::CVoltageControl> clone(board.Device(0).GetVoltageControl()->Clone());
  EXPECT_EQ(dynamic_cast<devlib::CZembraVoltageControl*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetVDDC(0), 0.0);
}

// A Zarn board whose ROM is an SPI flash on the same GPIO pads as the VID
// pins: velmoran reads and programs the flash bit by bit through the pads,
// and the voltage read-back still finds the VID pins there.
TEST(ToolRegulators, ZarnBoardWithAPadSpiRomServesTheRomAndTheVidPins) {
  testing_support::TempDir dir;
  const std::vector<uint8_t> old =
      tools::BiosImageBuilder().DeviceId(0x9501).BiosSize(0x8000).ImageSize(0x20000).Version("001.000.000").Build();
  std::ofstream(dir / "rom.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  const std::string romPart = R"({"rom_part": {"kind": "gpio_spi", "part": "M25P10", "image": "rom.bin"}})";
  std::ofstream(dir / "machine.json")
      << testing_support::PlatformText("{}", testing_support::ListOf({FamilyAdapterText("talmo", 0x9501, 0, romPart)}));

  const testing_support::RunResult saved =
      testing_support::RunVelmoran({"-s", "0", "saved.rom", "20000", "-swspi"}, dir.path(), dir / "machine.json");
  ASSERT_EQ(saved.exit_code, 0) << saved.output << saved.errors;
  EXPECT_EQ(testing_support::FileBytes(dir / "saved.rom"), old);
  const std::vector<uint8_t> image =
      tools::BiosImageBuilder().DeviceId(0x9501).BiosSize(0x8000).Version("002.000.000").Build();
  std::ofstream(dir / "new.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const testing_support::RunResult programmed =
      testing_support::RunVelmoran({"-p", "0", "new.rom", "-swspi"}, dir.path(), dir / "machine.json");
  ASSERT_EQ(programmed.exit_code, 0) << programmed.output << programmed.errors;
  std::vector<uint8_t> contents = testing_support::FileBytes(dir / "rom.bin");
  contents.resize(image.size());
  EXPECT_EQ(contents, image);

  ToolBoard board({{"talmo", 0x9501, romPart}}, dir.path().string());
  DeviceData* pins = board.Handle(0);
  EXPECT_EQ(pins->capabilities & kRailBits, uint32_t{kCapabilityVDDC});
  const struct {
    double volts;
    uint32_t code;
    double reads;
  } cases[] = {{1.0, 13, 0.994}, {2.0, 0, 1.258}, {0.5, 15, 0.953}, {1.2, 3, 1.197}};
  sim::RegisterFile& registers = Registers(board, 0);
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Set(pins, c.volts, kVoltageRailVDDC), c.reads) << c.volts;
    EXPECT_EQ(Tx17Code(registers), c.code) << c.volts;
    EXPECT_DOUBLE_EQ(Get(pins, kVoltageRailVDDC), c.reads) << c.volts;
    // The flash, not selected, leaves data in (pad 8) to the pull-up.
    EXPECT_EQ(registers.Read(0x17A4, 4) & 0x100u, 0x100u) << c.volts;
  }
}

TEST(ToolRegulators, VidSetterKeepsTheLowFourBitsOfACode) {
  ToolBoard board({{"talmo", 0x9501}});
  devlib::CZembraVoltageControl::CDevRegAccess access(&board.Device(0));
  devlib::CVIDVoltTX17 vid(&access);
  EXPECT_EQ(vid.GetNumVIDBits(), 4);
  EXPECT_TRUE(vid.SetVID(0x13));
  EXPECT_EQ(vid.GetVID(), 3);
  const uint32_t pins = Registers(board, 0).Read(0x724, 4);
  EXPECT_TRUE(vid.WriteVID());
  EXPECT_EQ(Tx17Code(Registers(board, 0)), 3u);
  EXPECT_EQ(Registers(board, 0).Read(0x724, 4) & ~0xC8000u, pins & ~0xC8000u);
}

TEST(ToolRegulators, QuessaPicksItsTableByTheBoardAndServesOnlyDevice9442) {
  const std::string pads = R"("registers": {"0x1798": "0x12300000", "0x17A0": "0x0004FFFF"})";
  ToolBoard board({{"quessa", 0x9442, "{" + pads + R"(, "pad18_level": 0})"},
                   {"quessa", 0x9442, "{" + pads + "}"},
                   {"quessa", 0x9442, I2CLines({{1, List({Converter(1234, 1900)})}})},
                   {"quessa", 0x9443}});
  for (int slot : {0, 1}) {
    sim::RegisterFile& registers = Registers(board, slot);
    EXPECT_EQ(registers.Read(0x1798, 4), 0x12300000u) << slot;
    EXPECT_EQ(registers.Read(0x17A0, 4), 0x0004FFFFu) << slot;
    EXPECT_EQ(board.Handle(slot)->capabilities & kRailBits, uint32_t{kCapabilityVDDC}) << slot;
  }
  // 1.0 V: the rev13 table's 1.008 V (code 9), the other table's 1.004 V
  // (code 14); both read back from the pads.
  EXPECT_DOUBLE_EQ(Set(board.Handle(0), 1.0, kVoltageRailVDDC), 1.008);
  EXPECT_DOUBLE_EQ(Set(board.Handle(1), 1.0, kVoltageRailVDDC), 1.004);
  // TX20 pins: 0x63C (dword 399) bit 19, 0x678 (dword 414) bits 18, 15, 19.
  const uint32_t pins = Registers(board, 1).Read(0x678, 4);
  EXPECT_EQ(Registers(board, 1).Read(0x63C, 4) >> 19 & 1, 0u);
  EXPECT_EQ(pins & 0xC8000u, 0xC8000u);  // code 14: 0, 1, 1, 1
  EXPECT_EQ(Registers(board, 1).Read(0x670, 4), 0xC8000u);
  EXPECT_EQ(board.Device(0).GetVoltageControl()->SetMVDDC(1.5), devlib::StatusFail);

  // A converter measures VDDC (input 3) and MVDDC (input 1).
  EXPECT_EQ(board.Handle(2)->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC});
  EXPECT_DOUBLE_EQ(Set(board.Handle(2), 1.0, kVoltageRailVDDC), 1.234);
  EXPECT_DOUBLE_EQ(Get(board.Handle(2), kVoltageRailMVDDC), 1.9);

  // Other Quessa IDs: a control without a rail, which cannot be cloned.
  devlib::CVoltageControl& none = *board.Device(3).GetVoltageControl();
  EXPECT_EQ(board.Handle(3)->capabilities & kRailBits, 0u);
  EXPECT_EQ(none.GetVDDC(0), 0.0);
  EXPECT_EQ(none.SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(Set(board.Handle(3), 1.0, kVoltageRailVDDC), 0.0);
  EXPECT_EQ(none.Clone(), nullptr);
}

// A request that is not a number: every control that takes a voltage
// refuses it and writes nothing, neither to a regulator on I2C nor to the
// chip's registers (the VID pins); finite requests still set.
TEST(ToolRegulators, AVoltageThatIsNotANumberIsRefusedAndWritesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string brisko = List({RegisterSlave(0x90, {{0x00, 0xFF}, {0xF8, 0x93}}),
                                   RegisterSlave(0xA0, {{0x00, 0xFF}, {0xF9, 0x00}})});
  ToolBoard board({{"talmo", 0x95C0, I2CLines({{1, brisko}})},
                   {"talmo", 0x950F, I2CLines({{2, List({VT1165(1, 0x20)})}})},
                   {"talmo", 0x9501},
                   {"quessa", 0x9442}});
  const struct {
    int slot;
    uint32_t rail;
  } cases[] = {{0, kVoltageRailVDDC}, {0, kVoltageRailMVDDC}, {1, kVoltageRailVDDC}, {2, kVoltageRailVDDC},
               {3, kVoltageRailVDDC}};
  const auto regulators = [&board] {
    return std::vector<int>{Regulator(board, 0, 1, 0x90).Register(0xF8), Regulator(board, 0, 1, 0xA0).Register(0xF9),
                            Regulator(board, 1, 2, kVT1165).Register(0x15), Regulator(board, 1, 2, kVT1165).Register(0x18)};
  };
  const std::vector<int> before = regulators();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.rail));
    StartAccessLog(board);
    Set(board.Handle(c.slot), nan, c.rail);
    devlib::CVoltageControl& control = *board.Device(c.slot).GetVoltageControl();
    EXPECT_EQ(c.rail == kVoltageRailVDDC ? control.SetVDDC(nan, 0) : control.SetMVDDC(nan), devlib::StatusFail);
    // The VID boards' pins are chip registers (the I2C boards' engines are
    // too, and a read over I2C writes them).
    for (const sim::Access& access : board.machine().memory_log().entries()) {
      if (c.slot < 2) break;
      const bool inWindow = access.address >= RegisterBase(c.slot) && access.address < RegisterBase(c.slot) + 0x20000;
      EXPECT_FALSE(access.kind == sim::Access::Kind::MemoryWrite && inWindow) << std::hex << access.address;
    }
    board.machine().memory_log().Enable(false);
  }
  EXPECT_EQ(regulators(), before);
  // The nearest-row rule for a number.
  EXPECT_DOUBLE_EQ(Set(board.Handle(0), 1.0, kVoltageRailVDDC), 0.992);
  EXPECT_DOUBLE_EQ(Set(board.Handle(2), 1.0, kVoltageRailVDDC), 0.994);
}

TEST(ToolRegulators, ChipsWithoutRegulatorsOrTheirOwnControlHaveNoVoltageControl) {
  ToolBoard board({{"talmo", 0x9610}, {"talmo", 0x9420}, {"talmo", 0x943F}, {"talmo", 0x95C0}});
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(board.Device(slot).GetVoltageControl(), nullptr) << slot;
    EXPECT_EQ(board.Handle(slot)->capabilities & kRailBits, 0u) << slot;
    EXPECT_EQ(Get(board.Handle(slot), kVoltageRailVDDC), 0.0) << slot;
  }
}

// The TOOL.LOG lines at log level 3 of a run of the C probe, without their
// time stamps and prefixes, that contain one of the parts.
std::vector<std::string> LogLines(const std::string& log, const std::vector<std::string>& parts) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t debug = line.find("(Debug) ");
    if (debug == std::string::npos) continue;
    std::string text = line.substr(debug + 8);
    const size_t prefix = text.find("() : ");
    if (prefix != std::string::npos && text.compare(0, 1, "C") == 0 && text.find("Device") < prefix) {
      text = text.substr(prefix + 5);
    }
    for (const std::string& part : parts) {
      if (text.find(part) != std::string::npos) {
        lines.push_back(text);
        break;
      }
    }
  }
  return lines;
}

TEST(ToolRegulators, AnOutsideProgramSeesTheRailsAndTheirTracesInToolLog) {
  testing_support::TempDir dir;
  const std::string refused = I2CLines({{1, List({VT1165(1, 0x10, R"(["0x19"])")})}});
  std::ofstream(dir / "machine.json") << testing_support::PlatformText(
      "{}", testing_support::ListOf({FamilyAdapterText("talmo", 0x9610, 0), FamilyAdapterText("talmo", 0x9501, 1),
                                     FamilyAdapterText("quessa", 0x9440, 2, refused),
                                     FamilyAdapterText("quessa", 0x9442, 3, R"({"pad18_level": 0})")}));
  const testing_support::RunResult r = testing_support::RunProgram(
      DEVLIB_PROBE,
      {"loglevel", "3", "init", "walk", "caps", "0", "caps", "1", "caps", "2", "caps", "3", "setvolt", "1", "1.0",
       "0x20", "volt", "2", "0x20", "setvolt", "2", "1.0", "0x20", "setvolt", "3", "1.0", "0x20"},
      dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  // Besides the chips' own temperature sensors: VDDC on three boards, and
  // the current controller 10 that the VT1165 board's current control finds.
  EXPECT_NE(r.output.find("caps 00001000\ncaps 00001002\ncaps 00023002\ncaps 00001002\n"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("setvolt 0.9940\nvolt 0.0000\nsetvolt 0.0000\nsetvolt 1.0080\n"), std::string::npos)
      << r.output;
  const std::string log = dir.Read("TOOL.LOG");
  EXPECT_EQ(LogLines(log, {"VoltageControl Detected", "VoltageControl not available", "VoltageControl ", "Voltage Control",
                           "Quessa detected", "ZARN detected", "rev13", "VDDC change via VID", "Detect() ="}),
            (std::vector<std::string>{
                // TN20
                "Voltage Control", "CHardwareVoltageControl::Detect() = 0",
                "CTalmoGraphicsDevice:: VoltageControl not available ",
                "CTalmoGraphicsDevice:: VID Voltage Control not supported ",
                // the Zarn board
                "Voltage Control", "CHardwareVoltageControl::Detect() = 0",
                "CZembraVoltageControl::CZembraVoltageControl(), ZARN detected",
                "CTalmoGraphicsDevice:: using ZembraVoltageControl ", "CTalmoGraphicsDevice:: VoltageControl Detected ",
                "CTalmoGraphicsDevice:: VID Voltage Control not supported ",
                "CTalmoGraphicsDevice:: ZARN detected in non-Duvol configuration ",
                // a VT1165 whose REF OVERRIDE cannot be read
                "== Preparing Voltage Control ==",
                "CHardwareVoltageControl::Detect() : Quessa detected, setting up VT1165",
                "CHardwareVoltageControl::Detect() = 1", "using HardwareVoltageControl ", "VoltageControl Detected ",
                "VID Voltage Control not supported ",
                // 0x9442 on a rev13 board
                "== Preparing Voltage Control ==",
                "CHardwareVoltageControl::Detect() : Quessa detected, setting up VT1165",
                "CHardwareVoltageControl::Detect() = 0",
                "CQuessaVoltageControl::CQuessaVoltageControl() - VDDC change via VID available",
                "CVIDVoltTX20::CVIDVoltTX20(), rev13 board = 1", "using QuessaVoltageControl ",
                "VoltageControl Detected ", "VID Voltage Control not supported "}));
  // The Zarn board's register accessor traces dword indexes.
  EXPECT_NE(log.find("CDevRegAcccess::RegRead32 : offset = 0x186, data = 0x"), std::string::npos);
  EXPECT_NE(log.find("CDevRegAcccess::RegWrite32 : offset = 0x1C9, data = 0x"), std::string::npos);
  EXPECT_NE(log.find("CDevRegAcccess::RegWrite32 : offset = 0x1C4, data = 0xC8000"), std::string::npos);
  EXPECT_NE(log.find("CVIDVoltTX17::SetVolt(), VID = 13, val = 1"), std::string::npos);
  // The failed reads of REF OVERRIDE, each with its detail line.
  EXPECT_EQ(LogLines(log, {"CI2CVoltageControlVT1165::Get", "CI2CVoltageControlVT1165::Set"}),
            (std::vector<std::string>{
                "CI2CVoltageControlVT1165::GetSVIDIndex() - Failed to read OVERRIDE bit.",
                "CI2CVoltageControlVT1165::GetSVIDIndex() , ADDR = 0xE0, Reg Offset = 0x19, status = 1, buf[0] = 0x00",
                "CI2CVoltageControlVT1165::GetVolt() - Failed to read SVID index.",
                "CI2CVoltageControlVT1165::SetSVIDVolt() - Failed to read OVERRIDE bit.",
                "CI2CVoltageControlVT1165::SetSVIDVolt() , ADDR = 0xE0, Reg Offset = 0x19, status = 1, buf[0] = 0x00",
                "CI2CVoltageControlVT1165::SetVolt() - Fail to set voltage for SVID index = 0",
                "CI2CVoltageControlVT1165::GetSVIDIndex() - Failed to read OVERRIDE bit.",
                "CI2CVoltageControlVT1165::GetSVIDIndex() , ADDR = 0xE0, Reg Offset = 0x19, status = 1, buf[0] = 0x00",
                "CI2CVoltageControlVT1165::GetVolt() - Failed to read SVID index."}));
}

}  // namespace
