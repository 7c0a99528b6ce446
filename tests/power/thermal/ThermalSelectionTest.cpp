// Thermal-controller selection: the no-controller driver on a manager bound
// to the device-library host, an unknown controller type, the fan defaults,
// and a driver whose second table cannot be built (on a fake host).

#include <gtest/gtest.h>

#include <cstring>

#include "power/support/FakeKeciHost.h"
#include "power/support/ReaderBios.h"
#include "devlib/devices/Tool.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_Tables.h"
#include "power/thermal/KT_ADT7473.h"
#include "power/thermal/KT_LM6x.h"
#include "power/thermal/KT_NoThermalController.h"
#include "power/thermal/KT_TX1xThermal.h"
#include "power/thermal/KT_TX20Thermal.h"
#include "power/thermal/KT_ThermalController.h"

namespace {


// Fixture for tests that use the manager bound to the device-library host. Its destructor destroys
// both thermal tables, so a test that leaves them built does not need to clean up itself.
class ThermalSelection : public ::testing::Test {
 protected:
  ThermalSelection() {
    // This body runs after context_ and hwMgr_ have been initialized, because member initializers
    // always run before the constructor body.
    KECI_SetHost(nullptr);
    power_test::LogAssertions();
    power_test::Select(power_test::kBoard);
  }
  ~ThermalSelection() override {
    // The loop test destroys both tables on every pass, but the first test does not, so they are
    // also destroyed here.
    KHM_DestroyTable(&hwMgr_, &hwMgr_.startThermalControllerTable);
    KHM_DestroyTable(&hwMgr_, &hwMgr_.setTemperatureRangeTable);
  }
  KECI_Context context_{};
  // Members are initialized in declaration order, so context_ already exists when BoundManager
  // receives it.
  KHM_HwMgr hwMgr_ = power_test::BoundManager(context_);
};

// Leaves thermalControllerType as BoundManager set it. Every hook, and both tables, must then
// answer with the fixed codes expected below.
TEST_F(ThermalSelection, WithoutAControllerTemperatureAndTheTablesAnswerNoThermalController) {
  ASSERT_EQ(KT_ThermalController_Initialize(&hwMgr_), KT_Result_OK);
  int32_t temperature = 0;
  EXPECT_EQ(hwMgr_.getTemperature(&hwMgr_, &temperature), 13u);
  // Both table dispatches get this range as input and no output pointer.
  const KHM_TemperatureRange range{0, 90000};
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &hwMgr_.startThermalControllerTable, &range, nullptr), 13u);
  EXPECT_EQ(KHM_DispatchTable(&hwMgr_, &hwMgr_.setTemperatureRangeTable, &range, nullptr), 13u);
  EXPECT_EQ(hwMgr_.stopThermalController(&hwMgr_), 1u);
  EXPECT_EQ(hwMgr_.resetFanSpeedToDefault(&hwMgr_), 1u);
  uint32_t value = 0;
  EXPECT_EQ(hwMgr_.getFanSpeedPercent(&hwMgr_, &value), 3u);
  EXPECT_EQ(hwMgr_.getFanSpeedRPM(&hwMgr_, &value), 3u);
  EXPECT_EQ(hwMgr_.setFanSpeedPercent(&hwMgr_, 50), 3u);
  EXPECT_EQ(hwMgr_.setFanSpeedRPM(&hwMgr_, 2000), 3u);
  KT_FanSpeedInfo info;
  // The 0xA5 fill means the zeroes compared below can only have been written by getFanSpeedInfo.
  std::memset(&info, 0xA5, sizeof info);
  EXPECT_EQ(hwMgr_.getFanSpeedInfo(&hwMgr_, &info), 1u);
  const KT_FanSpeedInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_EQ(hwMgr_.uninitializeThermalController(&hwMgr_), 1u);
}

