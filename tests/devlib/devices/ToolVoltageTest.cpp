// Voltages through the flat interface on sim adapters whose video BIOS is
// built per case: the video-BIOS voltage control on the voltage object info
// table (regulators on I2C) and on the per-rail tables, the VID voltage
// control on GPIO pins, and the capability bits the families publish for
// them. The set-voltage command table of every image writes its parameter
// dword to a witness register, which the machine's access log shows.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "FamilyMachines.h"
#include "ToolBoard.h"
#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/controls/voltage/CZembraVoltageControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/VoltageTables.h"

using devlib_test::BoardAdapter;
using devlib_test::I2CLines;
using devlib_test::RegisterBase;
using devlib_test::RegisterSlave;
using devlib_test::ToolBoard;
using tools::voltage::ObjectEntry;
using tools::voltage::RailTable;

namespace {

constexpr uint16_t kWitness = 0x680;  // dword index: table 67 writes its parameter here
constexpr uint16_t kGpio = 0x690;     // dword index of the GPIO register of the VID pins
constexpr uint16_t kMaxVddc = 1350;   // table 67's answer to {6, 0, 0}
constexpr uint8_t kRegulator = 0xC2;
constexpr uint8_t kGpioControl = 0x80;
constexpr uint32_t kRailBits = kCapabilityVDDC | kCapabilityMVDDC | kCapabilityType3Rail | kCapabilityType4Rail |
                               kCapabilityVDDC3D;
constexpr uint32_t kVidBits = kCapabilityVIDVoltage | kCapabilityVIDVoltage2;

// The parameter dwords of the set-voltage command table.
uint32_t ByLevel(uint32_t type, uint32_t millivolts) { return type | millivolts << 16; }
uint32_t ByIndex(uint32_t type, uint32_t index) { return type | 6u << 8 | index << 16; }

struct Bios {
  std::vector<ObjectEntry> objects = {};
  std::vector<uint8_t> tail = {};           // bytes of table 32 after the objects
  std::map<uint32_t, RailTable> rails = {};  // per-rail tables by data-table index; table 32 then has size 0
  uint8_t revision = 2;
  std::optional<std::vector<uint8_t>> setVoltage = tools::voltage::SetVoltageTableBody(kWitness, kMaxVddc);
  uint16_t device = 0x9400;
};

uint32_t DataTableEntry(uint32_t index) {
  return tools::BiosImageBuilder::kDataTableListOffset + 4 + 2 * index;
}

uint32_t Word(const std::vector<uint8_t>& image, uint32_t at) { return image[at] | image[at + 1] << 8; }

void PutWord(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A 64 KB image.
std::vector<uint8_t> Image(const Bios& bios) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(bios.device).BiosSize(0x10000).RomHeaderRevision(1, bios.revision);
  if (!bios.objects.empty() || !bios.rails.empty()) {
    std::vector<uint8_t> body = tools::voltage::ObjectInfoBody(bios.objects);
    body.insert(body.end(), bios.tail.begin(), bios.tail.end());
    builder.DataTable(32, body);
  }
  for (const auto& [index, rail] : bios.rails) builder.DataTable(index, tools::voltage::RailTableBody(rail));
  if (bios.setVoltage) builder.CommandTable(67, *bios.setVoltage);
  std::vector<uint8_t> image = builder.Build();
  if (!bios.rails.empty()) PutWord(image, Word(image, DataTableEntry(32)), 0);
  return image;
}

// The image with data table 32 moved to the end of the image's 64 KB.
std::vector<uint8_t> ObjectTableAtTheEnd(std::vector<uint8_t> image) {
  const uint32_t at = Word(image, DataTableEntry(32));
  const uint32_t size = Word(image, at);
  const uint32_t to = 0x10000 - size;
  std::memmove(&image[to], &image[at], size);
  PutWord(image, DataTableEntry(32), to);
  return image;
}

// An object of a regulator on I2C line `line` with its code in `reg`.
ObjectEntry OnI2C(uint8_t type, uint8_t line, uint8_t reg, uint16_t base, uint16_t step, std::vector<uint8_t> vids) {
  ObjectEntry object;
  object.type = type;
  object.i2cLine = line;
  object.i2cAddress = kRegulator;
  object.i2cRegister = reg;
  object.baseLevel = base;
  object.step = step;
  object.vids = std::move(vids);
  return object;
}

// A VDDC object on the GPIO register's pins.
ObjectEntry OnGpio(std::vector<uint8_t> shifts, uint16_t base, uint16_t step, std::vector<uint8_t> vids,
                  uint8_t baseVid = 0) {
  ObjectEntry object;
  object.controlId = kGpioControl;
  object.gpioIndex = kGpio;
  object.gpioShifts = std::move(shifts);
  object.baseLevel = base;
  object.step = step;
  object.vids = std::move(vids);
  object.baseVid = baseVid;
  return object;
}

std::vector<uint8_t> Codes(uint8_t first, size_t count) {
  std::vector<uint8_t> codes(count);
  for (size_t i = 0; i < count; ++i) codes[i] = static_cast<uint8_t>(first + i);
  return codes;
}

// A regulator on each line: {line, {{register, code}, ...}}.
using Regulators = std::vector<std::pair<uint32_t, std::vector<std::pair<uint8_t, uint8_t>>>>;

struct Adapter {
  std::vector<uint8_t> image = {};  // empty: the ROM aperture reads all ones
  Regulators regulators = {};
  std::string family = "talmo";
  uint16_t device = 0x9400;
  std::string changes = "{}";
};

class ToolVoltage : public ::testing::Test {
 protected:
  ToolBoard& Board(const std::vector<Adapter>& adapters) {
    std::vector<BoardAdapter> entries;
    for (size_t slot = 0; slot < adapters.size(); ++slot) {
      const Adapter& a = adapters[slot];
      std::string changes = a.changes;
      if (!a.image.empty()) {
        const std::string rom = "bios" + std::to_string(slot) + ".rom";
        dir_.Write(rom, testing_support::AsText(a.image));
        changes = testing_support::MergedText(changes, R"({"rom_part": {"kind": "plain", "image": ")" + rom + "\"}}");
      }
      std::vector<std::pair<uint32_t, std::string>> lines;
      for (const auto& [line, registers] : a.regulators) {
        lines.push_back({line, "[" + RegisterSlave(kRegulator, registers) + "]"});
      }
      if (!lines.empty()) changes = testing_support::MergedText(changes, I2CLines(lines));
      entries.push_back({a.family, a.device, changes});
    }
    board_ = std::make_unique<ToolBoard>(entries, dir_.path().string());
    board_->machine().memory_log().Clear();
    board_->machine().memory_log().Enable(true);
    return *board_;
  }
  DeviceData* H(int slot) { return board_->Handle(slot); }
  devlib::CVoltageControl& Control(int slot) { return *board_->Device(slot).GetVoltageControl(); }
  devlib::CVoltageControl* Vid(int slot) { return board_->Device(slot).GetVIDVoltageControl(); }
  // The parameter dwords table 67 wrote on the slot's adapter since the
  // last call.
  std::vector<uint32_t> Sent(int slot) {
    sim::AccessLog& log = board_->machine().memory_log();
    std::vector<uint32_t> values;
    for (const sim::Access& access : log.entries()) {
      if (access.kind == sim::Access::Kind::MemoryWrite && access.address == RegisterBase(slot) + kWitness * 4u) {
        values.push_back(access.value);
      }
    }
    log.Clear();
    return values;
  }
  sim::RegisterFile& Registers(int slot) {
    return dynamic_cast<sim::Adapter&>(*board_->machine().pci().Find(1, static_cast<uint8_t>(slot << 3))).registers();
  }
  uint32_t Gpio(int slot) { return Registers(slot).Stored(kGpio * 4u); }
  void SetGpio(int slot, uint32_t value) { Registers(slot).Store(kGpio * 4u, value); }

