// The DPM register helpers on a fake host: every field writer reads once and
// writes once, leaving the other bits as read; writers of two fields write
// once per field; profiles address their registers in reverse.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "power/support/FakeKeciHost.h"
#include "power/core/KHM_Tables.h"
#include "power/backends/tx10/KhwTX10Dpm.h"

namespace {

using power_test::FakeKeciHost;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

class DpmRegisters : public ::testing::Test {
 protected:
  // Zeroed so the helpers find no leftover fields in the hardware manager.
  DpmRegisters() { std::memset(&hwMgr_, 0, sizeof hwMgr_); }
  FakeKeciHost host_;
  KHM_HwMgr hwMgr_;
};

TEST_F(DpmRegisters, FieldWritersChangeOnlyTheirFieldWithOneWriteEach) {
  struct Case {
    const char* name;
    void (*write)(KHM_HwMgr*);
    uint32_t before;
    Writes writes;
  };
  // Each case lists the expected (dword index, value) writes, and `before` is the value seeded
  // into every register that the case writes.
  const Case cases[] = {
      {"profile 1 engine step 0x1FF", [](KHM_HwMgr* m) { KhwTX10_WriteProfileIndexForProfileBits4_8(m, 1, 0x1FF); },
       0, {{0x1C1, 0x1F0}}},
      {"profile 0 enable", [](KHM_HwMgr* m) { KhwTX10_SetProfileIndexForProfileBit10(m, 0); }, 0x3,
       {{0x1C2, 0x403}}},
      {"trend mode 3 keeps bit 9", [](KHM_HwMgr* m) { KhwTX10_WriteTrendDetectionMode(m, 3); }, 0x200,
       {{0x188, 0x300}}},
      {"trend mode 0 keeps bit 9", [](KHM_HwMgr* m) { KhwTX10_WriteTrendDetectionMode(m, 0); }, 0x300,
       {{0x188, 0x200}}},
      {"trend mode 1 clears bit 9", [](KHM_HwMgr* m) { KhwTX10_WriteTrendDetectionMode(m, 1); }, 0x200,
       {{0x188, 0x300}, {0x188, 0x100}}},
      {"step 19 time", [](KHM_HwMgr* m) { KhwTX10_WriteSclkStepPart1ForStepBits19_31(m, 19, 0xFFFFFFFF); }, 0x7FFFF,
       {{0x1B8, 0xFFFFFFFF}}},
      {"busy sampling: period, then unit",
       [](KHM_HwMgr* m) { KhwTX10_WriteCgBusySamplingParameters(m, 2, 0x41EB); }, 0xFFFFFFFF,
       {{0x1E3, 0xFFFF41EB}, {0x1E3, 0xFFF241EB}}},
      {"FIR tap 14, one write per coefficient",
       [](KHM_HwMgr* m) { KhwTX10_SetFIRFilterCoefficients(m, 14, 0x24, 0x22); }, 0,
       {{0x1E2, 0x24}, {0x1E2, 0x22 << 10 | 0x24}}},
  };
  for (const Case& c : cases) {
    host_.registers.clear();
    host_.writes.clear();
    // Only the registers a case writes are seeded, since the map was cleared; a read of anything
    // else sees no seeded value.
    for (const auto& [index, value] : c.writes) host_.registers[index] = c.before;
    c.write(&hwMgr_);
    EXPECT_EQ(host_.writes, c.writes) << c.name;
  }
}

TEST_F(DpmRegisters, VoltageGpiosSplitIntoTheLowerAndUpperPinsOfTheProfilesRegister) {
  host_.registers[0x1D0] = 0x0FFF;
  KhwTX10_WriteVoltageGPIOControlForProfile(&hwMgr_, 0, uint64_t{0x5} << 32 | 0x12345678);
  KhwTX10_WriteVoltageGPIOControlForProfile(&hwMgr_, 3, uint64_t{0x2} << 32 | 0x9ABCDEF0);
  // Profile 0's low word goes to 0x1C9 and profile 3's to 0x1C6. Both touch 0x1D0, and the second
  // write starts from the first one's result, 0x0BFF.
  EXPECT_EQ(host_.writes, (Writes{{0x1C9, 0x12345678}, {0x1D0, 0x0BFF}, {0x1C6, 0x9ABCDEF0}, {0x1D0, 0x0BFA}}));
  host_.writes.clear();
  host_.registers[0x5E6] = host_.registers[0x5E7] = host_.registers[0x5E8] = 0xFF;
  KhwTX10_ClearGPIOPadBits(&hwMgr_, uint64_t{1} << 32 | 0x0F);
  EXPECT_EQ(host_.writes, (Writes{{0x5E6, 0xF0}, {0x5E8, 0xF0}, {0x5E7, 0xF0}}));
}

TEST_F(DpmRegisters, StartingDpmPulsesTheEnginePllTwiceBetweenTheClockGatesAndTheExitStepsReadBit0) {
  // With the lock bit already set, the PLL waits of the start sequence end at once; every write to
  // 0x180 keeps that bit.
  host_.registers[0x180] = 1u << 29;  // locked
  EXPECT_EQ(TF_KhwTX10_ExitIfPowerManagementEnabled(&hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK), KT_Result_OK);
  EXPECT_EQ(TF_KhwTX10_ExitIfPowerManagementDisabled(&hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK),
            KT_Result_TableImmediateExit);
  EXPECT_EQ(TF_KhwTX10_StartDynamicPowerManagement(&hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK), KT_Result_OK);
  const uint32_t locked = 1u << 29, sleep = 1u << 25;
  // The gates at 0x188 and 0x189 are raised, then 0x186 bit 0 is set, then there are two sleep
  // pulses on 0x180, and only then are the gates dropped.
  EXPECT_EQ(host_.writes, (Writes{{0x188, 1},
                                  {0x189, 1},
                                  {0x186, 1},
                                  {0x180, locked | sleep},
                                  {0x180, locked},
                                  {0x180, locked | sleep},
                                  {0x180, locked},
                                  {0x188, 0},
                                  {0x189, 0}}));
  // After the start wrote 1 to 0x186, the enabled check reads bit 0 as set and exits the table.
  EXPECT_EQ(TF_KhwTX10_ExitIfPowerManagementEnabled(&hwMgr_, nullptr, nullptr, nullptr, KT_Result_OK),
            KT_Result_TableImmediateExit);
}

}  // namespace
