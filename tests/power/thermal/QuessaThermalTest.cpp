// The thermal controllers of a Quessa TX20 adapter through KT_Initialize and
// the KHM_ entry points: the chip's own sensor with the chip's SMC (its
// message log, and what a stopped or silent SMC costs), the I2C sensors of
// the adapter's line, and the thermal-interrupt sources of each.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "sim/engines/Smc.h"
#include "power/support/ExtendedHost.h"
#include "power/support/I2CHostEntries.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Device;
using power_test::Slot;

constexpr uint8_t kInternal = 8;
// Written into the BIOS as fanParameters; the driver takes it as the fan's tachometer pulses per
// revolution.
constexpr uint8_t kPulses = 2;
constexpr uint32_t kDividerWord = 0x8520;  // what table 60 answers in parameter dword 1
// The least time, in the machine clock's units, that a start against an SMC that never answers
// must take before it fails.
constexpr uint64_t kAboutASecond = 900'000'000;

// A boot state and a state of two levels, the thermal controller given; fans
// of 500 to 4000 RPM.
std::vector<uint8_t> Bios(uint8_t type, uint8_t address) {
  KinetraTable table;
  // The first state is the boot state (kBoot in its non-clock row), the second uses both
  // clock-info rows.
  table.states = {{0, 0, 0}, {1, 0, 1}};
  table.clockInfos = {{.engineClock = 10000, .memoryClock = 30000, .vddc = 900, .flags = 1},
                      {.engineClock = 50000, .memoryClock = 40000, .vddc = 1000}};
  table.nonClocks = {{.classification = 1 << 3 | 1}, {.classification = 5}};
  table.thermal = {.type = type,
                   .i2cLine = static_cast<uint8_t>(type == kInternal ? 0 : power_test::kSensorLine),
                   .i2cAddress = address,
                   .fanParameters = kPulses,
                   .minFan = 5,
                   .maxFan = 40};
  FirmwareInfo firmware;
  firmware.defaultEngineClock = 10000;
  firmware.defaultMemoryClock = 30000;
  firmware.bootVddc = 900;
  firmware.referenceClock = 10000;  // the board's 100 MHz crystal
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9440).BiosSize(0x10000).DataTable(4, FirmwareInfoBody(firmware), 1, 4).DataTable(
      15, KinetraTableBody(table));
  // Replaces the readers' table 60: it moves the dword at kDividerWord (Reg counts dwords, hence
  // the / 4) into parameter 1 and ORs 0x03000000 into parameter 0, so Start's write to
  // kDividerWord decides what the table answers.
  auto tables = power_test::ReaderCommandTables();
  tables[60] = CommandTable(0, 8).Do(Op::Move, PS(1), Reg(kDividerWord / 4)).Do(Op::Or, PS(0), Imm(0x03000000)).End().Body();
  for (const auto& [index, body] : tables) builder.CommandTable(index, body);
  return builder.Build();
}

// The interrupt registrations a host sees: the source of each.
std::vector<uint32_t>& Sources() {
  // Static so that the plain callback below can reach it; it is shared by every case, so each test
  // clears it before it registers.
  static std::vector<uint32_t> sources;
  return sources;
}
// Has the host's RegisterInterrupt signature, records only the source and answers OK so that the
// library goes on.
KT_Result RecordInterrupt(KECI_Handle, KECI_InterruptRecord*, uint32_t source, uint32_t) {
  Sources().push_back(source);
  return KT_Result_OK;
}