  testing_support::TempDir dir_;
  std::unique_ptr<ToolBoard> board_;
};

// The object table with regulators on I2C: VDDC 800 mV + 25 mV steps (20
// entries, codes 0x40...), MVDDC by the formula (no entries, half steps of
// 10), the type-3 rail 565 mV + 5 mV (8 entries), the type-4 rail 1000 mV +
// 12 mV (6).
Bios ObjectBios() {
  return {.objects = {OnI2C(1, 1, 0x21, 800, 25, Codes(0x40, 20)),
                      [] {
                        ObjectEntry mvddc = OnI2C(2, 1, 0x22, 1500, 10, {});
                        mvddc.baseVid = 0x10;
                        mvddc.flag = 1;  // the step counts half millivolts
                        return mvddc;
                      }(),
                      OnI2C(3, 2, 0x23, 565, 5, Codes(0x80, 8)), OnI2C(4, 2, 0x24, 1000, 12, Codes(0x00, 6))}};
}

TEST_F(ToolVoltage, ObjectTableRailsAreSetInWholeMillivolts) {
  Board({{Image(ObjectBios()), {{1, {{0x21, 0x4C}, {0x22, 0x20}}}, {2, {{0x23, 0x83}, {0x24, 0xFF}}}}}});
  DeviceData* h = H(0);
  EXPECT_EQ(h->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC | kCapabilityType3Rail |
                                                  kCapabilityType4Rail});
  // Getters: entry 12 of VDDC, the MVDDC formula (0x20 - 0x10) x 5 + 1500,
  // entry 3 of the type-3 rail, a regulator reading 0xFF.
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(h, kVoltageRailVDDC)), 1.1);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(h, kVoltageRailMVDDC)), 1.58);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(h, kVoltageRailType3)), 0.58);
  EXPECT_EQ(ToolGetVoltage(h, kVoltageRailType4), 0.0L);
  Sent(0);

  // The request rounded to the millivolt goes out, not the entry's level.
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolSetVoltage(h, 1.1, kVoltageRailVDDC)), 1.1);  // read back
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{ByLevel(1, 1100)});
  devlib::CVoltageControl& control = Control(0);
  EXPECT_EQ(control.SetVDDC(1.1004, 0), devlib::StatusOk);
  EXPECT_EQ(control.SetVDDC(1.1006, 0), devlib::StatusOk);
  EXPECT_EQ(Sent(0), (std::vector<uint32_t>{ByLevel(1, 1100), ByLevel(1, 1101)}));

  // Every exact lower bound selects its entry; the last upper bound and
  // anything below the base are refused with nothing sent.
  struct Rail {
    uint32_t type;
    int (devlib::CVoltageControl::*set)(double);
    uint32_t base;
    uint32_t step;
    uint32_t entries;
  };
  const Rail rails[] = {{3, &devlib::CVoltageControl::SetType3Voltage, 565, 5, 8},
                        {4, &devlib::CVoltageControl::SetType4Voltage, 1000, 12, 6}};
  for (const Rail& rail : rails) {
    for (uint32_t i = 0; i < rail.entries; ++i) {
      const uint32_t millivolts = rail.base + i * rail.step;
      EXPECT_EQ((control.*rail.set)(millivolts / 1000.0), devlib::StatusOk) << rail.type << " " << millivolts;
      EXPECT_EQ(Sent(0), std::vector<uint32_t>{ByLevel(rail.type, millivolts)}) << rail.type << " " << millivolts;
    }
    EXPECT_EQ((control.*rail.set)((rail.base + rail.entries * rail.step) / 1000.0), devlib::StatusFail);
    EXPECT_EQ((control.*rail.set)((rail.base - 1) / 1000.0), devlib::StatusFail);
    EXPECT_EQ(Sent(0), std::vector<uint32_t>{}) << rail.type;
  }
  for (uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(control.SetVDDC((800 + 25 * i) / 1000.0, 0), devlib::StatusOk) << i;
  }
  EXPECT_EQ(control.SetVDDC(1.3, 0), devlib::StatusFail);
  EXPECT_EQ(Sent(0).size(), 20u);

  // Without entries every request in 0 to 65.535 V goes out as it is.
  EXPECT_EQ(control.SetMVDDC(66.0), devlib::StatusFail);
  EXPECT_EQ(control.SetMVDDC(-1.0), devlib::StatusFail);
  // Nor does a request that is not a number, with entries or without.
  EXPECT_EQ(control.SetMVDDC(std::numeric_limits<double>::quiet_NaN()), devlib::StatusFail);
  EXPECT_EQ(control.SetVDDC(std::numeric_limits<double>::quiet_NaN(), 0), devlib::StatusFail);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{});
  EXPECT_EQ(control.SetMVDDC(65.535), devlib::StatusOk);
  EXPECT_EQ(control.SetMVDDC(0.0), devlib::StatusOk);
  EXPECT_EQ(Sent(0), (std::vector<uint32_t>{ByLevel(2, 65535), ByLevel(2, 0)}));

  // A copy reads the same rails.
  std::unique_ptr<devlib::CVoltageControl> copy(control.Clone());
  EXPECT_DOUBLE_EQ(copy->GetType3Voltage(), 0.58);
}

