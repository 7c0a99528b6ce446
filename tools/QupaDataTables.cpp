/*
 * Lays out the bodies of several Qupa data tables at fixed or computed table offsets. Most
 * builders size a zero-filled Body from the table size, write each field at its table offset and
 * return the bytes without the four-byte common header. IntegratedSystemInfoBody instead builds
 * the whole table and drops its first four bytes. The Kinetra offset helpers are used by
 * KinetraTableBody and can be queried by callers, and each can be overridden by an optional offset
 * in the table description. Sizes that must fit 16 bits throw std::invalid_argument when they do
 * not.
 */
#include "tools/QupaDataTables.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tools::qupa {
namespace {

constexpr uint32_t kCommonHeader = 4;
constexpr uint32_t kKinetraBasicHeader = 37;
constexpr uint32_t kProfileHeader = 0x16;
constexpr uint32_t kMaxFuses = 8;

// Writes into a body at a table offset (the common header comes first).
class Body {
 public:
  // Offsets are table offsets and the vector holds only the bytes after the header, so at() throws
  // std::out_of_range for a write past the end or below offset 4.
  explicit Body(uint32_t tableSize) : bytes_(tableSize - kCommonHeader, 0) {}
  void Byte(uint32_t at, uint8_t value) { bytes_.at(at - kCommonHeader) = value; }
  void Word(uint32_t at, uint16_t value) {
    Byte(at, static_cast<uint8_t>(value));
    Byte(at + 1, static_cast<uint8_t>(value >> 8));
  }
  void Dword(uint32_t at, uint32_t value) {
    Word(at, static_cast<uint16_t>(value));
    Word(at + 2, static_cast<uint16_t>(value >> 16));
  }
  // A clock takes three bytes: the low word, then bits 16-23; higher bits are dropped.
  void Clock(uint32_t at, uint32_t clock) {
    Word(at, static_cast<uint16_t>(clock));
    Byte(at + 2, static_cast<uint8_t>(clock >> 16));
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

uint16_t Checked16(uint32_t value, const char* what) {
  if (value > 0xFFFF) throw std::invalid_argument(std::string(what) + " does not fit 16 bits");
  return static_cast<uint16_t>(value);
}

uint8_t StateEntrySize(const KinetraTable& table) {
  // Every state must have the first state's length (checked in KinetraTableBody); with no states
  // the size is 1.
  return table.states.empty() ? 1 : static_cast<uint8_t>(table.states.front().size());
}

uint32_t HeaderBytes(const KinetraTable& table) {
  // A header size below 37 is raised to 37 for layout only; the header-size field still stores the
  // given value.
  return std::max<uint32_t>(table.headerSize, kKinetraBasicHeader);
}

void PutClockInfo(Body& body, uint32_t at, uint8_t size, const KinetraClockInfo& info) {
  // Entries of 20 bytes or more use the wide layout with a high engine clock and link fields,
  // which leaves bytes 9 and 13 zero; smaller entries use the short layout below.
  if (size >= 20) {
    body.Clock(at, info.engineClock);
    body.Clock(at + 3, info.engineClockHigh);
    body.Clock(at + 6, info.memoryClock);
    body.Word(at + 10, info.vddc);
    body.Byte(at + 12, info.linkWidth);
    body.Word(at + 14, info.linkFrequency);
    body.Dword(at + 16, info.flags);
    return;
  }
  if (size < 8) throw std::invalid_argument("a clock-info entry holds at least 8 bytes");
  body.Clock(at, info.engineClock);
  body.Clock(at + 3, info.memoryClock);
  body.Word(at + 6, info.vddc);
  // Between 8 and 15 bytes, the flags are left out.
  if (size >= 16) body.Dword(at + 12, info.flags);
}

void PutNonClock(Body& body, uint32_t at, uint8_t size, const KinetraNonClock& entry) {
  const uint8_t bytes[9] = {static_cast<uint8_t>(entry.classification), static_cast<uint8_t>(entry.classification >> 8),
                            entry.minTemperature, entry.maxTemperature,
                            static_cast<uint8_t>(entry.settings), static_cast<uint8_t>(entry.settings >> 8),
                            static_cast<uint8_t>(entry.settings >> 16), static_cast<uint8_t>(entry.settings >> 24),
                            entry.extra};
  // Fields are written in order up to the entry size; an entry longer than nine bytes keeps zeros
  // after them, and a shorter one cuts the later fields.
  for (uint32_t i = 0; i < size && i < sizeof bytes; ++i) body.Byte(at + i, bytes[i]);
}

}  // namespace

std::vector<uint8_t> FirmwareInfoBody(const FirmwareInfo& info) {
  // 0x54 is the smallest size that holds the reference clock at 0x52-0x53.
  if (info.size < 0x54) throw std::invalid_argument("a firmware-information table holds at least 0x54 bytes");
  Body body(info.size);
  body.Dword(8, info.defaultEngineClock);
  body.Dword(12, info.defaultMemoryClock);
  body.Dword(36, info.maxEngineClock);
  body.Dword(40, info.maxMemoryClock);
  body.Byte(44, info.maxTemperature);
  body.Word(46, info.bootVddc);
  body.Dword(52, info.maxVddcWord);
  body.Word(0x52, info.referenceClock);
  return body.Take();
}

std::vector<uint8_t> FirmwareInfoBody(uint16_t referenceClock, uint32_t engineClock, uint32_t memoryClock) {
  return FirmwareInfoBody(FirmwareInfo{.defaultEngineClock = engineClock, .defaultMemoryClock = memoryClock,
                                       .referenceClock = referenceClock, .size = 0x54});
}

std::vector<uint8_t> IntegratedSystemInfoBody(const IntegratedSystemInfo& info) {
  std::vector<uint8_t> table(std::max<uint16_t>(info.size, 4), 0);
  const auto put = [&](uint32_t at, uint32_t value, uint32_t bytes) {
    // A field that does not fit entirely is skipped rather than cut: with size 0x58, the word at
    // 0x56 is written and the word at 0x58 is not.
    if (at + bytes > table.size()) return;
    for (uint32_t i = 0; i < bytes; ++i) table[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0x04, info.bootEngineClock, 4);
  put(0x10, info.memoryClock10, 4);
  put(0x14, info.defaultMemoryClock, 4);
  put(0x18, info.highMemoryClock, 4);
  put(0x34, info.flags, 4);
  put(0x48, info.sidePortMemoryType, 1);
  put(0x50, info.voltageMode, 4);
  put(0x54, info.nbVoltageControl, 2);
  put(0x56, info.nbVoltageHigh, 2);
  put(0x58, info.nbVoltageLow, 2);
  put(0x5A, info.nbVoltageAux, 2);
  put(0x5C, info.defaultHTLinkFreq, 4);
  put(0x60, info.minHTLinkWidth, 2);
  put(0x62, info.maxHTLinkWidth, 2);
  put(0x6C, info.HTLinkFreqSelector2, 4);
  put(0x70, info.HTLinkFreqSelector1, 4);
  // The table is built with its common header so that the put offsets are table offsets; the
  // header bytes are then dropped.
  return {table.begin() + 4, table.end()};
}

uint32_t KinetraStatesOffset(const KinetraTable& table) { return table.statesAt.value_or(HeaderBytes(table)); }

uint32_t KinetraClockInfosOffset(const KinetraTable& table) {
  // By default this comes right after the states; example: header 37 and three 2-byte states give
  // 43.
  return table.clockInfosAt.value_or(
      HeaderBytes(table) + static_cast<uint32_t>(table.states.size()) * StateEntrySize(table));
}

uint32_t KinetraNonClocksOffset(const KinetraTable& table) {
  return table.nonClocksAt.value_or(HeaderBytes(table) +
                                    static_cast<uint32_t>(table.states.size()) * StateEntrySize(table) +
                                    static_cast<uint32_t>(table.clockInfos.size()) * table.clockInfoSize);
}

std::vector<uint8_t> KinetraTableBody(const KinetraTable& table) {
  const uint8_t stateSize = StateEntrySize(table);
  const uint32_t states = KinetraStatesOffset(table);
  const uint32_t clocks = KinetraClockInfosOffset(table);
  const uint32_t nonClocks = KinetraNonClocksOffset(table);
  const uint32_t statesEnd = states + static_cast<uint32_t>(table.states.size()) * stateSize;
  const uint32_t clocksEnd = clocks + static_cast<uint32_t>(table.clockInfos.size()) * table.clockInfoSize;
  // Policies go after whichever array ends last, because overridden offsets can put the arrays in
  // any order. Continuing the example, two 20-byte clock infos (from 43) put the non-clocks at 83,
  // and one 9-byte non-clock entry ends at 92; two policies make the table 98 bytes.
  const uint32_t policies = std::max({statesEnd, clocksEnd,
                                      nonClocks + static_cast<uint32_t>(table.nonClocks.size()) * table.nonClockSize});
  const uint16_t size = Checked16(policies + 3 * static_cast<uint32_t>(table.policies.size()), "the table size");

  Body body(size);
  body.Byte(kKtNumStates, static_cast<uint8_t>(table.states.size()));
  // An explicit state entry size changes only this byte; the array layout still uses the first
  // state's length.
  body.Byte(kKtStateEntrySize, table.stateEntrySize.value_or(stateSize));
  body.Byte(kKtClockInfoSize, table.clockInfoSize);
  body.Byte(kKtNonClockSize, table.nonClockSize);
  body.Word(kKtStateArray, static_cast<uint16_t>(states));
  body.Word(kKtClockArray, static_cast<uint16_t>(clocks));
  body.Word(kKtNonClockArray, static_cast<uint16_t>(nonClocks));
  body.Word(kKtBackBias, table.backBiasResponseTime);
  body.Word(kKtVoltageResponse, table.voltageResponseTime);
  body.Word(kKtHeaderSize, table.headerSize);
  body.Dword(kKtPlatformFlags, table.platformFlags);
  const KinetraThermal& t = table.thermal;
  const uint8_t thermal[8] = {t.type, t.i2cLine, t.i2cAddress, t.fanParameters, t.minFan, t.maxFan, 0, t.flags};
  for (uint32_t i = 0; i < sizeof thermal; ++i) body.Byte(kKtThermal + i, thermal[i]);
  if (table.bootClockInfo >= 0) {
    body.Word(kKtBootClockInfo, static_cast<uint16_t>(clocks + table.bootClockInfo * table.clockInfoSize));
  }
  // Written after the computed value, so an explicit offset wins.
  if (table.bootClockInfoAt) body.Word(kKtBootClockInfo, *table.bootClockInfoAt);
  if (table.bootNonClock >= 0) {
    body.Word(kKtBootNonClock, static_cast<uint16_t>(nonClocks + table.bootNonClock * table.nonClockSize));
  }
  // The raw header size is tested here, not the value raised to 37, so headers under 40 bytes get
  // no policy fields even though the policy bytes are still written.
  if (table.headerSize >= 40) {
    body.Byte(kKtPolicyCount, static_cast<uint8_t>(table.policies.size()));
    body.Word(kKtPolicyArray, static_cast<uint16_t>(policies));
  }

  for (size_t i = 0; i < table.states.size(); ++i) {
    // A state of another length throws std::invalid_argument.
    if (table.states[i].size() != stateSize) throw std::invalid_argument("states name different numbers of clocks");
    for (uint32_t j = 0; j < stateSize; ++j) body.Byte(states + static_cast<uint32_t>(i) * stateSize + j, table.states[i][j]);
  }
  for (size_t i = 0; i < table.clockInfos.size(); ++i) {
    PutClockInfo(body, clocks + static_cast<uint32_t>(i) * table.clockInfoSize, table.clockInfoSize, table.clockInfos[i]);
  }
  for (size_t i = 0; i < table.nonClocks.size(); ++i) {
    PutNonClock(body, nonClocks + static_cast<uint32_t>(i) * table.nonClockSize, table.nonClockSize, table.nonClocks[i]);
  }
  for (size_t i = 0; i < table.policies.size(); ++i) {
    for (uint32_t j = 0; j < 3; ++j) body.Byte(policies + 3 * static_cast<uint32_t>(i) + j, table.policies[i][j]);
  }
  return body.Take();
}

std::vector<uint8_t> SpreadSpectrumBody(const std::vector<SpreadSpectrumEntry>& entries) {
  constexpr uint32_t kEntry = 12;
  // Each entry is 12 bytes from table offset 4: clock (4), percentage (2), rate (2), clock ID and
  // mode; bytes 10-11 stay zero.
  Body body(Checked16(kCommonHeader + kEntry * static_cast<uint32_t>(entries.size()), "the table size"));
  uint32_t at = kCommonHeader;
  for (const SpreadSpectrumEntry& entry : entries) {
    body.Dword(at, entry.targetClock);
    body.Word(at + 4, entry.percentage);
    body.Word(at + 6, entry.rate);
    body.Byte(at + 8, entry.clockId);
    body.Byte(at + 9, entry.mode);
    at += kEntry;
  }
  return body.Take();
}

std::vector<uint8_t> AsicProfilingBody(const std::vector<AsicProfile>& profiles) {
  uint32_t size = kCommonHeader;
  // Each profile takes a 0x16-byte header plus 4 bytes per entry, so three entries make 34.
  for (const AsicProfile& profile : profiles) size += kProfileHeader + 4 * static_cast<uint32_t>(profile.entries.size());
  Body body(Checked16(size, "the table size"));
  uint32_t at = kCommonHeader;
  for (const AsicProfile& profile : profiles) {
    if (profile.fuses.size() > kMaxFuses) throw std::invalid_argument("a profile names at most eight eFuses");
    const uint32_t length = kProfileHeader + 4 * static_cast<uint32_t>(profile.entries.size());
    body.Byte(at, profile.id);
    // An override changes only the stored length; the next profile still starts after the computed
    // length.
    body.Word(at + 2, static_cast<uint16_t>(profile.lengthOverride >= 0 ? profile.lengthOverride : length));
    // Eight fuse words fill bytes 6-21 of the profile header; unused slots get 0xFFFF.
    for (uint32_t i = 0; i < kMaxFuses; ++i) body.Word(at + 6 + 2 * i, i < profile.fuses.size() ? profile.fuses[i] : 0xFFFF);
    for (size_t i = 0; i < profile.entries.size(); ++i) {
      const uint32_t entry = at + kProfileHeader + 4 * static_cast<uint32_t>(i);
      body.Byte(entry, profile.entries[i].bound);
      body.Word(entry + 2, profile.entries[i].voltage);
    }
    at += length;
  }
  return body.Take();
}

std::vector<uint8_t> LeakageProfilingBody(const LeakageProfiling& table) {
  constexpr uint32_t kRows = 26;
  constexpr uint32_t kRowCount = 16;
  if (table.rows.size() > kRowCount) throw std::invalid_argument("a leakage table holds at most 16 rows");
  // The size is fixed at 90 bytes whatever the row count; rows start at 26, which leaves room for
  // eight fuse words from offset 10, and unused rows stay zero.
  Body body(kRows + 4 * kRowCount);
  body.Byte(4, table.voltageProfileId);
  body.Word(6, table.voltageTableSize);
  body.Word(8, table.fuseBase);
  for (uint32_t i = 0; i < table.fuses.size(); ++i) body.Word(10 + 2 * i, table.fuses[i]);
  for (uint32_t i = 0; i < table.rows.size(); ++i) {
    body.Byte(kRows + 4 * i, table.rows[i].id);
    body.Word(kRows + 4 * i + 2, table.rows[i].voltage);
  }
  return body.Take();
}

}  // namespace tools::qupa
