// The TX1x spread spectrum (KhwTX1xSpreadSpectrum.cpp): the engine and
// memory PLLs' spread-spectrum fields by the VCO.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/support/Tx1xFixture.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx1x/KhwTX1xSpreadSpectrum.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace power_test::tx1x;

// Revision 41's BIOS with spread-spectrum assignments for VCOs up to 6 GHz.
std::vector<uint8_t> SpreadSpectrumBios(uint16_t rate, uint8_t mode) {
  // Both assignments target 600000; the 50 % entry is expected in the engine fields and the 40 %
  // entry in the memory field.
  return tools::BiosImageBuilder()
      .DeviceId(0x9500)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(ThreeEntryStates()))
      .DataTable(26,
                 SpreadSpectrumBody({{.targetClock = 600000, .percentage = 50, .rate = rate, .clockId = 2, .mode = mode},
                                     {.targetClock = 600000, .percentage = 40, .rate = rate, .clockId = 1, .mode = mode}}))
      .CommandTable(60, power_test::ReaderCommandTables().at(60))
      .Build();
}

TEST_F(Tx1x, SpreadSpectrumFieldsFollowTheVcoAndStayOffWithoutADivisor) {
  // Table 60: feedback divider 0x12D, reference divider 2: VCO (0x12C << 1) x
  // 2700 / 3 = 540000, fref 900. High field (600^2 x pct x rate x 4) /
  // ((540000 x 10 / 2048) x 5375); low field ((900 x 10) / (2 x rate) - 1) >> 2.
  const auto fields = [](uint32_t percentage, uint32_t rate) {
    // For 50 % at rate 30, 5400000 / 2048 truncates to 2636 first, then 360000 x 1500 x 4 / (2636
    // x 5375) = 2160000000 / 14168500 = 152; the 40 % memory case gives 121.
    const uint32_t high = 600u * 600 * (percentage * rate) * 4 / (5400000u / 2048 * 5375);
    // At rate 30, 9000 / 60 - 1 = 149, shifted right by 2 gives 37; a zero rate would divide by
    // zero here, so that case spells out its zeros instead of calling this.
    const uint32_t low = (9000 / (2 * rate) - 1) >> 2;
    return high << 11 | low << 3 | 1;
  };
  struct Case {
    const char* name;
    uint16_t rate;
    bool engineCap, memoryCap;
    uint32_t engine;  // 0x208 + profile for low, medium, high
    uint32_t memory;  // 0x20C
  };
  const Case cases[] = {
      {"both", 30, true, true, fields(50, 30), fields(40, 30)},
      {"no caps", 30, false, false, 0, 0},
      {"zero rate", 0, true, true, 0, 0},
  };
  Start(power_test::kTx1xB);
  // The first two cap words are saved because each case sets its own bits on the shared manager;
  // they are restored per case and at the end.
  uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
  const std::vector<uint32_t> saved(caps, caps + 2);
  KhwTX1xStepping& stepping = Private().stepping;
  stepping.engineClocks[0] = 30000;
  stepping.engineClocks[1] = 45000;
  stepping.engineClocks[2] = 60000;
  const uint32_t memory[4] = {40000, 60000, 80000, 80000};
  std::copy(memory, memory + 4, stepping.memoryClocks);
  const uint8_t levels[3] = {2, 1, 0};
  std::copy(levels, levels + 3, stepping.memoryLevel);
  for (const Case& c : cases) {
    bios_.reset();
    // The BIOS is rebuilt per case so the assignments carry that case's rate.
    bios_.emplace(slot_, SpreadSpectrumBios(c.rate, 0));
    std::copy(saved.begin(), saved.end(), caps);
    // Cap 28 gates the engine fields and cap 27 the memory field, as the zeros of the no-caps case
    // show.
    if (c.engineCap) KHM_SetCap(caps, 28);
    if (c.memoryCap) KHM_SetCap(caps, 27);
    // A 1 in each register shows whether the calls below write a zero or leave the register
    // untouched.
    for (uint32_t offset : {0x820u, 0x824u, 0x828u, 0x830u}) Write(offset, 1);
    KhwTX1x_ProgramEngineSpreadSpectrumMediumHigh(hwMgr_);
    KhwTX1x_ProgramEngineSpreadSpectrumLow(hwMgr_);
    EXPECT_EQ(KhwTX1x_ProgramMCLKSpreadSpectrumParameters(hwMgr_), KT_Result_OK);
    // Every profile expects the same word although the three engine clocks differ.
    for (uint32_t profile = 0; profile < 3; ++profile) {
      EXPECT_EQ(Read(0x820 + 4 * profile), c.engine) << c.name << " profile " << profile;
    }
    EXPECT_EQ(Read(0x830), c.memory) << c.name;
  }

  Write(0x618, 0);
  // Enabling from a zeroed 0x618 sets only bit 21, and disabling clears it again.
  Run(TF_KhwTX1x_EnableEngineSpreadSpectrum);
  EXPECT_EQ(Read(0x618), 1u << 21);
  Run(TF_KhwTX1x_DisableSpreadSpectrum);
  EXPECT_EQ(Read(0x618), 0u);
  std::copy(saved.begin(), saved.end(), caps);
}

}  // namespace
