#pragma once
// Bodies of the Qupa video BIOS's data tables that the power code reads,
// for BiosImageBuilder::DataTable(index, body): what follows each table's
// 4-byte common header (size, format and content revision). Offsets named
// below count from the table's first byte, common header included, as the
// readers count them.
//
//   4  firmware information: default clocks, maximum clocks, maximum
//      temperature, boot and maximum VDDC, reference clock
//   15 power-state table: header (basic or with the custom thermal-policy
//      extension), state, clock-info (16- or 20-byte layout) and non-clock
//      arrays, boot offsets
//   30 integrated-system information (TN20 boards)
//   26 ASIC internal spread spectrum: 12-byte entries
//   31 ASIC profiling: profiles of eFuse IDs and leakage/voltage entries
// Data table 32 (voltage objects) is built by tools/VoltageTables.h.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tools::qupa {

// Data table 4. Clocks in 10 kHz, voltages in mV. The body is size - 4
// bytes (size at least 0x54, so that the reference clock at 0x52 fits).
struct FirmwareInfo {
  uint32_t defaultEngineClock = 50000;  // +8
  uint32_t defaultMemoryClock = 90000;  // +12
  uint32_t maxEngineClock = 0;          // +36
  uint32_t maxMemoryClock = 0;          // +40
  uint8_t maxTemperature = 0;           // +44, degrees C
  uint16_t bootVddc = 0;                // +46
  uint32_t maxVddcWord = 0;             // +52, bits 0-10 the maximum VDDC
  uint16_t referenceClock = 2700;       // +0x52
  uint16_t size = 0x5C;
};
std::vector<uint8_t> FirmwareInfoBody(const FirmwareInfo& info);
// The short form the device library's tests use: 0x54 bytes.
std::vector<uint8_t> FirmwareInfoBody(uint16_t referenceClock, uint32_t engineClock, uint32_t memoryClock);

// Data table 30, the integrated-system information of the TN20 boards. The
// table holds size bytes (common header included); fields that do not fit
// are left out, so a short table can be built.
struct IntegratedSystemInfo {
  uint16_t size = 0x74;
  uint32_t bootEngineClock = 0;           // 0x04, 10 kHz
  uint32_t memoryClock10 = 0;             // 0x10: the default when 0x14 is 0
  uint32_t defaultMemoryClock = 0;        // 0x14: default and low
  uint32_t highMemoryClock = 0;           // 0x18
  uint32_t flags = 0;                     // 0x34
  uint8_t sidePortMemoryType = 0;         // 0x48
  uint32_t voltageMode = 0;               // 0x50
  uint16_t nbVoltageControl = 0;          // 0x54
  uint16_t nbVoltageHigh = 0;             // 0x56
  uint16_t nbVoltageLow = 0;              // 0x58
  uint16_t nbVoltageAux = 0;              // 0x5A
  uint32_t defaultHTLinkFreq = 0;         // 0x5C, 10 kHz
  uint16_t minHTLinkWidth = 0;            // 0x60
  uint16_t maxHTLinkWidth = 0;            // 0x62
  uint32_t HTLinkFreqSelector2 = 0;       // 0x6C
  uint32_t HTLinkFreqSelector1 = 0;       // 0x70
};
std::vector<uint8_t> IntegratedSystemInfoBody(const IntegratedSystemInfo& info);