// Maps each type code to the two hooks its Initialize must install. Types 1 and 5 share
// LM6x_GetTemperature and differ only in their fan-info hook.
TEST_F(ThermalSelection, EachTypeInstallsItsDriver) {
  const struct {
    uint8_t type;
    KHM_GetTemperatureHook temperature;
    KHM_GetFanSpeedInfoHook info;
  } drivers[] = {
      {1, LM6x_GetTemperature, LM63_GetFanSpeedInfo},
      {5, LM6x_GetTemperature, LM64_GetFanSpeedInfo},
      {7, TX1x_Thermal_GetTemperature, TX1x_FanCtrl_GetFanSpeedInfo},
      {8, TX20_Thermal_GetTemperature, TX20_FanCtrl_GetFanSpeedInfo},
      {9, ADT7473_GetTemperature, ADT7473_GetFanSpeedInfo},
  };
  for (const auto& d : drivers) {
    // The fixture's manager is reused for every type. Each pass uninitializes and destroys both
    // tables, so the next Initialize starts with no private data or tables left over.
    hwMgr_.thermalControllerType = d.type;
    // The int conversion prints the uint8_t type as a number, not as a character.
    ASSERT_EQ(KT_ThermalController_Initialize(&hwMgr_), KT_Result_OK) << int{d.type};
    EXPECT_EQ(hwMgr_.getTemperature, d.temperature) << int{d.type};
    EXPECT_EQ(hwMgr_.getFanSpeedInfo, d.info) << int{d.type};
    EXPECT_NE(hwMgr_.startThermalControllerTable.functionList, nullptr);
    // The return code is not checked. The check that matters is that the driver's private data has
    // been released.
    hwMgr_.uninitializeThermalController(&hwMgr_);
    EXPECT_EQ(hwMgr_.pThermalPrivateData, nullptr);
    KHM_DestroyTable(&hwMgr_, &hwMgr_.startThermalControllerTable);
    KHM_DestroyTable(&hwMgr_, &hwMgr_.setTemperatureRangeTable);
  }
}

TEST(ThermalSelectionOnAFakeHost, AnUnknownTypeIsAWarningAndFails) {
  power_test::FakeKeciHost host;
  KECI_Context context{};
  KHM_HwMgr hwMgr = power_test::BoundManager(context);
  // Type 3 is not in the table of known drivers, so Initialize must fail and trace the assertion
  // text checked below.
  hwMgr.thermalControllerType = 3;
  EXPECT_EQ(KT_ThermalController_Initialize(&hwMgr), KT_Result_Failed);
  EXPECT_NE(host.Traces().find("'FALSE' is false: Unknown thermal controller type!"), std::string::npos) << host.Traces();
  EXPECT_EQ(hwMgr.getFanSpeedPercent, KT_NoFanCtrl_GetFanSpeedPercent);  // the defaults came first
}

TEST(ThermalSelectionOnAFakeHost, AFailedAdt7473RangeTableTakesTheStartTableAndThePrivateDataWithIt) {
  power_test::FakeKeciHost host;
  KECI_Context context{};
  KHM_HwMgr hwMgr = power_test::BoundManager(context);
  // The private data and the start table can be allocated, but the third allocation, for the range
  // table, fails. Initialize must then release both earlier allocations, leave getTemperature
  // unset, and end with allocations equal to releases.
  host.allocationsLeft = 2;  // the private data and the start table
  EXPECT_NE(KT_ADT7473_Initialize(&hwMgr, 0, 0), KT_Result_OK);
  EXPECT_EQ(hwMgr.startThermalControllerTable.functionList, nullptr);
  EXPECT_EQ(hwMgr.pThermalPrivateData, nullptr);
  EXPECT_EQ(hwMgr.getTemperature, nullptr);
  EXPECT_EQ(host.allocations, host.releases);
}

TEST(ThermalSelectionOnAFakeHost, TheStartTableGoesWhenTheRangeTableCannotBeBuilt) {
  power_test::FakeKeciHost host;
  KECI_Context context{};
  KHM_HwMgr hwMgr = power_test::BoundManager(context);
  // Only the start table can be allocated, so building the range table fails and the start table
  // must be freed again.
  host.allocationsLeft = 1;
  EXPECT_NE(KT_NoThermalController_Initialize(&hwMgr), KT_Result_OK);
  EXPECT_EQ(hwMgr.startThermalControllerTable.functionList, nullptr);
  EXPECT_EQ(hwMgr.setTemperatureRangeTable.functionList, nullptr);
  EXPECT_EQ(hwMgr.getTemperature, nullptr);
  EXPECT_EQ(host.allocations, host.releases);
}

}  // namespace
