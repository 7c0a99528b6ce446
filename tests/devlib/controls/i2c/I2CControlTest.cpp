// The I2C controls of the three families on sim adapters brought up through
// ToolInitialize: line lists and the pull-up test, transfers to an EEPROM and
// a register-file slave through each engine, chunk boundaries and the
// START/STOP/repeated-START placement seen on the bus, not-acknowledged and
// time-out results from each fault after their limits in virtual time, the
// bus clock settings, and counts the engines cannot carry.

#include <gtest/gtest.h>

#include <vector>

#include "../../devices/FamilyMachines.h"
#include "I2CBoard.h"
#include "devlib/controls/clock/CClockControl.h"
#include "devlib/controls/i2c/CDorvoI2CControl.h"
#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/controls/i2c/CTalmoI2CControl.h"
#include "devlib/controls/i2c/CZembraI2CControl.h"
#include "devlib/core/Delay.h"
#include "devlib/devices/CDorvoGraphicsDevice.h"
#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"
#include "sim/i2c/I2CEeprom.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "sim/config/MachineConfig.h"
#include "sim/file/MachineFile.h"
#include "support/AdapterMachines.h"

using namespace devlib_test;
using devlib::CI2CControl;

namespace {

CI2CControl& I2C(Slot slot) { return *Device(slot).GetI2CControl(); }

sim::I2CRegisterDevice& Sensor(Slot slot, uint32_t line) {
  return dynamic_cast<sim::I2CRegisterDevice&>(*Ddc(slot).Slave(line, kSensor));
}
sim::I2CEeprom& Eeprom(Slot slot, uint32_t line) {
  return dynamic_cast<sim::I2CEeprom&>(*Ddc(slot).Slave(line, kEeprom));
}

uint64_t Now() { return Machine().clock().Now(); }

// A control whose engine serves the line, and the line.
struct Road {
  const char* name;
  Slot slot;
  uint32_t line;
};
// The Dorvo control's arbitrated road (ReadRegister, ReadI2CData,
// WriteI2CData) works on the current line; its plain road on line 0.
const Road kRoads[] = {
    {"dorvo", kDorvo, 0},          {"dorvo line 2", kDorvo, 2},          {"dorvo unarbitrated", kDorvoNoArbiter, 0},
    {"talmo", kTalmo, 1},          {"zembra generic", kZembra, 0},       {"zembra generic 4", kZembra, 4},
    {"zembra dc", kZembra, 3},     {"quessa generic 6", kQuessa, 6},     {"quessa dc", kQuessa, 3},
};

TEST(I2CControl, LinesAfterConstruction) {
  struct Case {
    Slot slot;
    std::vector<uint32_t> lines;
    int32_t current;
  };
  // The current line is the one the device's sensor probes used last: the
  // converter's line on the TX17 (3) and the Quessa (1).
  for (const Case& c : {Case{kDorvo, {0, 1, 2}, 2}, Case{kTalmo, {0, 1, 2}, 2}, Case{kZembra, {0, 2, 4, 3}, 3},
                        Case{kQuessa, {0, 1, 2, 3, 6, 4}, 1}}) {
    CI2CControl& i2c = I2C(c.slot);
    EXPECT_EQ(*i2c.GetI2CLines(), c.lines) << c.slot;
    EXPECT_EQ(i2c.GetCurrentLine(), c.current) << c.slot;
  }
  // The pull-up test leaves the pads as it found them.
  sim::GpioPads& pads = Ddc(kZembra).Pads(1);
  EXPECT_EQ(pads.Read(pads.base() + sim::GpioPads::kEnable), 0u);
  // Talmo and Zembra controls answer "no valid line" until a listed line is
  // selected; line 1 of the Zembra board has no pull-ups and stays refused.
  for (const Slot slot : {kTalmo, kZembra}) {
    auto fresh = std::unique_ptr<CI2CControl>(I2C(slot).Clone());
    const uint8_t probe[1] = {kSensor};
    uint8_t byte = 0;
    fresh->SelectLine(slot == kTalmo ? 3 : 1);
    EXPECT_EQ(fresh->Write(1, probe, devlib::I2CModeStartStop), devlib::I2CNoValidLine) << slot;
    EXPECT_EQ(fresh->Read(kSensor | 1, 1, &byte, devlib::I2CModeStartStop), devlib::I2CNoValidLine) << slot;
    EXPECT_EQ(fresh->GetStatus(), devlib::I2CNoValidLine) << slot;
  }
  EXPECT_EQ(TakeTrace(kZembra, 1), "");
}

TEST(I2CControl, CloneIsIndependent) {
  CI2CControl& original = I2C(kQuessa);
  original.SelectLine(6);
  std::unique_ptr<CI2CControl> copy(original.Clone());
  copy->SelectLine(3);
  EXPECT_EQ(original.GetCurrentLine(), 6);
  EXPECT_EQ(copy->GetCurrentLine(), 3);
  EXPECT_EQ(*copy->GetI2CLines(), *original.GetI2CLines());
  copy.reset();
  EXPECT_EQ(original.GetI2CLines()->size(), 6u);
}

TEST(I2CControl, RegistersAndEepromThroughEveryEngine) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    const uint8_t write[] = {kSensor, 0x10, 0xC1, 0xC2, 0xC3};
    ASSERT_EQ(i2c.WriteI2CData(write, 5, devlib::I2CModeStartStop), 0u);
    EXPECT_EQ(Sensor(road.slot, road.line).Register(0x11), 0xC2);
    uint8_t back[3] = {};
    ASSERT_EQ(i2c.ReadRegister(kSensor, 0x10, back, 3), 0u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{0xC1, 0xC2, 0xC3}));

    const uint8_t page[] = {kEeprom, 0x20, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(i2c.WriteI2CData(page, sizeof page, devlib::I2CModeStartStop), 0u);
    devlib::DelayMilliseconds(6);  // the EEPROM's write cycle
    uint8_t stored[8] = {};
    ASSERT_EQ(i2c.ReadRegister(kEeprom, 0x20, stored, 8), 0u);
    const std::vector<uint8_t> contents = Eeprom(road.slot, road.line).Save();
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 8), std::vector<uint8_t>(contents.begin() + 0x20, contents.begin() + 0x28));
    EXPECT_EQ(contents[0x27], 8);
    TakeTrace(road.slot, road.line);
  }
}