TEST_F(ToolVoltage, ObjectWalkTakesTheLaterObjectEndsAtSizeZeroAndDropsWhatOverrunsTheTable) {
  ObjectEntry type4 = OnI2C(4, 1, 0x34, 1000, 10, {0x01, 0x25});
  type4.size = 0;
  ObjectEntry overrun = OnI2C(2, 1, 0x33, 1500, 10, {0x05, 0x06});
  overrun.entryCount = 40;
  // A type-4 object of which the table holds 10 bytes; the table ends
  // where the 64 KB image ends.
  Bios cut = {.objects = {OnI2C(1, 1, 0x32, 900, 50, Codes(0x50, 4))}};
  const std::vector<uint8_t> type4Bytes = tools::voltage::ObjectBytes(OnI2C(4, 1, 0x34, 1000, 10, {0x05}));
  cut.tail.assign(type4Bytes.begin(), type4Bytes.begin() + 10);

  const Regulators regulators = {{1, {{0x31, 0x41}, {0x32, 0x52}, {0x33, 0x05}, {0x34, 0x05}}}};
  Board({
      {Image({.objects = {OnI2C(1, 1, 0x31, 800, 25, Codes(0x40, 4)), OnI2C(1, 1, 0x32, 900, 50, Codes(0x50, 4)),
                          OnI2C(2, 1, 0x33, 1500, 10, {0x25}), type4, OnI2C(3, 1, 0x31, 700, 10, {0x41})}}),
       regulators},
      {Image({.objects = {OnI2C(1, 1, 0x32, 900, 50, Codes(0x50, 4)), overrun, OnI2C(3, 1, 0x31, 700, 10, {0x41})}}),
       regulators},
      {ObjectTableAtTheEnd(Image(cut)), regulators},
      {Image({.objects = {OnI2C(1, 1, 0x32, 900, 50, Codes(0x50, 4))}, .setVoltage = std::nullopt}), regulators},
  });
  // The later VDDC object; MVDDC compares all eight bits, the type-4 rail
  // ignores bit 5; nothing after the object of size 0.
  EXPECT_EQ(H(0)->capabilities & kRailBits,
            uint32_t{kCapabilityVDDC | kCapabilityMVDDC | kCapabilityType4Rail});
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailVDDC)), 1.0);
  EXPECT_EQ(ToolGetVoltage(H(0), kVoltageRailMVDDC), 0.0L);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailType4)), 1.01);
  EXPECT_EQ(ToolGetVoltage(H(0), kVoltageRailType3), 0.0L);
  EXPECT_EQ(Control(0).SetType3Voltage(0.7), devlib::StatusFail);
  // The objects that overrun the table are dropped and end the walk.
  for (int slot : {1, 2}) {
    EXPECT_EQ(H(slot)->capabilities & kRailBits, uint32_t{kCapabilityVDDC}) << slot;
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(slot), kVoltageRailVDDC)), 1.0) << slot;
    EXPECT_EQ(ToolGetVoltage(H(slot), kVoltageRailMVDDC | kVoltageRailType3 | kVoltageRailType4), 0.0L) << slot;
  }
  Sent(0);
  // Without table 67 nothing is set: not supported.
  EXPECT_EQ(Control(3).SetVDDC(1.0, 0), devlib::StatusNotSupported);
  EXPECT_EQ(Sent(3), std::vector<uint32_t>{});
}

