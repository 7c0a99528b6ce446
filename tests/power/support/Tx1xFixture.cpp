/*
 * Builds the power-state tables and BIOS images that the TX1x fixture starts its two adapters
 * with: OneEntryStates for device 0x94C0 and ThreeEntryStates for 0x9500. Bios packs either table
 * as data table 15, next to a default firmware-info table 4. The numbers in each state index the
 * clockInfos and nonClocks rows below, so a state added here needs rows of its own in those
 * vectors.
 */
#include "power/support/Tx1xFixture.h"

#include "tools/BiosImageBuilder.h"

namespace power_test::tx1x {

KinetraTable OneEntryStates() {
  KinetraTable table;
  table.states = {{0, 0}, {1, 1}, {2, 2}};
  table.clockInfos = {{.engineClock = 20000, .memoryClock = 30000, .vddc = 1099, .flags = 1},
                      {.engineClock = 30000, .memoryClock = 40000, .vddc = 1099, .flags = 1},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1100, .flags = 0}};
  // kBoot marks the first state as the boot state.
  table.nonClocks = {{.classification = kBoot | 1}, {.classification = 1}, {.classification = 5}};
  // Only the revision-0 table reports the DC-mode platform flag.
  table.platformFlags = kDcModeReported;
  return table;
}

KinetraTable ThreeEntryStates() {
  KinetraTable table;
  table.states = {{0, 0, 1, 2}};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000, .flags = 0},
                      {.engineClock = 45000, .memoryClock = 60000, .vddc = 1050, .flags = 1 | 4},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 1150, .flags = 0}};
  table.nonClocks = {{.classification = 5}};
  return table;
}

std::vector<uint8_t> Bios(uint16_t device, const KinetraTable& states) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(device)
      .BiosSize(0x8000)
      .DataTable(4, FirmwareInfoBody(FirmwareInfo{}), 1, 4)
      .DataTable(15, KinetraTableBody(states));
  // Only device 0x9500 gets the readers' divider table 60, as the header's comment says.
  if (device == 0x9500) builder.CommandTable(60, power_test::ReaderCommandTables().at(60));
  return builder.Build();
}

}  // namespace power_test::tx1x
