// The thermal controllers end to end: the ADT7473, LM63 and LM64 on the
// TX1x adapter's I2C line through the extended host's I2C call-outs (and
// the device-library host's failures), the TX1x chip's own sensor through
// KT_Initialize and the KHM_ entry points, and the TX20 chip's own sensor on
// the Quessa adapter with SMC and reference-clock services of the test's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "devlib/core/CGraphicsDevice.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/thermal/KT_LM6x.h"
#include "power/thermal/KT_ThermalController.h"
#include "power/thermal/KT_TX20Thermal.h"
#include "sim/i2c/Adt7473.h"
#include "sim/i2c/Lm63Sensor.h"
#include "power/support/ExtendedHost.h"
#include "power/support/I2CHostEntries.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Device;
using power_test::kQuessa;
using power_test::kTx1x;

// Used both for the absent-sensor tests and for the failing read in ExtendedHostI2C.
constexpr uint8_t kNoSensor = 0x5E;  // no slave answers there
constexpr uint8_t kPulses = 2;

// One state with one clock-info row on device 0x94C0, so only the thermal block differs between
// tests.
std::vector<uint8_t> ThermalBios(const KinetraThermal& thermal) {
  KinetraTable table;
  table.states = {{0, 0}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000}};
  table.nonClocks = {{.classification = 5}};
  table.thermal = thermal;
  return tools::BiosImageBuilder()
      .DeviceId(0x94C0)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(table))
      .Build();
}

// The library on the TX1x adapter whose power-state table names the
// controller (fans of 500 to 4000 RPM).
class Thermal : public ::testing::Test {
 protected:
  // With kDeviceLibrary no extended host is made: host_ stays empty and the library runs on the
  // device-library host without the I2C call-outs.
  enum class Host { kExtended, kDeviceLibrary };

  // Finish first, so that a test can start again with another controller or host inside one case
  // loop.
  void Start(uint8_t type, uint8_t address, uint8_t pulses = kPulses, Host host = Host::kExtended) {
    Finish();
    if (host == Host::kExtended) {
      host_.emplace();
      power_test::InstallI2CEntries(*host_);
    }
    const uint8_t line = type == 7 ? 0 : power_test::kSensorLine;
    bios_.emplace(kTx1x, ThermalBios({.type = type, .i2cLine = line, .i2cAddress = address, .fanParameters = pulses,
                                      .minFan = 5, .maxFan = 40}));
    power_test::Select(kTx1x);
    power_test::LogAssertions();
    instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
    // KT_Initialize reports success as 1.
    ASSERT_EQ(KT_Initialize(instance_, 0), 1);
    ASSERT_EQ(instance_->active, 1);
    hw_ = instance_->hwMgr;
  }
  void Finish() {
    if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
    std::free(instance_);
    instance_ = nullptr;
    hw_ = nullptr;
    bios_.reset();
    host_.reset();
  }
  void TearDown() override { Finish(); }

  // Sensor gives the simulated slave at that address on the TX1x line; the reference dynamic_cast
  // throws if it is not a register device.
  static sim::I2CRegisterDevice& Slave(uint8_t address) {
    return dynamic_cast<sim::I2CRegisterDevice&>(*power_test::Sensor(kTx1x, address));
  }
  static uint32_t Register(power_test::Slot slot, uint32_t offset) { return Device(slot).ReadReg32(offset); }
  static void SetRegister(power_test::Slot slot, uint32_t offset, uint32_t value) {
    Device(slot).WriteReg32(offset, value);
  }
  KT_Result StartController(int32_t low, int32_t high) {
    const KHM_TemperatureRange range{low, high};
    return KHM_StartThermalController(hw_, &range);
  }

  std::optional<power_test::ExtendedHost> host_;
  std::optional<power_test::ScopedBios> bios_;
  KT_Instance* instance_ = nullptr;
  KHM_HwMgr* hw_ = nullptr;
};