// Per-rail tables (table 32 of size 0): VDDC 800 mV + 25 mV, codes 0x10 to
// 0x1F; MVDDC 1500 mV + 50 mV in entries of two bytes, codes 5 to 8, each
// followed by a 7 (the code of entry 2); the type-3 rail, whose regulator
// does not answer.
Bios RailBios(uint8_t revision) {
  RailTable mvddc{.baseLevel = 30, .entrySize = 2, .step = 50, .i2cLine = 1, .i2cAddress = kRegulator,
                 .i2cRegister = 0x42, .codes = {5, 6, 7, 8}, .fill = 7};
  return {.rails = {{25, {.baseLevel = 16, .step = 25, .i2cLine = 1, .i2cAddress = kRegulator, .i2cRegister = 0x41,
                          .codes = Codes(0x10, 16)}},
                    {26, mvddc},
                    {29, {.baseLevel = 20, .step = 10, .i2cLine = 2, .i2cAddress = kRegulator, .i2cRegister = 0x43,
                          .codes = Codes(0, 4)}}},
          .revision = revision};
}

TEST_F(ToolVoltage, PerRailTablesSetByLevelOrEntryNumberAsTheRevisionSays) {
  const Regulators regulators = {{1, {{0x41, 0x3F}, {0x42, 0x07}}}};
  Bios broken = RailBios(2);
  broken.setVoltage = tools::qupa::CommandTable(0, 4).Raw({0}).Body();
  Bios absent = RailBios(2);
  absent.setVoltage = std::nullopt;
  Board({{Image(RailBios(1)), regulators},
         {Image(RailBios(2)), regulators},
         {Image(RailBios(3)), regulators},
         {Image(broken), regulators},
         {Image(absent), regulators}});
  for (int slot = 0; slot < 5; ++slot) {
    // 0x1F stands for 0x3F on VDDC (bit 5 ignored): entry 15. The type-3
    // regulator reads 0xFF: no rail.
    EXPECT_EQ(H(slot)->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC}) << slot;
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(slot), kVoltageRailVDDC)), 1.175) << slot;
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(slot), kVoltageRailMVDDC)), 1.6) << slot;
    EXPECT_EQ(ToolGetVoltage(H(slot), kVoltageRailType3), 0.0L) << slot;
  }
  Sent(0);
  // The getters left VDDC on its last entry; a set to it is still sent.
  struct Case {
    int slot;
    int status;
    std::vector<uint32_t> sent;  // VDDC 1.175 V, then MVDDC 1.6 V, then VDDC 0.8 V
  };
  const Case cases[] = {
      {0, devlib::StatusOk, {ByIndex(1, 15), ByIndex(2, 2), ByIndex(1, 0)}},
      {1, devlib::StatusOk, {ByLevel(1, 1175), ByLevel(2, 1600), ByLevel(1, 800)}},
      {2, devlib::StatusFail, {}},
      {3, devlib::StatusFail, {}},
      {4, devlib::StatusNotSupported, {}},
  };
  for (const Case& c : cases) {
    devlib::CVoltageControl& control = Control(c.slot);
    EXPECT_EQ(control.SetVDDC(1.175, 0), c.status) << c.slot;
    EXPECT_EQ(control.SetMVDDC(1.6), c.status) << c.slot;
    EXPECT_EQ(control.SetVDDC(0.8, 0), c.status) << c.slot;
    EXPECT_EQ(Sent(c.slot), c.sent) << c.slot;
    EXPECT_EQ(control.SetMVDDC(1.7), devlib::StatusFail) << c.slot;  // past the last entry
    EXPECT_EQ(control.SetType3Voltage(1.0), devlib::StatusFail) << c.slot;
    EXPECT_EQ(Sent(c.slot), std::vector<uint32_t>{}) << c.slot;
  }
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolSetVoltage(H(0), 1.6, kVoltageRailMVDDC)), 1.6);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{ByIndex(2, 2)});
}