TEST(I2CControl, PlainDorvoTransfersUseLineZeroAndTheStatus) {
  devlib::CDorvoI2CControl& i2c = dynamic_cast<devlib::CDorvoI2CControl&>(I2C(kDorvo));
  // The device sets no clock: the arbitrated road programs the plain road's
  // factor and prescale.
  EXPECT_EQ(i2c.GetClockWord(), devlib::CDorvoI2CControl::kDefaultClockWord);
  TakeTrace(kDorvo, 0);  // the device's sensor probes
  i2c.SelectLine(2);
  const uint8_t probe[] = {kSensor};
  AdapterOf(kDorvo).registers().Write(0x494, 0x10, 4);
  EXPECT_EQ(i2c.WriteI2CData(probe, 1, devlib::I2CModeStartStop), 0u);
  EXPECT_EQ(AdapterOf(kDorvo).registers().Stored(0x7D3C) >> 16, 0x2A2Au);
  EXPECT_EQ(AdapterOf(kDorvo).registers().Read(0x494, 4), 0x10u);  // restored after the transfer
  TakeTrace(kDorvo, 2);
  const uint8_t write[] = {kSensor, 0x40, 9, 8, 7};
  EXPECT_EQ(i2c.Write(5, write, devlib::I2CModeStartStop), 0u);
  EXPECT_EQ(i2c.GetStatus(), 0u);
  EXPECT_EQ(Sensor(kDorvo, 0).Register(0x42), 7);
  EXPECT_EQ(TakeTrace(kDorvo, 0), "S 98 40 09 08 07 P");
  // A refused address: status 1 and a buffer of 0xFF.
  uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(i2c.Read(kNobody | 1, 4, buffer, devlib::I2CModeStartStop), 1u);
  EXPECT_EQ(i2c.GetStatus(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), std::vector<uint8_t>(4, 0xFF));
  TakeTrace(kDorvo, 0);
}