// Each case lists register values that must hold on the slave after StartController with the given
// range and pulse count.
TEST_F(Thermal, StartingLeavesTheSensorsConfigurationLimitsAndMasks) {
  const struct {
    const char* name;
    uint8_t type;
    uint8_t address;
    uint8_t pulses;
    int32_t low, high;
    std::vector<std::pair<uint8_t, uint8_t>> registers;
  } cases[] = {
      // Alerts of remote 1 unmasked, config4 bits 0-1 = 2, 0x7C bit 1, monitoring on, fan 1 at 3 pulses.
      {"ADT7473 clamped", 9, 0x5C, 3, -100000, 200000,
       {{0x4E, 0}, {0x4F, 254}, {0x74, 0xEF}, {0x75, 0xFF}, {0x7D, 0x02}, {0x7C, 0x02}, {0x40, 0x01}, {0x7B, 0x56}}},
      {"ADT7473 one degree", 9, 0x5C, 2, 50000, 50000, {{0x4E, 114}, {0x4F, 113}, {0x7B, 0x55}}},
      // ALERT mask 0xFD with the remote alerts unmasked; 0x19 and 0x21 back as they were.
      {"LM63", 1, 0x98, 2, 0, 150000,
       {{0x07, 127}, {0x13, 0}, {0x08, 0}, {0x14, 0}, {0x16, 0xE5}, {0x04, 8}, {0xBF, 1}, {0x19, 0x55}, {0x21, 0x0A}}},
      {"LM64 below zero", 5, 0x9C, 2, -500, 50000, {{0x08, 0xFF}, {0x14, 0x80}, {0x07, 50}, {0x13, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.type, c.address, c.pulses);
    EXPECT_EQ(StartController(c.low, c.high), KT_Result_OK);
    // int{} prints the register number instead of a character.
    for (const auto& [reg, value] : c.registers) EXPECT_EQ(Slave(c.address).Register(reg), value) << int{reg};
  }
  // The low limit below zero reads back as itself.
  EXPECT_EQ(LM6x_RegistersToTemperature(Slave(0x9C).Register(0x08), Slave(0x9C).Register(0x14)), -500);
}

TEST_F(Thermal, TheTemperatureIsTheSensorsInQuartersAndEighths) {
  Start(9, 0x5C);
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  auto& adt = dynamic_cast<sim::Adt7473&>(Slave(0x5C));
  // Every value is a whole number of quarter degrees (250 millidegrees), negative ones included,
  // so the reading must come back exact.
  for (const int32_t millidegrees : {-10250, 0, 63750, 191750}) {
    adt.SetTemperature(sim::Adt7473::kRemote1, millidegrees);
    // Set to 1 so that the expected 0 reading proves the call wrote the output.
    int32_t temperature = 1;
    EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_OK);
    EXPECT_EQ(temperature, millidegrees);
  }
  Start(5, 0x9C);
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  auto& lm64 = dynamic_cast<sim::Lm63Sensor&>(Slave(0x9C));
  // The LM64 is set in eighths of a degree; each eighth is 125 millidegrees, so 1023 must read
  // 127875 and -7 must read -875.
  for (const int32_t eighths : {-8, -7, 201, 1023}) {
    lm64.SetTemperature(eighths);
    int32_t temperature = 1;
    EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_OK);
    EXPECT_EQ(temperature, eighths * 125);
  }
}

