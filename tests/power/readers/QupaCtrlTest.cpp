// The library's reader of the video BIOS on a talmo sim adapter through the
// device-library host: voltage objects, the command tables it runs,
// leakage-dependent voltages, spread spectrum and the reference clock, from
// built tables and assembled command tables.

#include <gtest/gtest.h>

#include "power/support/ReaderBios.h"
#include "devlib/devices/Tool.h"
#include "power/core/KECI_Host.h"
#include "power/readers/KT_QupaCtrl.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace tools::qupa;
using tools::voltage::ObjectEntry;
using tools::voltage::ObjectInfoBody;
using power_test::Logged;
using power_test::LogMark;
using power_test::ScopedBios;

// Four voltage objects of types 1 to 4: two with 17 VID entries, one with 5 entries and a zero
// step, and one with none, so the range checks see each shape.
std::vector<uint8_t> VoltageObjects() {
  return ObjectInfoBody({
      {.type = 1, .baseLevel = 900, .step = 25, .vids = std::vector<uint8_t>(17, 0)},
      {.type = 2, .controlId = 0x80, .baseLevel = 900, .step = 25, .flag = 1, .vids = std::vector<uint8_t>(17, 0)},
      {.type = 3, .baseLevel = 1000, .step = 0, .vids = std::vector<uint8_t>(5, 0)},
      {.type = 4, .baseLevel = 1200, .step = 50},
  });
}

// Two leakage profiles, id 1 on one fuse and id 3 on fuses 0x10 and 0x11, each entry pairing a
// leakage bound with a voltage.
std::vector<uint8_t> Profiles() {
  return AsicProfilingBody({
      {.id = 1, .fuses = {0x20}, .entries = {{0, 800}}},
      {.id = 3, .fuses = {0x10, 0x11}, .entries = {{0, 1100}, {1, 1150}, {3, 1200}}},
  });
}

// Three entries over two clock IDs; the last has mode 7, which the memory-clock check expects the
// reader to log as unsupported.
std::vector<uint8_t> SpreadSpectrum() {
  return SpreadSpectrumBody({
      {.targetClock = 40000, .percentage = 10, .rate = 20, .clockId = 1, .mode = 1},
      {.targetClock = 60000, .percentage = 25, .rate = 30, .clockId = 2, .mode = 1},
      {.targetClock = 90000, .percentage = 5, .rate = 6, .clockId = 1, .mode = 7},
  });
}

// Each test starts from a clean host and the board adapter selected, then reads voltage objects,
// leakage profiles, spread spectrum and the reference clock from ROM images it installs for the
// test's scope.
class QupaCtrl : public ::testing::Test {
 protected:
  // Clears the installed host so no table an earlier test set stays in force, then selects the
  // board adapter before the test body runs.
  QupaCtrl() {
    KECI_SetHost(nullptr);
    power_test::LogAssertions();
    power_test::Select(power_test::kBoard);
  }
  // Reads and writes the board's registers through the device library rather than the reader, so
  // tests can seed values and check what the command tables left.
  uint32_t Register(uint32_t offset) { return power_test::Device(power_test::kBoard).ReadReg32(offset); }
  void SetRegister(uint32_t offset, uint32_t value) { power_test::Device(power_test::kBoard).WriteReg32(offset, value); }

  KECI_Context context_{};
  // Bound to context_, which is declared first and so already exists when this initialiser runs.
  KHM_HwMgr hwMgr_ = power_test::BoundManager(context_);
};