TEST(I2CControl, ChunkBoundariesAndStartStopPlacement) {
  TakeTrace(kDorvo, 0);  // the device's sensor probes
  for (uint8_t i = 0; i < 32; ++i) Sensor(kDorvo, 0).SetRegister(0x80 + i, static_cast<uint8_t>(0xA0 + i));
  auto& dorvoEngine = dynamic_cast<sim::ChipDorvo&>(*AdapterOf(kDorvo).chip()).i2c();
  devlib::CDorvoI2CControl& dorvo = dynamic_cast<devlib::CDorvoI2CControl&>(I2C(kDorvo));
  const uint8_t pointer[] = {kSensor, 0x80};
  ASSERT_EQ(dorvo.Write(2, pointer, devlib::I2CModeStartStop), 0u);
  TakeTrace(kDorvo, 0);
  // A 20-byte read: every byte arrives, in two chunks; one START with the
  // address, one STOP after the last byte, which the master refuses.
  const uint64_t before = dorvoEngine.transfers();
  uint8_t twenty[20] = {};
  ASSERT_EQ(dorvo.Read(kSensor | 1, 20, twenty, devlib::I2CModeStartStop), 0u);
  EXPECT_EQ(dorvoEngine.transfers() - before, 2u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(twenty[i], 0xA0 + i) << i;
  const std::string trace = TakeTrace(kDorvo, 0);
  EXPECT_EQ(trace.substr(0, 5), "S 99 ");
  EXPECT_EQ(trace.substr(trace.size() - 6), "rB3- P");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), 'S'), 1);

  // The generic engine: a 16-byte write (address and 15 bytes, then 1 with
  // STOP); a 3-byte write in START-only mode still ends with STOP; a 20-byte
  // read in chunks of 15 and 5 with more-follows between them.
  auto& generic = *dynamic_cast<sim::ChipTalmo&>(*AdapterOf(kZembra).chip()).genericI2C();
  CI2CControl& zembra = I2C(kZembra);
  zembra.SelectLine(0);
  TakeTrace(kZembra, 0);  // the device's sensor probes
  std::vector<uint8_t> sixteen = {kSensor, 0x00};
  for (uint8_t i = 0; i < 15; ++i) sixteen.push_back(static_cast<uint8_t>(0x60 + i));
  uint64_t chunks = generic.chunks();
  ASSERT_EQ(zembra.Write(17, sixteen.data(), devlib::I2CModeStartStop), 0u);
  EXPECT_EQ(generic.chunks() - chunks, 2u);
  EXPECT_EQ(TakeTrace(kZembra, 0), "S 98 00 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E P");
  const uint8_t three[] = {kSensor, 0x30, 0x33};
  ASSERT_EQ(zembra.Write(3, three, devlib::I2CModeStartOnly), 0u);
  EXPECT_EQ(TakeTrace(kZembra, 0), "S 98 30 33 P");
  chunks = generic.chunks();
  uint8_t read[20] = {};
  ASSERT_EQ(zembra.ReadRegister(kSensor, 0x00, read, 20), 0u);
  EXPECT_EQ(generic.chunks() - chunks, 3u);
  EXPECT_EQ(read[0], 0x60);
  EXPECT_EQ(read[14], 0x6E);
  const std::string generic_read = TakeTrace(kZembra, 0);
  EXPECT_EQ(generic_read.substr(0, 16), "S 98 00 P S 99 r");  // no repeated START on a generic line
  EXPECT_EQ(std::count(generic_read.begin(), generic_read.end(), '-'), 1);
}

TEST(I2CControl, ReadRegisterUsesARepeatedStartOnTheOtherEngines) {
  for (const Road& road : {Road{"dorvo", kDorvo, 0}, Road{"talmo", kTalmo, 1}, Road{"zembra dc", kZembra, 3}}) {
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    TakeTrace(road.slot, road.line);
    uint8_t two[2] = {};
    ASSERT_EQ(i2c.ReadRegister(kSensor, 0x00, two, 2), 0u) << road.name;
    EXPECT_EQ(TakeTrace(road.slot, road.line), "S 98 00 Sr 99 r4D r5A- P") << road.name;
    EXPECT_EQ(two[1], 0x5A) << road.name;
  }
}