// Per driver: the duty register and its value for 50 %, the mode register, mask and manual bits,
// the RPM read back, whether the fan info reports RPM, and the alert bits that must be set after
// the stop.
TEST_F(Thermal, APercentageDrivesTheFanInManualModeUntilResetOrStop) {
  const struct {
    const char* name;
    uint8_t type;
    uint8_t address;
    uint8_t dutyRegister, duty;
    uint8_t modeRegister, modeMask, manual;
    uint32_t rpm;
    uint8_t rpmInDescription;
    uint8_t alertRegister, alertBits;
  } cases[] = {
      {"ADT7473", 9, 0x5C, 0x30, 128, 0x5C, 0xE0, 0xE0, 1505, 1, 0x74, 0x10},
      {"LM63", 1, 0x98, 0x4C, 23, 0x4A, 0x20, 0x20, 2000, 0, 0x16, 0x18},
      {"LM64", 5, 0x9C, 0x4C, 23, 0x4A, 0x20, 0x20, 2000, 1, 0x16, 0x18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.type, c.address);
    ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
    sim::I2CRegisterDevice& sensor = Slave(c.address);
    // Kept before any fan write, so that reset and stop can be compared with the sensor's
    // automatic mode.
    const uint8_t automatic = sensor.Register(c.modeRegister) & c.modeMask;
    EXPECT_EQ(KHM_SetFanSpeedPercent(hw_, 101), KT_Result_BadInput);
    ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 50), KT_Result_OK);
    EXPECT_EQ(sensor.Register(c.dutyRegister), c.duty);
    EXPECT_EQ(sensor.Register(c.modeRegister) & c.modeMask, c.manual);
    uint32_t value = 0;
    EXPECT_EQ(KHM_GetFanSpeedPercent(hw_, &value), KT_Result_OK);
    EXPECT_EQ(value, 50u);
    EXPECT_EQ(KHM_GetFanSpeedRPM(hw_, &value), KT_Result_OK);
    EXPECT_EQ(value, c.rpm);
    // The I2C drivers take only percentages, so RPM writes are refused.
    EXPECT_EQ(KHM_SetFanSpeedRPM(hw_, 2000), KT_Result_NotSupported);
    KT_FanSpeedInfo info{};
    EXPECT_EQ(KHM_GetFanSpeedInfo(hw_, &info), KT_Result_OK);
    EXPECT_EQ(info.supportsPercentWrite, 1);
    EXPECT_EQ(info.supportsRPMRead, c.rpmInDescription);
    // maxRPM is 4000 (maxFan 40) only where RPM reading is reported, and 0 otherwise.
    EXPECT_EQ(info.maxRPM, c.rpmInDescription != 0 ? 4000u : 0u);

    EXPECT_EQ(KHM_ResetFanSpeedToDefault(hw_), KT_Result_OK);
    EXPECT_EQ(sensor.Register(c.modeRegister) & c.modeMask, automatic);
    // Back in manual mode before the stop, so the check after it shows that stopping also gives
    // back automatic mode.
    ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 50), KT_Result_OK);
    EXPECT_EQ(KHM_StopThermalController(hw_), KT_Result_OK);
    EXPECT_EQ(sensor.Register(c.modeRegister) & c.modeMask, automatic);
    // After the stop all of the alert bits are set again.
    EXPECT_EQ(sensor.Register(c.alertRegister) & c.alertBits, c.alertBits);
  }
}

// 0x7B takes pulses minus one in its two low bits: 2 gives 0x55, 3 gives 0x56, 4 gives 0x57; 5
// would need 4, which does not fit, so the driver writes nothing.
TEST_F(Thermal, MorePulsesThanTheAdt7473sTwoBitsHoldLeave0x7BAsItIs) {
  Start(9, 0x5C, 4);
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  EXPECT_EQ(Slave(0x5C).Register(0x7B), 0x57);
  // The simulated slave keeps its registers across Start, so it is set back to 0x55 first;
  // otherwise the 4-pulse 0x57 would mask a write.
  Slave(0x5C).SetRegister(0x7B, 0x55);
  Start(9, 0x5C, 5);
  // The mark comes before the start, so Logged sees only that start's lines.
  const power_test::LogMark mark;
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  EXPECT_EQ(Slave(0x5C).Register(0x7B), 0x55);
  EXPECT_TRUE(power_test::Logged(mark, "'(fanTachometerPulses <= 4)' is false: Too many tachometer pulses"));
}