// Rounding clamps to the rail's range and snaps to its step: on type 1, 850 gives the minimum 900,
// 1400 the maximum 1300, and 1012 gives 900 + 4 × 25 = 1000.
TEST_F(QupaCtrl, VoltageRangeStepAndRoundingComeFromTheObjectOfTheRail) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({{32, VoltageObjects()}}));
  struct Range {
    uint8_t type;
    uint32_t maximum, minimum, step;
  };
  // 900 + 16 × 25; half steps: 900 + 8 × 25 and (25 + 1) / 2; no entries:
  // the base is the maximum.
  for (const Range& r : {Range{1, 1300, 900, 25}, Range{2, 1100, 900, 13}, Range{3, 1000, 1000, 0},
                         Range{4, 1200, 1200, 50}}) {
    // The step starts at 99 so a getter that returns OK without writing would be caught.
    uint32_t maximum = 0, minimum = 0, step = 99;
    EXPECT_EQ(KT_QupaCtrl_GetMaximumVoltage(&hwMgr_, r.type, &maximum), KT_Result_OK);
    EXPECT_EQ(KT_QupaCtrl_GetMinimumVoltage(&hwMgr_, r.type, &minimum), KT_Result_OK);
    EXPECT_EQ(KT_QupaCtrl_GetVoltageStep(&hwMgr_, r.type, &step), KT_Result_OK);
    EXPECT_EQ(maximum, r.maximum) << int{r.type};
    EXPECT_EQ(minimum, r.minimum) << int{r.type};
    EXPECT_EQ(step, r.step) << int{r.type};
  }
  struct Rounding {
    uint8_t type;
    uint32_t in, out;
  };
  // Type 3 has a zero step and a single level, so 990 comes back as 1000.
  for (const Rounding& r : {Rounding{1, 1012, 1000}, Rounding{1, 850, 900}, Rounding{1, 1400, 1300},
                            Rounding{1, 1300, 1300}, Rounding{1, 900, 900}, Rounding{3, 990, 1000},
                            Rounding{3, 1000, 1000}}) {
    uint32_t out = 0;
    EXPECT_EQ(KT_QupaCtrl_RoundVoltageToStep(&hwMgr_, r.type, r.in, &out), KT_Result_OK);
    EXPECT_EQ(out, r.out) << int{r.type} << " " << r.in;
  }
  EXPECT_EQ(KT_QupaCtrl_IsVoltageControlledByGPIO(&hwMgr_, 2), 1);
  EXPECT_EQ(KT_QupaCtrl_IsVoltageControlledByGPIO(&hwMgr_, 1), 0);
  // Type 5 has no object: the getter fails and leaves the output at its seed of 7.
  uint32_t mv = 7;
  EXPECT_EQ(KT_QupaCtrl_GetMaximumVoltage(&hwMgr_, 5, &mv), KT_Result_Failed);
  EXPECT_EQ(mv, 7u);
}

// A voltage object whose entry count runs past the table end stops the walk, so type 1 after it is
// not found while type 2 before it still is; profiles that overrun end their walk the same way.
TEST_F(QupaCtrl, ObjectsAndProfilesThatRunPastTheTableEndTheWalk) {
  std::vector<ObjectEntry> objects = {{.type = 2, .baseLevel = 800, .step = 10, .vids = {0}},
                                        {.type = 1, .baseLevel = 900, .step = 25, .entryCount = 40, .vids = {0, 0}}};
  std::vector<AsicProfile> profiles = {{.id = 2, .fuses = {}, .entries = {{0, 700}}},
                                       {.id = 3, .fuses = {}, .entries = {{0, 900}}, .lengthOverride = 0x200}};
  ScopedBios bios(power_test::kBoard,
                  power_test::ReaderBios({{32, ObjectInfoBody(objects)}, {31, AsicProfilingBody(profiles)}}));
  uint32_t mv = 0;
  EXPECT_EQ(KT_QupaCtrl_GetMinimumVoltage(&hwMgr_, 2, &mv), KT_Result_OK);
  EXPECT_EQ(mv, 800u);
  EXPECT_EQ(KT_QupaCtrl_GetMinimumVoltage(&hwMgr_, 1, &mv), KT_Result_Failed);
  // Captureless, so it converts to the function pointer MapVoltage takes; every fuse read fails,
  // yet profile 2, which lists no fuses, still maps.
  const auto noFuses = [](KHM_HwMgr*, uint16_t, uint8_t*) -> KT_Result { return KT_Result_Failed; };
  // The low byte of an 0xFF voltage picks the profile id, so 0xFF02 selects profile 2 and its
  // single entry 700.
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, noFuses, 0xFF02, &mv), KT_Result_OK);
  EXPECT_EQ(mv, 700u);
  LogMark mark;
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, noFuses, 0xFF03, &mv), KT_Result_Failed);
  EXPECT_TRUE(Logged(mark, "VBIOS is missing a voltage profile that is used by the KT table."));

  profiles[1].lengthOverride = 0x10;  // shorter than a profile's fixed part
  // A second ScopedBios over the first replaces the image again and is undone before the outer one
  // on scope exit.
  ScopedBios shortProfile(power_test::kBoard, power_test::ReaderBios({{31, AsicProfilingBody(profiles)}}));
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, noFuses, 0xFF03, &mv), KT_Result_Failed);
}