// Each Start makes a fresh host, BIOS and library instance, so one test can loop over several
// controllers.
class QuessaThermal : public ::testing::Test {
 protected:
  // The library on the slot's adapter as powered on (DPM off, the SMC
  // stopped, the fan in its power-on mode), its BIOS naming the controller;
  // with dpm, dynamic state management enabled, which boots the SMC.
  void Start(Slot slot, uint8_t type, uint8_t address, bool dpm) {
    // Tears down any earlier case first, so that a case loop can call Start again without leaking
    // an instance or keeping the old host's table.
    Finish();
    slot_ = slot;
    host_.emplace();
    power_test::InstallI2CEntries(*host_);
    bios_.emplace(slot, Bios(type, address));
    power_test::Select(slot);
    power_test::LogAssertions();
    // The TX20 register defaults come first, then the writes below override single registers, so
    // their order matters.
    for (const auto& [offset, value] : power_test::Tx20Registers()) Write(offset, value);
    Write(399 * 4, 0);
    // Leaves the SMC stopped; only the dpm path below boots it.
    Write(sim::Smc::kControl, 0);
    Write(kDividerWord, 0x01012D03);
    // 0xC8 is 200, the full scale that the percentage checks scale against.
    Write(0x770, 0xC8);
    // The fan's power-on mode; StopThermalController and reset are checked against this 0x1010.
    Write(0x774, 0x1010);
    // calloc zeroes the instance and matches the std::free in Finish.
    instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
    // KT_Initialize reports success as 1, not as KT_Result_OK.
    ASSERT_EQ(KT_Initialize(instance_, 0), 1);
    ASSERT_EQ(instance_->active, 1);
    hw_ = instance_->hwMgr;
    ASSERT_EQ(hw_->thermalControllerType, type);
    if (!dpm) return;
    // Room for the state header up to hardware plus 64 bytes for the back end's hardware part;
    // entry 0 is the boot state.
    KT_PowerState* boot = static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64));
    ASSERT_EQ(KHM_GetKinetraTableEntry(hw_, 0, boot), KT_Result_OK);
    const KT_Result enabled = KHM_EnableDynamicStateManagement(hw_, boot->hardware);
    // Freed before the assertion, so a failed enable does not leak the buffer.
    std::free(boot);
    ASSERT_EQ(enabled, KT_Result_OK);
    ASSERT_EQ(Smc().boot(), sim::Smc::Boot::kRunning);
  }
  void Finish() {
    // KT_UnInitialize runs only if initialization got as far as a hardware manager; std::free of a
    // null pointer does nothing.
    if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
    std::free(instance_);
    instance_ = nullptr;
    hw_ = nullptr;
    bios_.reset();
    host_.reset();
  }
  void TearDown() override { Finish(); }

  sim::Smc& Smc() {
    // The adapter sits on bus 1 at device number slot, function 0; a reference dynamic_cast throws
    // if the device is of another type.
    auto& adapter = dynamic_cast<sim::Adapter&>(*power_test::Machine().pci().Find(1, static_cast<uint8_t>(slot_ << 3)));
    return *dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).smc();
  }
  uint32_t Read(uint32_t offset) { return Device(slot_).ReadReg32(offset); }
  void Write(uint32_t offset, uint32_t value) { Device(slot_).WriteReg32(offset, value); }
  KT_Result StartController(int32_t low, int32_t high) {
    const KHM_TemperatureRange range{low, high};
    return KHM_StartThermalController(hw_, &range);
  }

  Slot slot_ = power_test::kQuessa;
  std::optional<power_test::ExtendedHost> host_;
  std::optional<power_test::ScopedBios> bios_;
  KT_Instance* instance_ = nullptr;
  KHM_HwMgr* hw_ = nullptr;
};

TEST_F(QuessaThermal, TheChipsSensorTellsTheRunningSmcAndDrivesTheFan) {
  Start(power_test::kQuessa, kInternal, 0, true);
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  // Starting the controller on a running SMC sends it message 0x16 last.
  EXPECT_EQ(Smc().messages().back(), 0x16);
  EXPECT_EQ(Read(0x734) >> 8 & 0x3FFFF, 90u);  // 461: high 90, low 0, alerts unmasked
  EXPECT_EQ(Read(0x72C) >> 14 & 0xFF, 90u);     // 459

  power_test::ChipSensor(power_test::kQuessa).SetTemperature(62500);
  int32_t temperature = 0;
  EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_OK);
  EXPECT_EQ(temperature, 62500);

  // 40 % of the full scale 200 drives duty 80.
  ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 40), KT_Result_OK);
  // 40 % of 200 is 80.
  EXPECT_EQ(Read(0x76C) & 0xFF, 80u);
  uint32_t value = 0;
  EXPECT_EQ(KHM_GetFanSpeedPercent(hw_, &value), KT_Result_OK);
  EXPECT_EQ(value, 40u);
  // 1500 RPM at the 100 MHz reference is a target period of 50 x 8.
  ASSERT_EQ(KHM_SetFanSpeedRPM(hw_, 1500), KT_Result_OK);
  // With reference 10000: 10000 × 60 / (1500 × 8) = 50.
  EXPECT_EQ(Read(0x788) >> 3, 50u);
  EXPECT_EQ(KHM_GetFanSpeedRPM(hw_, &value), KT_Result_OK);
  EXPECT_EQ(value, 1500u);

  // Counted before the stop, so that the check after it shows that the stop sent nothing.
  const size_t messages = Smc().messages().size();
  EXPECT_EQ(KHM_StopThermalController(hw_), KT_Result_OK);
  // The fan's mode and value bits go back to the power-on 0x1010 written in Start.
  EXPECT_EQ(Read(0x774) & 0x38FF, 0x1010u);
  // Both alert bits (24-25) set: the alerts are masked again.
  EXPECT_EQ(Read(0x734) >> 24 & 3, 3u);
  EXPECT_EQ(Smc().messages().size(), messages) << "masking the alerts tells the SMC nothing";
}