TEST_F(Thermal, AnAbsentSensorFailsEveryOperationWithItsWarning) {
  const struct {
    uint8_t type;
    const char* temperatureWarning;
    const char* stopWarning;
  } drivers[] = {
      {9, "Failed to read Temperature!", "Failed to read Interrupt Mask!"},
      {1, "Failed to read data from thermal controller!", "Could not read ALERT mask!"},
  };
  // The same warnings must come with the extended host's I2C call-outs and with the device-library
  // host alone.
  for (const Host host : {Host::kExtended, Host::kDeviceLibrary}) {
    for (const auto& d : drivers) {
      SCOPED_TRACE(std::to_string(d.type) + (host == Host::kExtended ? " extended" : " device library"));
      Start(d.type, kNoSensor, kPulses, host);
      const power_test::LogMark mark;
      // No slave answers, so the start may fail with any non-OK result; every later call must
      // answer Failed.
      EXPECT_NE(StartController(0, 90000), KT_Result_OK);
      int32_t temperature = 0;
      EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_Failed);
      EXPECT_TRUE(power_test::Logged(mark, d.temperatureWarning));
      uint32_t value = 0;
      EXPECT_EQ(KHM_GetFanSpeedPercent(hw_, &value), KT_Result_Failed);
      EXPECT_EQ(KHM_GetFanSpeedRPM(hw_, &value), KT_Result_Failed);
      EXPECT_EQ(KHM_SetFanSpeedPercent(hw_, 50), KT_Result_Failed);
      EXPECT_EQ(KHM_ResetFanSpeedToDefault(hw_), KT_Result_Failed);
      // A failing stop logs both the driver's own warning and the common failure to disable the
      // alerts.
      EXPECT_EQ(KHM_StopThermalController(hw_), KT_Result_Failed);
      EXPECT_TRUE(power_test::Logged(mark, d.stopWarning));
      EXPECT_TRUE(power_test::Logged(mark, "Failed to disable thermal alerts!"));
    }
  }
}

// The interrupt registrations a host sees: the source of each.
std::vector<uint32_t>& Sources() {
  // Static so that the plain callbacks can reach it; each case clears it before it registers.
  static std::vector<uint32_t> sources;
  return sources;
}
KT_Result RecordInterrupt(KECI_Handle, KECI_InterruptRecord*, uint32_t source, uint32_t) {
  Sources().push_back(source);
  return KT_Result_OK;
}
// Both registration entries record into the same list, so the expected sources do not depend on
// which entry the driver calls.
KT_Result RecordInterruptWithPolarity(KECI_Handle, KECI_InterruptRecord*, uint32_t source, uint32_t, uint32_t) {
  Sources().push_back(source);
  return KT_Result_OK;
}

TEST_F(Thermal, TheTx1xThermalInterruptTakesTheSourcesOfItsController) {
  const struct {
    uint8_t type;
    uint8_t address;
    std::vector<uint32_t> sources;
  } cases[] = {
      {7, 0, {0xFF00002C, 0xFF00002D}},
      {9, 0x5C, {0x80020000}},
      {1, 0x98, {0x80020000}},
      {5, 0x9C, {0x80020000}},
  };
  for (const auto& c : cases) {
    Start(c.type, c.address);
    // host_ is made anew by each Start, so the entries are replaced after it.
    host_->Table().RegisterInterrupt = RecordInterrupt;
    host_->Table().RegisterInterruptWithPolarity = RecordInterruptWithPolarity;
    Sources().clear();
    const KHM_ThermalInterruptInfo info{1, 2};
    EXPECT_EQ(KHM_RegisterThermalInterrupt(hw_, &info), KT_Result_OK);
    EXPECT_EQ(Sources(), c.sources) << int{c.type};
  }
}