TEST(I2CControl, NotAcknowledgedStopsReadRegisterOnEveryEngine) {
  for (const Road& road : kRoads) {
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    TakeTrace(road.slot, road.line);
    uint8_t buffer[2] = {0x11, 0x22};
    EXPECT_EQ(i2c.ReadRegister(kNobody, 0x00, buffer, 2) & devlib::I2C_NAK, devlib::I2C_NAK) << road.name;
    const std::string trace = TakeTrace(road.slot, road.line);
    EXPECT_EQ(trace.find("41"), std::string::npos) << road.name << ": " << trace;  // the read never started
    // A device that refuses its data.
    const uint8_t data[] = {kRefuser, 1, 2};
    EXPECT_EQ(i2c.WriteI2CData(data, 3, devlib::I2CModeStartStop) & devlib::I2C_NAK, devlib::I2C_NAK) << road.name;
    TakeTrace(road.slot, road.line);
  }
  // A Zembra control keeps no status of past transfers.
  EXPECT_EQ(I2C(kZembra).GetStatus(), 0u);
}

// Runs a transfer and returns its result and the virtual time it took.
template <typename Transfer>
std::pair<uint32_t, uint64_t> Timed(Transfer transfer) {
  const uint64_t start = Now();
  const uint32_t result = transfer();
  return {result, Now() - start};
}