// A stopped SMC (DPM never enabled) and an SMC on a board that boots it but never answers must
// both fail the same way.
TEST_F(QuessaThermal, AnSmcThatNeverAnswersFailsTheStartAfterAboutASecond) {
  const struct {
    const char* name;
    Slot slot;
    bool dpm;
  } cases[] = {
      {"stopped", power_test::kQuessa, false},
      {"silent", power_test::kTx20Silent, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.slot, kInternal, 0, c.dpm);
    // Masked beforehand, so that the check after the failed start shows the start still unmasked
    // them.
    Write(0x734, 3u << 24);
    const uint64_t before = power_test::Machine().clock().Now();
    EXPECT_EQ(StartController(0, 90000), KT_Result_Failed);
    EXPECT_GE(power_test::Machine().clock().Now() - before, kAboutASecond);
    EXPECT_EQ(Smc().messages().back(), 0x16);
    EXPECT_EQ(Read(0x734) >> 24 & 3, 0u) << "the alerts are unmasked all the same";
  }
}

// Each I2C part's simulated sensor has a fixed temperature; all three run with DPM off, so no SMC
// is involved.
TEST_F(QuessaThermal, TheAdaptersI2CSensorsThroughTheirDrivers) {
  const struct {
    const char* name;
    uint8_t type;
    uint8_t address;
    int32_t temperature;
  } cases[] = {
      {"ADT7473", 9, power_test::kAdt7473, 45250},
      {"LM63", 1, power_test::kLm63, 25375},
      {"LM64", 5, power_test::kLm64, 25375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(power_test::kQuessa, c.type, c.address, false);
    ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
    int32_t temperature = 0;
    EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_OK);
    EXPECT_EQ(temperature, c.temperature);
    ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 50), KT_Result_OK);
    uint32_t percent = 0;
    EXPECT_EQ(KHM_GetFanSpeedPercent(hw_, &percent), KT_Result_OK);
    EXPECT_EQ(percent, 50u);
    EXPECT_EQ(KHM_StopThermalController(hw_), KT_Result_OK);
  }
}

// The chip's own sensor registers two interrupt sources, and every I2C part registers one and the
// same source.
TEST_F(QuessaThermal, TheThermalInterruptTakesTheSourcesOfItsController) {
  const struct {
    uint8_t type;
    uint8_t address;
    std::vector<uint32_t> sources;
  } cases[] = {
      {kInternal, 0, {0xFF00002C, 0xFF00002D}},
      {9, power_test::kAdt7473, {0x80020000}},
      {1, power_test::kLm63, {0x80020000}},
      {5, power_test::kLm64, {0x80020000}},
  };
  for (const auto& c : cases) {
    Start(power_test::kQuessa, c.type, c.address, false);
    // host_ is made anew by each Start, so the recording entry must be installed after Start.
    host_->Table().RegisterInterrupt = RecordInterrupt;
    Sources().clear();
    const KHM_ThermalInterruptInfo info{1, 2};
    EXPECT_EQ(KHM_RegisterThermalInterrupt(hw_, &info), KT_Result_OK);
    // int{} prints the type as a number instead of as a uint8_t character.
    EXPECT_EQ(Sources(), c.sources) << int{c.type};
  }
}

}  // namespace