TEST_F(ToolVoltage, VidControlSetsVddcOnTheGpioPins) {
  ObjectEntry map = OnGpio({4, 2}, 800, 25, {3, 3, 2, 1});
  ObjectEntry formula = OnGpio({0, 1, 2, 3}, 800, 25, {}, 2);
  ObjectEntry onePin = OnGpio({0, 40, 1}, 800, 100, {});
  ObjectEntry narrow = OnGpio({0, 1}, 800, 100, {1, 8});
  ObjectEntry mvddc = OnGpio({0, 1}, 800, 100, {});
  mvddc.type = 2;
  Board({{Image({.objects = {OnI2C(1, 1, 0x21, 700, 25, Codes(0x40, 4)), map}})},
         {Image({.objects = {formula}}), {}, "quessa", 0x9440},
         {Image({.objects = {onePin}})},
         {Image({.objects = {narrow}})},
         {Image({.objects = {OnI2C(1, 1, 0x21, 700, 25, Codes(0x40, 4)), mvddc}})}});
  EXPECT_EQ(H(0)->capabilities & kVidBits, uint32_t{kCapabilityVIDVoltage});
  EXPECT_EQ(H(1)->capabilities & kVidBits, kVidBits);
  EXPECT_EQ(H(4)->capabilities & kVidBits, 0u);
  EXPECT_EQ(Vid(4), nullptr);
  EXPECT_EQ(ToolGetVoltage(H(4), kVoltageRailVIDGet), 0.0L);

  // VIDs 3, 3, 2, 1 map {1: 875, 2: 850, 3: 800}; VID bit 0 on register bit
  // 4, bit 1 on bit 2.
  const struct {
    uint32_t pins;
    long double volts;
  } reads[] = {{0x00, 0.0L}, {0x10, 0.875L}, {0x04, 0.85L}, {0x14, 0.8L}};
  for (const auto& read : reads) {
    SetGpio(0, 0xABCDEF00u | read.pins);
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailVIDVDDC)),
                     static_cast<double>(read.volts))
        << read.pins;
    // The voltage control reads the later VDDC object, on the same pins:
    // the first entry with the VID.
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailVDDC)), static_cast<double>(read.volts))
        << read.pins;
  }
  const struct {
    double volts;
    uint32_t pins;
  } writes[] = {{0.86, 0x04}, {0.79, 0x14}, {2.0, 0x10}, {0.85, 0x04}};
  for (const auto& write : writes) {
    SetGpio(0, 0xFFFFFFFFu);
    EXPECT_EQ(Vid(0)->SetVDDC(write.volts, kVoltageRailVIDVDDC), devlib::StatusOk) << write.volts;
    EXPECT_EQ(Gpio(0), 0xFFFFFFEBu | write.pins) << write.volts;
  }
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolSetVoltage(H(0), 0.86, kVoltageRailVIDVDDC)), 0.85);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailVIDGet)), kMaxVddc / 1000.0);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{6});  // {6, 0, 0}

  // The formula counts up from the base VID: 0.9 V is 4 steps, VID 6; 1.7 V
  // would need 36 steps.
  SetGpio(1, 0x100);
  EXPECT_EQ(Vid(1)->SetVDDC(0.9, 0), devlib::StatusOk);
  EXPECT_EQ(Gpio(1), 0x106u);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(1), kVoltageRailVIDVDDC)), 0.9);
  EXPECT_EQ(Vid(1)->SetVDDC(1.7, 0), devlib::StatusFail);
  EXPECT_EQ(Vid(1)->SetVDDC(-0.5, 0), devlib::StatusFail);
  EXPECT_EQ(Vid(1)->SetVDDC(std::numeric_limits<double>::quiet_NaN(), 0), devlib::StatusFail);
  const uint32_t pins = Gpio(0);
  EXPECT_EQ(Vid(0)->SetVDDC(std::numeric_limits<double>::quiet_NaN(), 0), devlib::StatusFail);
  EXPECT_EQ(Gpio(0), pins);
  EXPECT_EQ(Gpio(1), 0x106u);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(1), kVoltageRailVIDGet)), kMaxVddc / 1000.0);

  // A shift of 40 ends the pin list: one pin, so VID 2 does not fit.
  SetGpio(2, 0x2);
  EXPECT_EQ(Vid(2)->SetVDDC(0.9, 0), devlib::StatusOk);
  EXPECT_EQ(Gpio(2), 0x3u);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(2), kVoltageRailVIDVDDC)), 0.9);
  EXPECT_EQ(Vid(2)->SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(Gpio(2), 0x3u);

  // A map VID wider than the pins is refused.
  SetGpio(3, 0);
  EXPECT_EQ(Vid(3)->SetVDDC(0.95, 0), devlib::StatusFail);
  EXPECT_EQ(Gpio(3), 0u);
  EXPECT_EQ(Vid(3)->SetVDDC(0.85, 0), devlib::StatusOk);
  EXPECT_EQ(Gpio(3), 1u);
}