TEST_F(Thermal, TheTx1xSensorThroughItsDpmRegisters) {
  Start(7, 0);
  // The range is clamped: the high limit becomes 255 and the low one 0, as the next line checks.
  ASSERT_EQ(StartController(-20000, 300000), KT_Result_OK);
  EXPECT_EQ(Register(kTx1x, 0x7F8) >> 8 & 0x3FFFF, 255u);  // high 255, low 0, alerts unmasked
  EXPECT_EQ(Register(kTx1x, 0x7F0) >> 12 & 0xFF, 255u);
  // One reading below zero and one well above it, and both must come back exact.
  for (const int32_t millidegrees : {-5000, 85000}) {
    power_test::ChipSensor(kTx1x).SetTemperature(millidegrees);
    int32_t temperature = 0;
    EXPECT_EQ(KHM_GetTemperature(hw_, &temperature), KT_Result_OK);
    EXPECT_EQ(temperature, millidegrees);
  }

  // 40 % of the full scale 200 is duty 80, in static mode 1; the fan's mode
  // at start (2, value 0x10) is saved once.
  ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 40), KT_Result_OK);
  EXPECT_EQ(Register(kTx1x, 0x804) & 0xFF, 80u);
  // Bits 11-13 hold the mode and bits 0-7 the value: static mode 1 gives 1 << 11, while 0x1010 is
  // mode 2 with value 0x10.
  EXPECT_EQ(Register(kTx1x, 0x80C) & 0x38FF, 1u << 11);
  uint32_t value = 0;
  EXPECT_EQ(KHM_GetFanSpeedPercent(hw_, &value), KT_Result_OK);
  EXPECT_EQ(value, 40u);
  // A stray value in the low byte while already static shows that the second set writes only the
  // duty.
  SetRegister(kTx1x, 0x80C, 1 << 11 | 0x33);
  ASSERT_EQ(KHM_SetFanSpeedPercent(hw_, 60), KT_Result_OK);
  EXPECT_EQ(Register(kTx1x, 0x804) & 0xFF, 120u);
  EXPECT_EQ(Register(kTx1x, 0x80C) & 0x38FF, 1u << 11 | 0x33);  // already static: only the duty written
  EXPECT_EQ(KHM_GetFanSpeedRPM(hw_, &value), KT_Result_NotSupported);
  EXPECT_EQ(KHM_SetFanSpeedRPM(hw_, 2000), KT_Result_NotSupported);
  KT_FanSpeedInfo info{};
  EXPECT_EQ(KHM_GetFanSpeedInfo(hw_, &info), KT_Result_OK);
  // Exactly one of the three capability flags is reported.
  EXPECT_EQ(info.supportsPercentWrite + info.supportsRPMRead + info.supportsRPMWrite, 1);

  EXPECT_EQ(KHM_ResetFanSpeedToDefault(hw_), KT_Result_OK);
  // The mode saved at the first set comes back, whatever was written to the register since.
  EXPECT_EQ(Register(kTx1x, 0x80C) & 0x38FF, 0x1010u);
  EXPECT_EQ(KHM_StopThermalController(hw_), KT_Result_OK);
  // The stop masks the alerts by setting both bits 24-25.
  EXPECT_EQ(Register(kTx1x, 0x7F8) >> 24 & 3, 3u);
}

// The TX20 driver on the Quessa adapter, with an SMC that answers as told and
// logs its messages, and a 100 MHz reference clock.
struct Smc {
  // The back end takes plain function pointers with no context, so the SMC's state lives in
  // function statics that the fixture resets.
  static std::vector<uint8_t>& Messages() {
    static std::vector<uint8_t> messages;
    return messages;
  }
  static uint8_t& Answer() {
    static uint8_t answer = 1;
    return answer;
  }
  // Logs the message and returns Answer(); an answer of 0 stands for an SMC that does not answer.
  static uint8_t Send(KHM_HwMgr*, uint8_t message) {
    Messages().push_back(message);
    return Answer();
  }
  // 10000 is the 100 MHz reference, as the fan-period arithmetic below uses it.
  static uint32_t ReferenceClock(KHM_HwMgr*) { return 10000; }
};
// Passed to KT_TX20_Thermal_InitializeWith instead of the chip's SMC and clock services.
constexpr KT_TX20ThermalBackEnd kTestBackEnd = {Smc::Send, Smc::ReferenceClock};