TEST(I2CControl, EngineFaultsEndInTimeOutsAfterTheirLimits) {
  const uint8_t data[] = {kSensor, 0x00, 0x01};
  uint8_t buffer[2] = {};
  // Dorvo, go never clears: GetStatus gives up after ten 1 ms waits.
  {
    CI2CControl& i2c = I2C(kDorvoGoStuck);
    const auto [result, ns] = Timed([&] { return i2c.Write(3, data, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, 1u);
    EXPECT_GE(ns, sim::Milliseconds(11));
    EXPECT_LT(ns, sim::Milliseconds(20));
  }
  // Dorvo, busy stays set: each poll gives up after 0x8001 status reads.
  {
    CI2CControl& i2c = I2C(kDorvoBusyStuck);
    i2c.SelectLine(0);
    const auto [result, ns] = Timed([&] { return i2c.WriteI2CData(data, 3, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, devlib::I2C_TIMEOUT);
    EXPECT_GE(ns, 0x8001 * sim::AccessCost::kMemoryReadNs);
    EXPECT_EQ(Sensor(kDorvoBusyStuck, 0).Register(0x00), 0x01);  // the bytes went out
  }
  // Dorvo, no grant: the request gives up after 0x200001 reads and the
  // transfer goes on.
  {
    CI2CControl& i2c = I2C(kDorvoNoGrant);
    i2c.SelectLine(0);
    const auto [result, ns] = Timed([&] { return i2c.WriteI2CData(data, 3, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, devlib::I2C_TIMEOUT);
    EXPECT_GE(ns, 0x200001 * sim::AccessCost::kMemoryReadNs);
    EXPECT_EQ(Sensor(kDorvoNoGrant, 0).Register(0x00), 0x01);
  }
  // Unarbitrated boards never touch the arbitration register.
  EXPECT_EQ(AdapterOf(kDorvoNoArbiter).registers().Read(0x7D50, 4), 0u);
  // Dorvo, a line without pull-ups: the engine's own time-out.
  {
    CI2CControl& i2c = I2C(kDorvo);
    i2c.SelectLine(1);
    EXPECT_EQ(i2c.ReadRegister(kSensor, 0, buffer, 2), devlib::I2C_TIMEOUT);
  }
  // Talmo, done never comes: I2C_TIMEOUT after 0x200001 status reads.
  {
    CI2CControl& i2c = I2C(kTalmoGoStuck);
    i2c.SelectLine(0);
    const auto [result, ns] = Timed([&] { return i2c.Write(3, data, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, devlib::I2C_TIMEOUT);
    EXPECT_GE(ns, 0x200001 * sim::AccessCost::kMemoryReadNs);
    EXPECT_EQ(i2c.Read(kSensor | 1, 2, buffer, devlib::I2CModeStartStop), devlib::I2C_TIMEOUT);
    EXPECT_EQ(buffer[0], 0xFF);
  }
  // Zembra: the DC engine gives up after 50001 reads, the generic engine
  // after 9 ticks of the 91 Hz clock.
  {
    CI2CControl& i2c = I2C(kZembraGoStuck);
    i2c.SelectLine(3);
    auto [result, ns] = Timed([&] { return i2c.Write(3, data, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, devlib::I2C_SW_TIMEOUT);
    EXPECT_GE(ns, 50001 * sim::AccessCost::kMemoryReadNs);
    i2c.SelectLine(0);
    std::tie(result, ns) = Timed([&] { return i2c.Read(kSensor | 1, 2, buffer, devlib::I2CModeStartStop); });
    EXPECT_EQ(result, devlib::I2C_SW_TIMEOUT);
    EXPECT_GE(ns, 9 * 1000000000ull / 91);
    EXPECT_LT(ns, 11 * 1000000000ull / 91);
  }
}

// A clock control that reports a fixed engine clock, for the Dorvo bus
// clock.
class FixedClocks : public devlib::CClockControl {
 public:
  explicit FixedClocks(devlib::CGraphicsDevice* device) : CClockControl(device) {}
  int SetClocks(int32_t, int32_t*, int32_t, int32_t*, uint32_t) override { return devlib::StatusOk; }
  int GetClocks(int32_t* engine, int32_t* memory, uint32_t) override {
    *engine = 50000;
    *memory = 40000;
    return devlib::StatusOk;
  }
  int Reserved4(int32_t, int32_t) override { return 1; }
  int Reserved5(int32_t, int32_t) override { return 1; }
  int GetDefaultClocks(int32_t*, int32_t*) override { return devlib::StatusOk; }
};

class DorvoWithClock : public devlib::CDorvoGraphicsDevice {
 public:
  DorvoWithClock() : CDorvoGraphicsDevice(1, kDorvoNoArbiter << 3, RegisterBase(kDorvoNoArbiter), 0, 0, 0, 0xE100) {
    clock.Set(std::make_unique<FixedClocks>(this));
  }
};

TEST(I2CControl, BusClockSettings) {
  Machine();
  DorvoWithClock device;
  devlib::CDorvoI2CControl dorvo(&device);
  sim::RegisterFile& dorvoRegs = AdapterOf(kDorvoNoArbiter).registers();
  struct DorvoCase {
    uint32_t kHz;
    uint32_t factor;  // 0: refused
    uint32_t prescale;
  };
  for (const DorvoCase c : {DorvoCase{100, 127, 9}, DorvoCase{250, 127, 3}, DorvoCase{251, 32, 15},
                            DorvoCase{400, 32, 9}, DorvoCase{0, 0, 0}, DorvoCase{401, 0, 0}}) {
    const uint32_t before = dorvoRegs.Stored(0x7D3C);
    const uint32_t clock = dorvo.SetClock(c.kHz);
    if (c.factor == 0) {
      EXPECT_EQ(clock, 0u) << c.kHz;
      EXPECT_EQ(dorvoRegs.Stored(0x7D3C), before) << c.kHz;
      continue;
    }
    EXPECT_EQ(dorvoRegs.Stored(0x7D3C) >> 24, c.factor) << c.kHz;
    EXPECT_EQ(dorvoRegs.Stored(0x7D3C) >> 16 & 0xFF, c.prescale) << c.kHz;
    EXPECT_EQ(clock, 500000 / (c.prescale * c.factor * 4)) << c.kHz;
    EXPECT_EQ(dorvo.GetClockWord(), c.factor << 8 | c.prescale) << c.kHz;
  }
  // Without an engine clock there is nothing to divide.
  EXPECT_EQ(I2C(kDorvo).SetClock(100), 0u);

  // Talmo and Zembra: the prescale of 50 kHz, doubled with 0x4DC bit 16,
  // and the same clock back (in Hz).
  struct Case {
    Slot slot;
    uint32_t line;
    uint32_t speedRegister;
    uint32_t prescale;
  };
  for (const Case c : {Case{kTalmo, 1, 0x7D54, 540}, Case{kZembra, 3, 0x7DB4, 135}, Case{kZembra, 0, 0x7D8C, 135}}) {
    sim::RegisterFile& regs = AdapterOf(c.slot).registers();
    CI2CControl& i2c = I2C(c.slot);
    i2c.SelectLine(c.line);
    for (const uint32_t doubling : {0u, 0x10000u}) {
      regs.Write(0x4DC, doubling, 4);
      EXPECT_EQ(i2c.SetClock(50), 50000u) << c.slot;
      EXPECT_EQ(regs.Read(c.speedRegister, 4) >> 16, doubling ? 2 * c.prescale : c.prescale) << c.slot;
    }
    EXPECT_EQ(i2c.SetClock(0), 0u);
    regs.Write(0x4DC, 0, 4);
  }
}

TEST(I2CControl, CountsTheEnginesCannotCarryAreRefusedUntouched) {
  uint8_t buffer[200] = {};
  const uint8_t data[200] = {kSensor};
  for (const Road& road : kRoads) {
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    TakeTrace(road.slot, road.line);
    const uint64_t start = Now();
    EXPECT_EQ(i2c.Write(0, data, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(i2c.Write(-5, data, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(i2c.Read(kSensor | 1, -1, buffer, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(i2c.WriteI2CData(data, 0, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_LT(Now() - start, sim::Microseconds(5)) << road.name;  // no register was touched
    EXPECT_EQ(TakeTrace(road.slot, road.line), "") << road.name;
  }
  // The display controller's FIFO: 144 bytes written, 143 read.
  for (const Road& road : {Road{"talmo", kTalmo, 1}, Road{"zembra dc", kZembra, 3}}) {
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    std::fill(buffer, buffer + 200, 0x5C);
    EXPECT_EQ(i2c.Read(kSensor | 1, 200, buffer, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(i2c.Read(kSensor | 1, 144, buffer, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(buffer[0], 0x5C);
    EXPECT_EQ(i2c.Write(145, data, devlib::I2CModeStartStop), devlib::I2CInvalidCount) << road.name;
    EXPECT_EQ(TakeTrace(road.slot, road.line), "") << road.name;
    EXPECT_EQ(i2c.Read(kSensor | 1, 143, buffer, devlib::I2CModeStartStop), 0u) << road.name;
    EXPECT_EQ(i2c.Write(144, data, devlib::I2CModeStartStop), 0u) << road.name;
    TakeTrace(road.slot, road.line);
  }
  // An address-only write is a presence probe on every line.
  for (const Road& road : kRoads) {
    CI2CControl& i2c = I2C(road.slot);
    i2c.SelectLine(road.line);
    const uint8_t present[] = {kSensor};
    const uint8_t absent[] = {kNobody};
    EXPECT_EQ(i2c.WriteI2CData(present, 1, devlib::I2CModeStartStop), 0u) << road.name;
    EXPECT_EQ(i2c.WriteI2CData(absent, 1, devlib::I2CModeStartStop) & devlib::I2C_NAK, devlib::I2C_NAK) << road.name;
    EXPECT_EQ(TakeTrace(road.slot, road.line), "S 98 P S 40- P") << road.name;
  }
}

}  // namespace

namespace {

TEST(I2CMachineFile, LinesAndSlavesThatCannotBeAreRefused) {
  struct Case {
    const char* changes;
    std::string message;
  };
  const Case cases[] = {
      {R"({"i2c_lines": [{"line": 8}]})", "I2C line 8 is not 0-7"},
      {R"({"i2c_lines": [{"line": 0, "slaves": [{"kind": "fan", "address": "0x50"}]}]})",
       "I2C slave kind \"fan\" is not one of eeprom, registers, nak"},
      {R"({"i2c_lines": [{"line": 0, "slaves": [{"kind": "nak", "address": "0x51"}]}]})",
       "I2C address 0x51 has the read bit set"},
      {R"({"i2c_lines": [{"line": 0, "slaves": [{"kind": "eeprom", "address": "0x98"}]}]})",
       "I2C EEPROM address 0x98 is not 0xA0-0xAE"},
      {R"({"faults": {"stuck": true}})", "unknown fault \"stuck\""},
      {R"({"faults": {"no_grant": true}})", "a talmo chip cannot show the fault \"no_grant\""},
      {R"({"i2c_lines": [{"line": 0, "slaves": [{"kind": "nak", "address": "0x70", "faults": {"cut_after_bytes": 2}}]}]})",
       "a nak I2C slave cannot show the fault \"cut_after_bytes\""},
  };
  for (const Case& c : cases) {
    try {
      testing_support::InstalledMachine m(devlib_test::FamilyMachine("talmo", 0x9500, c.changes));
      ADD_FAILURE() << c.message;
    } catch (const sim::MachineFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