TEST_F(ToolVoltage, AdaptersWithoutTheirOwnTablesServeNoRail) {
  const Bios vddc = {.objects = {OnI2C(1, 1, 0x21, 800, 25, Codes(0x40, 4))}, .device = 0x9402};
  Board({{{}, {}, "dorvo", 0x7142},
         {Image(vddc), {{1, {{0x21, 0x41}}}}, "talmo", 0x9402, R"({"boot": true})"},
         {{}, {{1, {{0x21, 0x41}}}}}});
  for (int slot : {0, 2}) {
    EXPECT_EQ(H(slot)->capabilities & (kRailBits | kVidBits), 0u) << slot;
    for (uint32_t rail : {kVoltageRailVDDC, kVoltageRailMVDDC, kVoltageRailType3, kVoltageRailType4,
                          kVoltageRailVIDVDDC, kVoltageRailVIDGet}) {
      EXPECT_EQ(ToolGetVoltage(H(slot), rail), 0.0L) << slot << " " << rail;
      EXPECT_EQ(ToolSetVoltage(H(slot), 1.0, rail), 0.0L) << slot << " " << rail;
    }
  }
  EXPECT_EQ(Control(0).SetVDDC(1.0, 0), devlib::StatusFail);
  EXPECT_EQ(H(1)->capabilities & kRailBits, uint32_t{kCapabilityVDDC});
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(1), kVoltageRailVDDC)), 0.825);
}