// Data table 15.
struct KinetraClockInfo {
  uint32_t engineClock = 0;  // 24 bits, 10 kHz (the 20-byte layout: the low engine clock)
  uint32_t engineClockHigh = 0;  // the 20-byte layout only
  uint32_t memoryClock = 0;
  uint16_t vddc = 0;  // mV, or 0xFFxx: a profile of table 31 (the 20-byte layout: the VDDC setting code)
  uint32_t flags = 0;
  uint8_t linkWidth = 0;       // the 20-byte layout only: HyperTransport lanes
  uint16_t linkFrequency = 0;  // the 20-byte layout only: the link-frequency selector
};
struct KinetraNonClock {
  uint16_t classification = 0;
  uint8_t minTemperature = 0;
  uint8_t maxTemperature = 0;
  uint32_t settings = 0;
  uint8_t extra = 0;
};
struct KinetraThermal {
  uint8_t type = 0;
  uint8_t i2cLine = 0;
  uint8_t i2cAddress = 0;
  uint8_t fanParameters = 0;
  uint8_t minFan = 0;  // 100 RPM
  uint8_t maxFan = 0;
  uint8_t flags = 0;
};
struct KinetraTable {
  // Each state: its non-clock index, then its clock-info indexes (all
  // states name the same number of them).
  std::vector<std::vector<uint8_t>> states = {};
  std::vector<KinetraClockInfo> clockInfos = {};
  std::vector<KinetraNonClock> nonClocks = {};
  uint8_t clockInfoSize = 16;  // 16 discrete layout, 20 integrated layout
  uint8_t nonClockSize = 9;
  uint16_t backBiasResponseTime = 0;
  uint16_t voltageResponseTime = 0;
  uint32_t platformFlags = 0;
  KinetraThermal thermal = {};
  // Boot entries by array index (none: offset 0).
  int bootClockInfo = -1;
  int bootNonClock = -1;
  // Header size 37, or 40 and more with the custom thermal-policy array;
  // the arrays start after the larger of 37 and this.
  uint16_t headerSize = 37;
  std::vector<std::array<uint8_t, 3>> policies = {};
  // Table offsets of the arrays in place of back to back; the body grows to
  // hold an array placed beyond the others.
  std::optional<uint16_t> statesAt = std::nullopt;
  std::optional<uint16_t> clockInfosAt = std::nullopt;
  std::optional<uint16_t> nonClocksAt = std::nullopt;
  // Malformed forms: the header's state entry size and boot clock-info
  // offset in place of what the states and bootClockInfo give.
  std::optional<uint8_t> stateEntrySize = std::nullopt;
  std::optional<uint16_t> bootClockInfoAt = std::nullopt;
};

// Offsets of the header fields.
enum KinetraOffset : uint32_t {
  kKtTableSize = 0,
  kKtNumStates = 5,
  kKtStateEntrySize = 6,
  kKtClockInfoSize = 7,
  kKtNonClockSize = 8,
  kKtStateArray = 9,
  kKtClockArray = 11,
  kKtNonClockArray = 13,
  kKtBackBias = 15,
  kKtVoltageResponse = 17,
  kKtHeaderSize = 19,
  kKtPlatformFlags = 21,
  kKtThermal = 25,
  kKtBootClockInfo = 33,
  kKtBootNonClock = 35,
  kKtPolicyCount = 37,
  kKtPolicyArray = 38,
};
// The header, then the states, the clock infos, the non-clock entries and
// the policies, back to back; the table size (the common header's, which
// BiosImageBuilder writes) covers them all.
std::vector<uint8_t> KinetraTableBody(const KinetraTable& table);
// Table offsets of the arrays in that body.
uint32_t KinetraStatesOffset(const KinetraTable& table);
uint32_t KinetraClockInfosOffset(const KinetraTable& table);
uint32_t KinetraNonClocksOffset(const KinetraTable& table);

// Data table 26: entries apply to clocks up to their target.
struct SpreadSpectrumEntry {
  uint32_t targetClock = 0;  // 10 kHz
  uint16_t percentage = 0;
  uint16_t rate = 0;
  uint8_t clockId = 0;  // 1 memory, 2 engine
  uint8_t mode = 0;     // 0 down, 1 centre
};
std::vector<uint8_t> SpreadSpectrumBody(const std::vector<SpreadSpectrumEntry>& entries);

// Data table 31: each profile {ID, length, up to eight eFuse IDs (0xFFFF
// ends the list), lookup entries from byte 0x16}.
struct LeakageEntry {
  uint8_t bound = 0;
  uint16_t voltage = 0;  // mV
};
struct AsicProfile {
  uint8_t id = 0;
  std::vector<uint16_t> fuses = {};
  std::vector<LeakageEntry> entries = {};
  // Length field in place of 0x16 + 4 × entries (the body still holds the
  // entries).
  int lengthOverride = -1;
};
std::vector<uint8_t> AsicProfilingBody(const std::vector<AsicProfile>& profiles);

// Data table 31 as the device library's leakage-profiling table (its
// revision is the common header's, given to DataTable): voltage table
// profile ID (+4) and size (+6), the fuse base (+8), the fuse numbers of
// leakage-ID bits 0-7 (+10) and 16 leakage rows of {ID, 0, mV} (+26), the
// rows not given 0.
struct LeakageRow {
  uint8_t id = 0;
  uint16_t voltage = 0;  // mV
};
struct LeakageProfiling {
  uint8_t voltageProfileId = 0;
  uint16_t voltageTableSize = 0;
  uint16_t fuseBase = 0;
  std::array<uint16_t, 8> fuses = {};
  std::vector<LeakageRow> rows = {};
};
std::vector<uint8_t> LeakageProfilingBody(const LeakageProfiling& table);

}  // namespace tools::qupa