class Tx20Thermal : public ::testing::Test {
 protected:
  // Drives the TX20 driver directly, with no KT_Initialize; the statics are reset because every
  // test shares them.
  Tx20Thermal() {
    power_test::Select(kQuessa);
    power_test::LogAssertions();
    Smc::Messages().clear();
    Smc::Answer() = 1;
    // Sets the fan's power-on mode before initialization, so that the reset and stop checks for
    // 0x1010 start from a known register value.
    SetRegister(0x774, 0x1010);
    // Fields that the BIOS would otherwise supply are set by hand: type 8 is the chip's own
    // sensor.
    hw_.thermalControllerType = 8;
    hw_.fanTachometerPulses = kPulses;
    hw_.fanMaxRPM = 4000;
    EXPECT_EQ(KT_TX20_Thermal_InitializeWith(&hw_, &kTestBackEnd), KT_Result_OK);
  }
  // Undoes the initialization through the manager's own callback, then destroys its start and
  // range tables.
  ~Tx20Thermal() override {
    hw_.uninitializeThermalController(&hw_);
    KHM_DestroyTable(&hw_, &hw_.startThermalControllerTable);
    KHM_DestroyTable(&hw_, &hw_.setTemperatureRangeTable);
  }
  static uint32_t Register(uint32_t offset) { return Device(kQuessa).ReadReg32(offset); }
  static void SetRegister(uint32_t offset, uint32_t value) { Device(kQuessa).WriteReg32(offset, value); }
  KT_Result StartController(int32_t low, int32_t high) {
    const KHM_TemperatureRange range{low, high};
    return KHM_StartThermalController(&hw_, &range);
  }

  // Declared before hw_ because hw_ is initialized from it, and members are initialized in
  // declaration order.
  KECI_Context context_{};
  KHM_HwMgr hw_ = power_test::BoundManager(context_);
};

TEST_F(Tx20Thermal, StartingSetsTheRangeAndTellsTheSmc) {
  ASSERT_EQ(StartController(-20000, 300000), KT_Result_OK);
  // -20000..300000 is clamped to low 0 and high 255.
  EXPECT_EQ(Register(0x734) >> 8 & 0x3FFFF, 255u);  // 461: high 255, low 0, alerts unmasked
  EXPECT_EQ(Register(0x72C) >> 14 & 0xFF, 255u);    // 459
  EXPECT_EQ(Register(0x774) >> 25, 0x28u);          // 477 bits 25-31
  // The pulse count is stored minus one in bits 0-2.
  EXPECT_EQ(Register(0x788) & 7, kPulses - 1u);
  // Exactly one message: the start tells the SMC once.
  EXPECT_EQ(Smc::Messages(), std::vector<uint8_t>{0x16});
  const KHM_TemperatureRange bad{50000, 40000};
  // A range whose low end lies above its high end is rejected.
  EXPECT_EQ(KHM_SetTemperatureRange(&hw_, &bad), KT_Result_BadInput);

  // An SMC that does not answer: the alerts are unmasked all the same.
  SetRegister(0x734, 3u << 24);
  // From now on Send returns 0, which the driver takes as no answer from the SMC.
  Smc::Answer() = 0;
  EXPECT_EQ(StartController(0, 90000), KT_Result_Failed);
  EXPECT_EQ(Register(0x734) >> 24 & 3, 0u);
}

TEST_F(Tx20Thermal, TheTemperatureFieldInHalfDegrees) {
  const struct {
    int32_t die;
    int32_t read;
    bool warning;
  } cases[] = {{85000, 85000, false}, {-5000, -5000, false}, {128000, 127500, true}, {-200000, -128000, false}};
  for (const auto& c : cases) {
    power_test::ChipSensor(kQuessa).SetTemperature(c.die);
    const power_test::LogMark mark;
    int32_t temperature = 0;
    EXPECT_EQ(KHM_GetTemperature(&hw_, &temperature), KT_Result_OK);
    EXPECT_EQ(temperature, c.read);
    // On failure the message names the die temperature.
    EXPECT_EQ(power_test::Logged(mark, "Too High Temperature Reading!"), c.warning) << c.die;
  }
}