TEST_F(ToolVoltage, TX17BoardsSetVddcThroughTheVideoBiosOnlyOnTheDualChipBoard) {
  Bios bios = {.objects = {OnI2C(1, 1, 0x21, 800, 25, Codes(0x40, 20)), OnI2C(2, 1, 0x22, 1500, 100, Codes(0, 4))}};
  const Regulators regulators = {{1, {{0x21, 0x4C}, {0x22, 0x02}}}};
  bios.device = 0x950F;
  Board({{Image(bios), regulators, "talmo", 0x950F}, {Image(bios), regulators, "talmo", 0x9501}});
  for (int slot : {0, 1}) {
    EXPECT_NE(dynamic_cast<devlib::CZembraVoltageControl*>(&Control(slot)), nullptr) << slot;
    EXPECT_EQ(H(slot)->capabilities & kRailBits, uint32_t{kCapabilityVDDC | kCapabilityMVDDC}) << slot;
    EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(slot), kVoltageRailMVDDC)), 1.7) << slot;
  }
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(0), kVoltageRailVDDC)), 1.1);
  Sent(0);
  EXPECT_EQ(Control(0).SetVDDC(1.0, 0), devlib::StatusOk);
  EXPECT_EQ(Sent(0), std::vector<uint32_t>{ByLevel(1, 1000)});
  // The Zarn board drives its VID pins instead: nothing goes to the BIOS.
  Sent(1);
  EXPECT_EQ(Control(1).SetVDDC(1.0, 0), devlib::StatusOk);
  EXPECT_DOUBLE_EQ(static_cast<double>(ToolGetVoltage(H(1), kVoltageRailVDDC)), 0.994);
  EXPECT_EQ(Sent(1), std::vector<uint32_t>{});
}

TEST_F(ToolVoltage, ABootAdapterWithABlankApertureTakesItsLegacyImage) {
  const std::string entry = devlib_test::FamilyAdapterText(
      "talmo", 0x9400, 0,
      I2CLines({{1, "[" + RegisterSlave(kRegulator, {{0x21, 0x41}}) + "]"}}));
  testing_support::InstalledMachine m(testing_support::PlatformWith("{}", testing_support::ListOf({entry})));
  const std::vector<uint8_t> legacy = Image({.objects = {OnI2C(1, 1, 0x21, 800, 25, Codes(0x40, 4))}});
  std::memcpy(&m->conventional()[0xC0000], legacy.data(), legacy.size());
  {
    devlib::CTalmoGraphicsDevice device(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
    EXPECT_EQ(device.GetDeviceData()->capabilities & kRailBits, uint32_t{kCapabilityVDDC});
    EXPECT_DOUBLE_EQ(device.GetVoltageControl()->GetVDDC(0), 0.825);
  }
  devlib::SetCurrentDevice(nullptr);
}

}  // namespace