// The clock setters check the range before running any command table: 0x01000000 needs 25 bits and
// is refused with nothing written, while 0x00FFFFFF passes.
TEST_F(QupaCtrl, ClocksAndVoltagesAreSetThroughTheirCommandTables) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({}));
  SetRegister(power_test::kEngineClockSeen, 0);
  LogMark mark;
  EXPECT_EQ(KT_QupaCtrl_SetEngineClock(&hwMgr_, 0x01000000), KT_Result_Failed);
  EXPECT_EQ(Register(power_test::kEngineClockSeen), 0u);
  EXPECT_FALSE(Logged(mark, "KECI_ExecuteBiosCmdTable"));
  EXPECT_TRUE(Logged(mark, "Engine clock frequency is out of range!"));
  EXPECT_EQ(KT_QupaCtrl_SetMemoryClock(&hwMgr_, 0xFF000000), KT_Result_Failed);

  EXPECT_EQ(KT_QupaCtrl_SetEngineClock(&hwMgr_, 0x00FFFFFF), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kEngineClockSeen), 0x00FFFFFFu);
  EXPECT_EQ(KT_QupaCtrl_SetMemoryClock(&hwMgr_, 90000), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kMemoryClockSeen), 90000u);

  // The argument's top byte is replaced: 0xAB012345 reaches the engine word as 0x02012345, and the
  // memory word stays 0.
  EXPECT_EQ(KT_QupaCtrl_DynamicMemorySettings(&hwMgr_, 0xAB012345), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kDynamicEngineSeen), 0x02012345u);
  EXPECT_EQ(Register(power_test::kDynamicMemorySeen), 0u);
  // 50000 fills the low bits of the engine word under the same 0x02 top byte, and the second
  // argument keeps only its low 24 bits, 0x11222222 giving 0x00222222.
  EXPECT_EQ(KT_QupaCtrl_DynamicMemorySettingsWithMemoryClock(&hwMgr_, 50000, 0x11222222), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kDynamicEngineSeen), 0x02000000u | 50000u);
  EXPECT_EQ(Register(power_test::kDynamicMemorySeen), 0x00222222u);

  // Seeded non-zero so the zero read afterwards shows the whole parameter block was written.
  SetRegister(power_test::kBlockTailSeen, 0xFFFF);
  EXPECT_EQ(KT_QupaCtrl_SetVoltage(&context_, 1150, 1), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kVoltageSeen), 1150u << 16 | 1u);  // type 1, mode 0, level 1150
  EXPECT_EQ(Register(power_test::kBlockTailSeen), 0u);               // the rest of the block is zero
  uint32_t value = 0, mask = 0;
  EXPECT_EQ(KT_QupaCtrl_GetVoltageGPIOSettings(&context_, 1150, 1, &value, &mask), KT_Result_OK);
  EXPECT_EQ(value, 0x50u);
  EXPECT_EQ(mask, 0xF0u);
}