TEST_F(Tx20Thermal, ASpeedSetTwiceSavesTheModeOnceAndResetRestoresIt) {
  ASSERT_EQ(StartController(0, 90000), KT_Result_OK);
  ASSERT_EQ(KHM_SetFanSpeedRPM(&hw_, 2000), KT_Result_OK);
  // RPM mode is 5 in bits 11-13.
  EXPECT_EQ(Register(0x774) & 0x38FF, 5u << 11);
  // The second set finds the fan already in RPM mode, so the saved mode stays the power-on one
  // that reset restores.
  ASSERT_EQ(KHM_SetFanSpeedRPM(&hw_, 1500), KT_Result_OK);
  EXPECT_EQ(Register(0x788) >> 3, 50u);  // 10000 x 60 / (1500 x 8)
  uint32_t rpm = 0;
  EXPECT_EQ(KHM_GetFanSpeedRPM(&hw_, &rpm), KT_Result_OK);
  EXPECT_EQ(rpm, 1500u);
  // Zero RPM is bad input, and 4001 is above fanMaxRPM 4000.
  EXPECT_EQ(KHM_SetFanSpeedRPM(&hw_, 0), KT_Result_BadInput);
  EXPECT_EQ(KHM_SetFanSpeedRPM(&hw_, 4001), KT_Result_NotSupported);
  EXPECT_EQ(KHM_ResetFanSpeedToDefault(&hw_), KT_Result_OK);
  EXPECT_EQ(Register(0x774) & 0x38FF, 0x1010u);

  // 40 % of the full scale 200 writes 80 and reads back 40; a fan at duty 0
  // does not turn, and its speed cannot be read.
  ASSERT_EQ(KHM_SetFanSpeedPercent(&hw_, 40), KT_Result_OK);
  EXPECT_EQ(Register(0x76C) & 0xFF, 80u);
  uint32_t percent = 0;
  EXPECT_EQ(KHM_GetFanSpeedPercent(&hw_, &percent), KT_Result_OK);
  EXPECT_EQ(percent, 40u);
  ASSERT_EQ(KHM_SetFanSpeedPercent(&hw_, 0), KT_Result_OK);
  // Duty 0 stops the fan, so no period can be measured and the read fails.
  EXPECT_EQ(KHM_GetFanSpeedRPM(&hw_, &rpm), KT_Result_Failed);
  KT_FanSpeedInfo info{};
  EXPECT_EQ(KHM_GetFanSpeedInfo(&hw_, &info), KT_Result_OK);
  EXPECT_EQ(info.supportsRPMWrite, 1);
  EXPECT_EQ(KHM_StopThermalController(&hw_), KT_Result_OK);
  EXPECT_EQ(Register(0x774) & 0x38FF, 0x1010u);
  EXPECT_EQ(Register(0x734) >> 24 & 3, 3u);
}

// An LM63 on the Quessa's sensor line through the extended host's I2C entries, with the manager
// bound by hand and no KT_Initialize.
TEST(ExtendedHostI2C, AQuessaRequestReachesItsLineThroughItsI2CControl) {
  power_test::ExtendedHost host;
  power_test::InstallI2CEntries(host);
  power_test::Select(kQuessa);
  KECI_Context context{};
  KHM_HwMgr hw = power_test::BoundManager(context);
  hw.thermalControllerI2CLine = power_test::kSensorLine;
  hw.thermalControllerI2CAddress = power_test::kLm63;
  hw.thermalControllerType = 1;
  ASSERT_EQ(KT_ThermalController_Initialize(&hw), KT_Result_OK);
  int32_t temperature = 0;
  EXPECT_EQ(KHM_GetTemperature(&hw, &temperature), KT_Result_OK);
  EXPECT_EQ(temperature, 25375);
  // Redirected after initialization to an address with no slave, so the next read must fail.
  hw.thermalControllerI2CAddress = kNoSensor;
  EXPECT_EQ(KHM_GetTemperature(&hw, &temperature), KT_Result_Failed);
  // The same teardown as the Tx20Thermal destructor: the manager's uninitialize callback, then
  // both tables.
  hw.uninitializeThermalController(&hw);
  KHM_DestroyTable(&hw, &hw.startThermalControllerTable);
  KHM_DestroyTable(&hw, &hw.setTemperatureRangeTable);
}

}  // namespace
