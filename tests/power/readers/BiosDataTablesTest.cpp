// Data tables of the video BIOS as the call-outs hand them out, on the power
// board through the device-library host: a table that claims fewer bytes
// than its 4-byte common header is absent, for the retrieval itself and for
// every reader that KT_Initialize and a power-state switch run on the TX10,
// TX1x and TX20 back ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "power/KT_Instance.h"
#include "power/core/KECI.h"
#include "power/core/KECI_Host.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace {

using namespace tools::qupa;
using power_test::Slot;

constexpr uint32_t kTables[] = {4, 15, 26, 31, 32};
constexpr const char* kShortWarning = "Bios data table shorter than its header encountered.";

uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t at) {
  return static_cast<uint16_t>(image.at(at) | image.at(at + 1) << 8);
}

// The image with data table `index` claiming `size` bytes.
std::vector<uint8_t> WithTableSize(std::vector<uint8_t> image, uint32_t index, uint16_t size) {
  const uint32_t list = WordAt(image, WordAt(image, 0x48) + 0x20);
  const uint32_t table = WordAt(image, list + 4 + 2 * index);
  image.at(table) = static_cast<uint8_t>(size);
  image.at(table + 1) = static_cast<uint8_t>(size >> 8);
  return image;
}

// Two states; the second one's voltage comes from profile 1 of table 31.
KinetraTable States(uint32_t clocksPerState) {
  KinetraTable table;
  table.states = {std::vector<uint8_t>(clocksPerState + 1, 0), std::vector<uint8_t>(clocksPerState + 1, 1)};
  table.states[1][0] = 1;
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 0xFF01}};
  table.nonClocks = {{.classification = 1 << 3 | 1}, {.classification = 5}};
  return table;
}

// Every data table the library reads, at full size.
std::vector<uint8_t> Bios(uint16_t device, uint32_t clocksPerState) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(device)
      .BiosSize(0x10000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(States(clocksPerState)))
      .DataTable(26, SpreadSpectrumBody({{.targetClock = 90000, .percentage = 25, .rate = 30, .clockId = 2}}))
      .DataTable(31, AsicProfilingBody({{.id = 1, .fuses = {0x20}, .entries = {{0, 1100}}}}))
      .DataTable(32, tools::voltage::ObjectInfoBody(
                         {{.type = 1, .baseLevel = 900, .step = 25, .vids = std::vector<uint8_t>(9, 0)}}));
  for (const auto& [index, body] : power_test::ReaderCommandTables()) builder.CommandTable(index, body);
  return builder.Build();
}

TEST(BiosDataTables, ATableShorterThanItsCommonHeaderIsAbsent) {
  KECI_SetHost(nullptr);
  power_test::LogAssertions();
  KECI_Context context{};
  for (uint32_t index : kTables) {
    for (uint16_t size = 1; size <= 4; ++size) {
      power_test::ScopedBios bios(power_test::kBoard, WithTableSize(Bios(0x9400, 1), index, size));
      power_test::Select(power_test::kBoard);
      const power_test::LogMark mark;
      void* table = nullptr;
      const KT_Result result = KECI_RetrieveBiosDataTable(&context, index, &table);
      if (size < 4) {
        EXPECT_EQ(result, KT_Result_BiosTableNotFound) << index << " " << size;
        EXPECT_EQ(table, nullptr);
        EXPECT_TRUE(power_test::Logged(mark, kShortWarning)) << index << " " << size;
      } else {  // the header alone is a table
        ASSERT_EQ(result, KT_Result_OK) << index;
        EXPECT_EQ(WordAt(std::vector<uint8_t>(static_cast<uint8_t*>(table), static_cast<uint8_t*>(table) + 4), 0),
                  4);
        KECI_ReleaseMemory(&context, table);
      }
    }
  }
}

struct BackEnd {
  Slot slot;
  uint16_t device;
  uint32_t clocksPerState;
};

// KT_Initialize with each table cut short, then a switch to the second state
// when the start succeeded: no read past a table (the sanitizers watch), a
// start without a power-state table refused, and an instance that is either
// started with its manager or left without one.
class ShortTables : public testing::TestWithParam<BackEnd> {};

TEST_P(ShortTables, AreRefusedCleanlyByTheBackEnd) {
  KECI_SetHost(nullptr);
  power_test::LogAssertions();
  const BackEnd& backEnd = GetParam();
  const std::vector<uint8_t> full = Bios(backEnd.device, backEnd.clocksPerState);
  for (uint32_t index : kTables) {
    for (uint16_t size = 1; size <= 3; ++size) {
      SCOPED_TRACE(testing::Message() << "slot " << backEnd.slot << " table " << index << " size " << size);
      power_test::ScopedBios bios(backEnd.slot, WithTableSize(full, index, size));
      power_test::Select(backEnd.slot);
      auto* instance = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
      const uint8_t started = KT_Initialize(instance, 0);
      if (index == 15) {
        EXPECT_EQ(started, 0);
      }
      EXPECT_EQ(instance->active, started);
      EXPECT_EQ(instance->hwMgr != nullptr, started == 1);
      if (started == 1) {
        KHM_HwMgr* hwMgr = instance->hwMgr;
        std::vector<uint8_t> boot(offsetof(KT_PowerState, hardware) + 256);
        std::vector<uint8_t> next(boot.size());
        auto* from = reinterpret_cast<KT_PowerState*>(boot.data());
        auto* to = reinterpret_cast<KT_PowerState*>(next.data());
        if (KHM_GetKinetraTableEntry(hwMgr, 0, from) == KT_Result_OK &&
            KHM_GetKinetraTableEntry(hwMgr, 1, to) == KT_Result_OK) {
          KHM_SetPowerState(hwMgr, from->hardware, to->hardware);
        }
        KT_UnInitialize(instance);
      }
      EXPECT_EQ(instance->hwMgr, nullptr);
      std::free(instance);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BiosDataTables, ShortTables,
                         testing::Values(BackEnd{power_test::kTx10, 0x9420, 1}, BackEnd{power_test::kTx1x, 0x94C0, 3},
                                         BackEnd{power_test::kTx20, 0x9440, 3}));

}  // namespace