// Each divider query runs its command table with its own action code, which the board records: 2
// for the engine clock, 1 for memory and 3 for the extended query; the dividers are unpacked from
// the parameter block afterwards.
TEST_F(QupaCtrl, DividersComeBackInTheParameterBlock) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({}));
  KT_QupaCtrl_Dividers d{};
  EXPECT_EQ(KT_QupaCtrl_GetEngineClockDividers(&hwMgr_, 60000, &d), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kPllActionSeen), 2u);
  EXPECT_EQ(d.pllPostDivider, 7u);
  EXPECT_EQ(d.pllFeedbackDivider, 0x12Du);
  EXPECT_EQ(d.pllReferenceDivider, 2u);
  EXPECT_EQ(d.oddFeedbackDivider, 1u);
  EXPECT_EQ(KT_QupaCtrl_GetMemoryClockDividers(&hwMgr_, 90000, &d), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kPllActionSeen), 1u);

  KT_QupaCtrl_DividersExt ext{};
  EXPECT_EQ(KT_QupaCtrl_GetClockDividersExtAction3(&hwMgr_, 40000, &ext), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kPllActionSeen), 3u);
  EXPECT_EQ(ext.pllPostDivider, 7u);
  EXPECT_EQ(ext.pllFeedbackDivider, 0x12Du);
  EXPECT_EQ(ext.pllReferenceDivider, 2u);
  EXPECT_EQ(ext.postDividerEnabled, 1u);
  EXPECT_EQ(ext.resultFlag25, 1u);

  // The no-op variant runs nothing and leaves the record as it was.
  SetRegister(power_test::kPllActionSeen, 0xAA);
  // Every field is seeded with a distinct value so any write by the no-op variant would show.
  KT_QupaCtrl_DividersExt kept{9, 8, 7, 6, 5};
  EXPECT_EQ(KT_QupaCtrl_GetMemoryClockDividersNoOp(&hwMgr_, 90000, &kept), KT_Result_OK);
  EXPECT_EQ(Register(power_test::kPllActionSeen), 0xAAu);
  EXPECT_EQ(kept.pllPostDivider, 9u);
  EXPECT_EQ(kept.resultFlag25, 5u);
}

// Cap 3 is set beforehand and must survive detection, which turns on caps 17 to 19, leaves 16
// clear and stores connector word 5.
TEST_F(QupaCtrl, PowerConnectorBitsSetCapsAndTheConnectorWord) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({}));
  KHM_SetCap(hwMgr_.platformDescriptor.platformCaps, 3);
  EXPECT_EQ(KT_QupaCtrl_DetectPowerConnector(&hwMgr_), KT_Result_OK);
  for (uint32_t cap : {3u, 17u, 18u, 19u}) EXPECT_TRUE(KHM_CapEnabled(hwMgr_.platformDescriptor.platformCaps, cap)) << cap;
  EXPECT_FALSE(KHM_CapEnabled(hwMgr_.platformDescriptor.platformCaps, 16));
  EXPECT_EQ(hwMgr_.platformDescriptor.powerConnector, 5u);
}

// A plain voltage passes through with no fuse reads or data-table lookup; an 0xFF voltage reads
// its profile's fuses in order and maps the leakage they form.
TEST_F(QupaCtrl, VariableVoltageReadsTheProfileOfAnFFVoltage) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({{31, Profiles()}}));
  // Static so the captureless lambda can reach it and still convert to a function pointer; cleared
  // because it outlives each run of the test.
  static std::vector<uint16_t> fusesRead;
  fusesRead.clear();
  const auto fuses = [](KHM_HwMgr*, uint16_t fuse, uint8_t* bit) -> KT_Result {
    fusesRead.push_back(fuse);
    *bit = 1;
    return KT_Result_OK;
  };
  uint32_t mv = 0;
  LogMark plain;
  // 0x04B0 is 1200, not an 0xFF voltage, so it comes back unchanged.
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, fuses, 0x04B0, &mv), KT_Result_OK);
  EXPECT_EQ(mv, 1200u);
  EXPECT_TRUE(fusesRead.empty());
  EXPECT_FALSE(Logged(plain, "KECI_RetrieveBiosDataTable"));

  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, fuses, 0xFF03, &mv), KT_Result_OK);
  // Both fuses read as 1, so the two bits form leakage 3.
  EXPECT_EQ(fusesRead, (std::vector<uint16_t>{0x10, 0x11}));
  EXPECT_EQ(mv, 1200u);  // leakage 3: the first bound of at least 3

  const auto failing = [](KHM_HwMgr*, uint16_t, uint8_t*) -> KT_Result { return KT_Result_Failed; };
  LogMark mark;
  // A failing fuse read fails the mapping and logs both the fuse error and the leakage error.
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, failing, 0xFF03, &mv), KT_Result_Failed);
  EXPECT_TRUE(Logged(mark, "Failed to read efuse."));
  EXPECT_TRUE(Logged(mark, "Could not read voltage leakage."));
  EXPECT_EQ(KT_VariableVoltage_MapVoltage(&hwMgr_, fuses, 0xFF09, &mv), KT_Result_Failed);
}

// Engine queries use the clock-ID 2 entries and memory queries the clock-ID 1 entries; the first
// entry whose target clock is at least the asked clock wins, and no such entry gives NotSupported.
TEST_F(QupaCtrl, SpreadSpectrumTakesTheFirstEntryOfTheClockThatCoversIt) {
  ScopedBios bios(power_test::kBoard, power_test::ReaderBios({{26, SpreadSpectrum()}}));
  KT_QupaCtrl_SSInfo info{};
  // 70000 is above the only engine entry's 60000, so nothing matches and info stays zeroed.
  EXPECT_EQ(KT_AsicInternalSS_GetEngineClockSSAssignment(&hwMgr_, 70000, &info), KT_Result_NotSupported);
  EXPECT_EQ(info.spreadSpectrumPercentage, 0u);
  EXPECT_EQ(KT_AsicInternalSS_GetEngineClockSSAssignment(&hwMgr_, 50000, &info), KT_Result_OK);
  EXPECT_EQ(info.spreadSpectrumPercentage, 25u);
  EXPECT_EQ(info.spreadSpectrumRate, 30u);
  EXPECT_EQ(info.spreadSpectrumMode, uint32_t{KT_QupaCtrl_SpreadSpectrumMode_Center});
  LogMark mark;
  // 60000 passes over the 40000 entry and takes the 90000 one, whose mode 7 is logged and reported
  // as down spread.
  EXPECT_EQ(KT_AsicInternalSS_GetMemoryClockSSAssignment(&hwMgr_, 60000, &info), KT_Result_OK);
  EXPECT_EQ(info.spreadSpectrumPercentage, 5u);
  EXPECT_EQ(info.spreadSpectrumMode, uint32_t{KT_QupaCtrl_SpreadSpectrumMode_Down});
  EXPECT_TRUE(Logged(mark, "Spread spectrum mode not supported"));
  EXPECT_EQ(KT_AsicInternalSS_IsTablePresent(&hwMgr_), 1);

  // Nested inside the first ScopedBios: an image with no tables, so the lookup fails and the table
  // reads as absent; the images are restored in reverse order.
  ScopedBios none(power_test::kBoard, power_test::ReaderBios({}));
  EXPECT_EQ(KT_AsicInternalSS_GetEngineClockSSAssignment(&hwMgr_, 50000, &info), KT_Result_NotSupported);
  EXPECT_EQ(KT_AsicInternalSS_IsTablePresent(&hwMgr_), 0);
}

// The firmware table's field is used even when it is 0; 2700 comes back only when the table is
// missing or too short to hold the field.
TEST_F(QupaCtrl, TheReferenceClockComesFromTheFirmwareTableOrIs2700) {
  struct Case {
    const char* name;
    std::map<uint32_t, std::vector<uint8_t>> tables;
    uint32_t clock;
  };
  const Case cases[] = {
      {"field", {{4, FirmwareInfoBody(FirmwareInfo{.referenceClock = 10000})}}, 10000},
      {"zero field", {{4, FirmwareInfoBody(FirmwareInfo{.referenceClock = 0})}}, 0},
      {"no table", {}, 2700},
      {"too short for the field", {{4, std::vector<uint8_t>(0x50 - 4, 0x11)}}, 2700},
  };
  for (const Case& c : cases) {
    ScopedBios bios(power_test::kBoard, power_test::ReaderBios(c.tables));
    EXPECT_EQ(KT_QupaCtrl_GetReferenceClock(&hwMgr_), c.clock) << c.name;
  }
}

}  // namespace
