// The TX20 back end on quessa 0x9440 adapters with their SMC, through the
// KT_ and KHM_ entry points and the device-library host: the SMC's memory,
// mailbox and level as the chip model holds them, the state table against
// one computed here from the board's registers and the BIOS fixture.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "power/support/LibraryFixture.h"
#include "power/support/PowerBoard.h"
#include "power/support/ReaderBios.h"
#include "power/core/KECI.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"
#include "power/backends/tx1x/KhwTX1x.h"
#include "power/backends/tx20/KhwTX20.h"
#include "power/backends/tx20/KhwTX20Firmware.h"
#include "power/backends/tx20/KhwTX20Sequences.h"
#include "power/backends/tx20/KhwTX20Smc.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "power/support/AsicInfoTable.h"
#include "power/support/ExtendedHost.h"
#include "power/support/InterruptHost.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"

namespace {

using namespace tools::qupa;
using power_test::Device;
using power_test::Slot;

// Checks the TX20 power back end end to end. Each test calls Start, which installs a BIOS built by
// Bios, loads the board's register values into the simulated adapter and starts the library; the
// test then drives the KHM_ entry points on the fixture's hwMgr_ and states_. Expected SMC memory
// is rebuilt here by EngineBlock, MemoryBlock, PutLevel and PutState in the same big-endian layout
// and compared with what Sram reads through the chip model. Enable must run before Switch, which
// moves from state 0 to state 1 and fills the driver-state slot at 0xB1EC. Tests that loop over
// cases call TearDown, clear states_ and null instance_ themselves, so the next Start begins from
// a fresh library.
constexpr uint16_t kBoot = 1 << 3;
// kBoot and kAcpi are classification bits that States gives to the first and last nonClocks
// entries.
constexpr uint16_t kAcpi = 1 << 12;
constexpr uint32_t kDcModeReported = 1 << 5;  // platform flag of cap 25
constexpr uint32_t kDividerWord = 0x8520;     // what table 60 answers in parameter dword 1
constexpr uint32_t kReferenceDivider3 = 0x01012D03;  // post divider 1, feedback 0x12D, reference divider 3
constexpr uint32_t kGpioValue = 0x50;                // table 67's answer to a GPIO-value query
// The BIOS reference clock. Every expected PLL and timing value below divides by it; for example,
// the soft registers are 1000 x 2700 / 1600 = 1687 after truncation.
constexpr uint32_t kRefclk = 2700;

// Registers by dword index.
constexpr uint32_t kGeneralPwrmgt = 399;
// Bits 0-2 hold the DPM event-source code and bit 25 reports CTF active. Bit 26, set against strap
// bit 18, decides whether the CTF interrupt is usable.
constexpr uint32_t kThermalCtrl = 459;
// Only bit 18 of the straps matters to the CTF checks below.
constexpr uint32_t kStraps = 80;
// Read back as the activity sampling period. Enable leaves kActivitySampling in it, and writing 0
// makes the activity query return 0.
constexpr uint32_t kSampling = 436;

// A boot state of one clock (PCI Express gen 2), a state of three levels
// (the medium one with back bias) and an ACPI state.
tools::qupa::KinetraTable States() {
  tools::qupa::KinetraTable table;
  // Each row names one nonClocks entry and then three clockInfos entries, one per level. State 0
  // repeats clock 0, state 1 uses clocks 0, 1 and 2, and state 2 repeats clock 3, whose vddc of
  // 950 becomes the back end's ACPI voltage.
  table.states = {{0, 0, 0, 0}, {1, 0, 1, 2}, {2, 3, 3, 3}};
  // Flag 1 on the first entry shows up as the gen-2 byte of the boot and low levels. Flag 4 on the
  // second entry shows up as the back-bias byte of the medium level.
  table.clockInfos = {{.engineClock = 10000, .memoryClock = 30000, .vddc = 900, .flags = 1},
                      {.engineClock = 50000, .memoryClock = 40000, .vddc = 1000, .flags = 4},
                      {.engineClock = 75000, .memoryClock = 50000, .vddc = 1100, .flags = 0},
                      {.engineClock = 5000, .memoryClock = 10000, .vddc = 950, .flags = 0}};
  // The boot and ACPI classifications also carry bit 0; the middle state's 5 has neither kBoot nor
  // kAcpi.
  table.nonClocks = {{.classification = kBoot | 1}, {.classification = 5}, {.classification = kAcpi | 1}};
  table.platformFlags = kDcModeReported;
  return table;
}

// Builds the adapter's BIOS with firmware info in data table 4 and the state table in table 15.
// Table 26 is added only when spread spectrum is given, and the reader's command tables are added
// with table 60 replaced.
std::vector<uint8_t> Bios(const tools::qupa::KinetraTable& states, uint16_t referenceClock = kRefclk,
                          const std::vector<tools::qupa::SpreadSpectrumEntry>& spreadSpectrum = {}) {
  tools::qupa::FirmwareInfo firmware;
  firmware.referenceClock = referenceClock;
  firmware.defaultEngineClock = 10000;  // the boot state's clocks
  firmware.defaultMemoryClock = 30000;
  firmware.bootVddc = 900;
  tools::BiosImageBuilder builder;
  // Device 0x9440 in a 64 KiB image; the firmware info's default clocks and boot voltage match
  // clockInfos entry 0.
  builder.DeviceId(0x9440).BiosSize(0x10000).DataTable(4, FirmwareInfoBody(firmware), 1, 4).DataTable(
      15, KinetraTableBody(states));
  // Without table 26 the back end keeps the board's saved spread-spectrum words, as the TX23
  // driver-state checks and the rate-0 case show.
  if (!spreadSpectrum.empty()) builder.DataTable(26, SpreadSpectrumBody(spreadSpectrum));
  auto tables = power_test::ReaderCommandTables();
  // Table 60 copies the register at byte offset kDividerWord into parameter dword 1 and ORs
  // 0x03000000 into dword 0. Every divider query therefore answers with whatever Start or a test
  // last wrote to that register.
  tables[60] = CommandTable(0, 8)
                   .Do(Op::Move, PS(1), Reg(kDividerWord / 4))
                   .Do(Op::Or, PS(0), Imm(0x03000000))
                   .End()
                   .Body();
  // Command tables are added after the data tables, in the map's ascending index order.
  for (const auto& [index, body] : tables) builder.CommandTable(index, body);
  return builder.Build();
}

// The board's values of the registers the back end saves.
uint32_t Board(uint32_t index) { return power_test::Tx20Registers().at(index * 4); }

// Stores value most significant byte first: 0x12345678 put at offset 8 places 0x12 at 8 and 0x78
// at 11. Every level and state below is written in this order.
void Put(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The fixture's divider answers: reference divider 3 (R = 4), post divider
// 1 with the post divider on (P = 3), bit 25 set.
std::array<uint32_t, 6> EngineBlock(uint32_t clock) {
  // Computes clock x R x P x 16384 / refclk in 64-bit arithmetic, because 75000 x 12 x 16384
  // overflows 32 bits. For 10000 this is 1966080000 / 2700 = 728177.
  const uint32_t f = static_cast<uint32_t>(uint64_t{clock} * 4 * 3 * 16384 / kRefclk);
  // Word 0 keeps register 384 under mask 0xFFF00C0B and sets bit 16, 3 at bit 4, and bit 2. Word 1
  // replaces the low nine bits of 385 with 2, and word 2 keeps the top bits of 386 and adds the
  // feedback value and bit 28. The saved spread-spectrum registers 484 and 485 and the clock
  // follow.
  return {(Board(384) & 0xFFF00C0B) | 1 << 16 | 3 << 4 | 1 << 2, (Board(385) & ~0x1FFu) | 2,
          (Board(386) & 0xEC000000) | f | 1 << 28, Board(484), Board(485), clock};
}

// Expected memory PLL block for a clock with the DQ flag clear: register 393 with its low 20 bits
// rebuilt, 394 with bit 29 set, the other registers as the board has them, then the clock.
std::array<uint32_t, 7> MemoryBlock(uint32_t clock) {
  // For 30000: 30000 x 48 / 2700 = 533. This splits into 533 >> 3 = 66 in the low bits and 533 & 7
  // = 5 at bit 12, with 17 fixed at bit 7.
  const uint32_t x = clock * 2 * 3 * 1 * 8 / kRefclk;  // DQ flag clear: M = 2
  return {(Board(393) & 0xFFF00000) | (x >> 3) | 17 << 7 | (x & 7) << 12, Board(394) | 1 << 29,
          Board(395), Board(396), Board(402), Board(403), clock};
}

// One 80-byte level as PutLevel lays it out; code is the level's first byte, and each clock is the
// last word of its engine or memory block.
struct GoldenLevel {
  uint8_t code;
  uint8_t highest;
  uint8_t gen2;
  uint8_t backBias;
  // Written whole at level offset 8. GoldenTable uses 0x0000FFFF for every saved level, while the
  // driver state has a distinct value per level.
  uint32_t thresholds;
  // Level offset 12 holds kActivitySampling, except for the driver state's highest level, which
  // holds kHighSampling.
  uint32_t sampling;
  std::array<uint32_t, 6> engine;
  std::array<uint32_t, 7> memory;
  uint16_t vddc;
};

// Byte 1 is always 6 and bytes 3 and 4 both take gen2. The six engine dwords fill 0x10-0x27 and
// the seven memory dwords 0x28-0x43. vddc is a big-endian halfword at 0x48, and the fixed GPIO
// answer sits at 0x4C. Bytes 6, 7, 0x44-0x47 and 0x4A-0x4B keep whatever the buffer held.
void PutLevel(std::vector<uint8_t>& bytes, size_t at, const GoldenLevel& level) {
  bytes[at] = level.code;
  bytes[at + 1] = 6;
  bytes[at + 2] = level.highest;
  bytes[at + 3] = bytes[at + 4] = level.gen2;
  bytes[at + 5] = level.backBias;
  Put(bytes, at + 8, level.thresholds);
  Put(bytes, at + 12, level.sampling);
  for (size_t i = 0; i < 6; ++i) Put(bytes, at + 0x10 + 4 * i, level.engine[i]);
  for (size_t i = 0; i < 7; ++i) Put(bytes, at + 0x28 + 4 * i, level.memory[i]);
  bytes[at + 0x48] = static_cast<uint8_t>(level.vddc >> 8);
  bytes[at + 0x49] = static_cast<uint8_t>(level.vddc);
  Put(bytes, at + 0x4C, kGpioValue);
}

// A state is 244 bytes: the flags byte, three untouched bytes, then levels at offsets 4, 84 and
// 164, given in ascending clock order.
void PutState(std::vector<uint8_t>& bytes, size_t at, uint8_t flags, const std::array<GoldenLevel, 3>& levels) {
  bytes[at] = flags;
  for (size_t i = 0; i < 3; ++i) PutLevel(bytes, at + 4 + 80 * i, levels[i]);
}

// Sampling period with unit 0 in the high half, used by every level except the driver state's
// highest.
constexpr uint32_t kActivitySampling = 27000;      // unit 0
// Unit 4 in bits 16 and up over a count of 21093.
constexpr uint32_t kHighSampling = 4 << 16 | 21093;  // unit 4

// The table of an enable with the boot state: no thermal controller, cap 25.
std::vector<uint8_t> GoldenTable() {
  // 736 bytes: header bytes 0xFF and 1, two zero bytes, then three 244-byte states at 0x004, 0x0F8
  // and 0x1EC, ending exactly at 0x2E0.
  std::vector<uint8_t> table(736, 0);
  table[0] = 0xFF;
  table[1] = 1;
  // The boot levels carry the board's own PLL and spread-spectrum registers plus the boot clocks,
  // not words derived from the dividers.
  const std::array<uint32_t, 6> savedEngine = {Board(384), Board(385), Board(386), Board(484), Board(485), 10000};
  const std::array<uint32_t, 7> savedMemory = {Board(393), Board(394), Board(395), Board(396),
                                               Board(402), Board(403), 30000};
  // Code 10, gen-2 byte 1 from clock flag 1, no back bias, 0xFFFF in the low half of the
  // thresholds, and vddc 900.
  const GoldenLevel boot = {10, 0, 1, 0, 0x0000FFFF, kActivitySampling, savedEngine, savedMemory, 900};
  PutState(table, 0x004, 1, {boot, boot, boot});
  // The ACPI state starts as a copy of boot, so its code, thresholds, sampling and gen-2 byte
  // match. It then takes fixed PLL words, clock 0 in both blocks, and the ACPI vddc.
  GoldenLevel acpi = boot;
  acpi.engine = {0x0001102F, 4, 0x10263E8E, Board(484), Board(485), 0};
  acpi.memory = {0, 0x23000000, 0, 0x23000000, 0x00010000, 0x01000000, 0};
  acpi.vddc = 950;
  PutState(table, 0x0F8, 0, {acpi, acpi, acpi});
  // The third slot repeats the boot state. At SMC 0xB1EC it is the driver-state slot that a switch
  // later overwrites.
  PutState(table, 0x1EC, 1, {boot, boot, boot});
  return table;
}

// The driver state of the three-level state.
std::vector<uint8_t> GoldenDriverState() {
  // One 244-byte state, the size of the driver-state slot.
  std::vector<uint8_t> state(244, 0);
  // Levels 10, 11 and 12 come from clock entries 0, 1 and 2. The low level gets gen 2 from flag 1
  // and the medium level gets back bias from flag 4. Only the high level is marked highest and
  // uses kHighSampling.
  PutState(state, 0, 1,
           {GoldenLevel{10, 0, 1, 0, 0x0000140A, kActivitySampling, EngineBlock(10000), MemoryBlock(30000), 900},
            GoldenLevel{11, 0, 0, 1, 0x03B112FC, kActivitySampling, EngineBlock(50000), MemoryBlock(40000), 1000},
            GoldenLevel{12, 1, 0, 0, 0x09102932, kHighSampling, EngineBlock(75000), MemoryBlock(50000), 1100}});
  return state;
}

// The first differing offsets of two byte strings of one length, for a
// failure message.
std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string text;
  int shown = 0;
  // Stops at the shorter length and after 12 differing bytes, so a wholly different buffer still
  // gives a short message.
  for (size_t i = 0; i < a.size() && i < b.size() && shown < 12; ++i) {
    if (a[i] == b[i]) continue;
    char line[48];
    // Each entry shows the offset in hex and the two bytes as first/second, for example " 0x01C:
    // 3F/40".
    std::snprintf(line, sizeof line, " 0x%03zX: %02X/%02X", i, a[i], b[i]);
    text += line;
    ++shown;
  }
  return text;
}

// hwMgr_, states_, instance_, StartLibrary and TearDown are used here but declared in
// LibraryFixture. This class adds the board setup, SMC and register access, and short calls into
// the entry points.
class Tx20 : public power_test::LibraryFixture {
 protected:
  // The BIOS is emplaced and the slot selected before the board registers are written.
  // StartLibrary runs last, so the back end starts with this image, DPM off in register 399, and
  // the divider register as set here.
  void Start(Slot slot, const tools::qupa::KinetraTable& states = States(), uint16_t referenceClock = kRefclk,
             const std::vector<tools::qupa::SpreadSpectrumEntry>& spreadSpectrum = {}) {
    slot_ = slot;
    bios_.emplace(slot, Bios(states, referenceClock, spreadSpectrum));
    power_test::Select(slot);
    power_test::LogAssertions();
    // The board as powered on: DPM off, the SMC stopped.
    for (const auto& [offset, value] : power_test::Tx20Registers()) Device(slot).WriteReg32(offset, value);
    Write(kGeneralPwrmgt, 0);
    Write(130, 0);
    // Seeds the register that command table 60 returns, giving reference divider 3.
    Write(kDividerWord / 4, kReferenceDivider3);
    StartLibrary();
  }
  sim::Smc& Smc() {
    // Finds the adapter on PCI bus 1 at device slot_, function 0. Both dynamic_casts are on
    // references and throw std::bad_cast if the device or chip is of another type.
    auto& adapter = dynamic_cast<sim::Adapter&>(*power_test::Machine().pci().Find(1, static_cast<uint8_t>(slot_ << 3)));
    return *dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).smc();
  }
  std::vector<uint8_t> Sram(uint32_t address, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    // One Byte call per address, so each range reflects exactly what the chip model holds at that
    // moment.
    for (uint32_t i = 0; i < count; ++i) bytes[i] = Smc().Byte(address + i);
    return bytes;
  }
  // Register helpers take dword indices and multiply by 4 to get byte offsets.
  void Write(uint32_t index, uint32_t value) { Device(slot_).WriteReg32(index * 4, value); }
  uint32_t Read(uint32_t index) { return Device(slot_).ReadReg32(index * 4); }
  // The opaque hardware record of a parsed state; states_.at throws for an index past the three
  // states.
  const void* Hw(size_t state) { return states_.at(state)->hardware; }
  // Copies the record so a test can change it without touching the library's own copy.
  KhwTX20PowerState State(size_t state) {
    KhwTX20PowerState hardware;
    std::memcpy(&hardware, states_.at(state)->hardware, sizeof hardware);
    return hardware;
  }
  KhwTX20Private& Private() { return *static_cast<KhwTX20Private*>(hwMgr_->pBackEndPrivateData); }
  // Enable uses state 0, the boot state, and Switch goes from state 0 to state 1, the three-level
  // state.
  KT_Result Enable() { return KHM_EnableDynamicStateManagement(hwMgr_, Hw(0)); }
  KT_Result Switch() { return KHM_SetPowerState(hwMgr_, Hw(0), Hw(1)); }

  Slot slot_ = power_test::kTx20;
  // Optional so that each Start can emplace a new image; emplace destroys the previous ScopedBios
  // first.
  std::optional<power_test::ScopedBios> bios_;
};

TEST_F(Tx20, EnableLoadsImageBAndTheStateTableAndStartsTheSmcAndDpmOnce) {
  Start(power_test::kTx20);
  // Family 81, a 44-byte power state and the SMC cap are all set by initialisation alone, before
  // any enable.
  EXPECT_EQ(hwMgr_->chipFamily, 81u);
  EXPECT_EQ(KHM_GetPowerStateSize(hwMgr_), 44u);
  EXPECT_NE(KHM_CapEnabled(hwMgr_->platformDescriptor.platformCaps, KHM_PlatformCaps_SMC), 0u);
  ASSERT_EQ(states_.size(), 3u);
  // The ACPI voltage comes from clockInfos entry 3.
  EXPECT_EQ(Private().acpiVddc, 950);

  // The host time of the enable is only recorded as a test property and is never asserted.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Enable(), KT_Result_OK);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  RecordProperty("enable_host_ms", static_cast<int>(elapsed.count()));

  EXPECT_EQ(Smc().boot(), sim::Smc::Boot::kRunning);
  EXPECT_EQ(Read(kGeneralPwrmgt) & 1, 1u);
  // The image but for the soft registers at 0x110-0x117, which the host wrote.
  EXPECT_EQ(Sram(0x100, 0x10), std::vector<uint8_t>(KhwTX20_FirmwareImageB, KhwTX20_FirmwareImageB + 0x10));
  EXPECT_EQ(Sram(0x118, KhwTX20_FirmwareSizeB - 0x18),
            std::vector<uint8_t>(KhwTX20_FirmwareImageB + 0x18, KhwTX20_FirmwareImageB + KhwTX20_FirmwareSizeB));
  EXPECT_EQ(Smc().Byte(0x100 + KhwTX20_FirmwareSizeB), 0) << "the last dword's low byte kept";
  // The ten interrupt vectors are the dwords at offset 24 of the vector image, read big-endian
  // into registers 134 to 143.
  for (uint32_t k = 0; k < 10; ++k) {
    const uint8_t* v = KhwTX20_FirmwareVectorsB + 24 + 4 * k;
    EXPECT_EQ(Read(134 + k), uint32_t{v[0]} << 24 | v[1] << 16 | v[2] << 8 | v[3]) << k;
  }
  // Soft registers: response times of 0 in the table become 1000 us.
  EXPECT_EQ(Smc().Dword(0x110), 1000u * kRefclk / 1600);
  EXPECT_EQ(Smc().Dword(0x114), 1000u * kRefclk / 1600);
  EXPECT_TRUE(Sram(0xB000, 736) == GoldenTable()) << Differences(Sram(0xB000, 736), GoldenTable());
  EXPECT_EQ(Read(kSampling), kActivitySampling);

  // A second enable must send no SMC message and leave the state table unchanged.
  const size_t messages = Smc().messages().size();
  ASSERT_EQ(Enable(), KT_Result_OK);
  EXPECT_EQ(Smc().messages().size(), messages);
  EXPECT_TRUE(Sram(0xB000, 736) == GoldenTable()) << "a second enable changes nothing";
}

TEST_F(Tx20, SetPowerStateUploadsTheDriverStateProgramsTimingsAndSwitches) {
  Start(power_test::kTx20);
  ASSERT_EQ(Enable(), KT_Result_OK);
  ASSERT_EQ(Switch(), KT_Result_OK);
  EXPECT_TRUE(Sram(0xB1EC, 244) == GoldenDriverState()) << Differences(Sram(0xB1EC, 244), GoldenDriverState());
  // Table 63 with the reference clock min(h, l x 255 / 64) and the high memory clock.
  const uint32_t reference = (10000u * 255) >> 6;
  EXPECT_EQ(Device(slot_).ReadReg32(power_test::kDynamicEngineSeen), reference | 0x02000000);
  EXPECT_EQ(Device(slot_).ReadReg32(power_test::kDynamicMemorySeen), 50000u);
  const auto bytes = [](uint32_t a, uint32_t b, uint32_t c) { return (a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (c & 0xFF) << 24; };
  // Per-level bytes are reference x 64 / clock, giving 254, 50 and 33; the third value fills both
  // upper bytes.
  EXPECT_EQ(Read(2524), bytes(reference * 64 / 10000, reference * 64 / 50000, reference * 64 / 75000));
  const auto timing = [](uint32_t clock) { return ((clock * 16 * 10) / 4096 - 32) >> 6; };
  // For 10000: 1600000 / 4096 = 390, minus 32 is 358, and 358 >> 6 = 5. Likewise 50000 gives 30
  // and 75000 gives 45.
  EXPECT_EQ(Read(2540), bytes(timing(10000), timing(50000), timing(75000)));
  ASSERT_TRUE(Smc().active());
  EXPECT_EQ((*Smc().active())[2].activity_thresholds, 0x09102932u);
  // 0x20 is the last message of the switch.
  EXPECT_EQ(Smc().messages().back(), 0x20);

  // Activity 80 % is above every raising threshold: the SMC runs the high level.
  KHM_PerformanceLevel level{};
  // 9 is a sentinel that the call must overwrite.
  uint32_t designation = 9;
  uint32_t index = 9;
  ASSERT_EQ(KHM_GetCurrentPerformanceSettings(hwMgr_, Hw(1), &level, &designation, &index), KT_Result_OK);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(level.engineClock, 75000u);
  uint32_t percent = 0;
  ASSERT_EQ(KHM_GetCurrentActivityPercent(hwMgr_, &percent), KT_Result_OK);
  // 80 x 21093 / 200 = 8437, then 8437 x 200 / 27000 = 62 after truncation.
  EXPECT_EQ(percent, (80u * 21093 / 200) * 200 / kActivitySampling);

  // Restricting to level n sends 0x13 + n, so level 1 sends 0x14, and the SMC then reports level 1
  // as current.
  ASSERT_EQ(KHM_RestrictPerformanceLevels(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Smc().messages().back(), 0x14);
  ASSERT_EQ(KHM_GetCurrentPerformanceSettings(hwMgr_, Hw(1), &level, &designation, &index), KT_Result_OK);
  EXPECT_EQ(index, 1u);
  // Only levels 0 to 2 exist, so 3 is rejected before any message goes out.
  EXPECT_EQ(KHM_RestrictPerformanceLevels(hwMgr_, 3), KT_Result_BadInput);
  EXPECT_EQ(Smc().messages().back(), 0x14) << "0x13 + 3 is never sent";
  // Power source 0 sends 0x17.
  EXPECT_EQ(KHM_NotifyHWOfPowerSource(hwMgr_, 0), KT_Result_OK);
  EXPECT_EQ(Smc().messages().back(), 0x17);

  // Disable sends 0x15, stops the SMC, clears the DPM enable bit, and leaves bits 4-7 of register
  // 411 at 0.
  ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, Hw(1)), KT_Result_OK);
  EXPECT_EQ(Smc().messages().back(), 0x15);
  EXPECT_EQ(Smc().boot(), sim::Smc::Boot::kStopped);
  EXPECT_EQ(Read(kGeneralPwrmgt) & 1, 0u);
  EXPECT_EQ(Read(411) >> 4 & 0xF, 0u);
}

TEST_F(Tx20, TheDeferrableSwitchAndTheResetRunTheSetPowerStateTable) {
  // The back end builds no deferrable and no reset list: both entry points
  // run its set-power-state table with their pair of states.
  const struct {
    const char* what;
    KT_Result (*change)(KHM_HwMgr*, const void*, const void*);
  } cases[] = {
      {"KHM_SetPowerState", KHM_SetPowerState},
      {"KHM_SetPowerStateDeferrable", KHM_SetPowerStateDeferrable},
      {"KHM_ResetAsic", KHM_ResetAsic},
  };
  // Each case restarts the library on a freshly written board, so one case's SMC state cannot
  // reach the next.
  for (const auto& c : cases) {
    Start(power_test::kTx20);
    ASSERT_EQ(Enable(), KT_Result_OK);
    // Null lists show that no deferrable or reset steps were built, which leaves both calls to the
    // set-power-state table.
    EXPECT_EQ(hwMgr_->setPowerStateDeferrableTable.functionList, nullptr);
    EXPECT_EQ(hwMgr_->resetAsicTable.functionList, nullptr);
    const size_t sent = Smc().messages().size();
    ASSERT_EQ(c.change(hwMgr_, Hw(0), Hw(1)), KT_Result_OK) << c.what;
    EXPECT_TRUE(Sram(0xB1EC, 244) == GoldenDriverState()) << c.what << Differences(Sram(0xB1EC, 244), GoldenDriverState());
    ASSERT_GT(Smc().messages().size(), sent) << c.what;
    EXPECT_EQ(Smc().messages().back(), 0x20) << c.what;
    // TearDown, clearing states_ and nulling instance_ reset the fixture so that Start can run
    // again inside one test.
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, DriverStateFlagsFollowSettingsBit14AndLevelsDecideHighMediumLow) {
  tools::qupa::KinetraTable states = States();
  // Settings bit 14 on the middle state makes its state flag 0. The flags byte of the uploaded
  // driver state follows it, where GoldenDriverState has 1.
  states.nonClocks[1].settings = 1 << 14;
  Start(power_test::kTx20, states);
  EXPECT_EQ(State(1).stateFlag, 0);
  ASSERT_EQ(Enable(), KT_Result_OK);
  ASSERT_EQ(Switch(), KT_Result_OK);
  EXPECT_EQ(Smc().Byte(0xB1EC), 0);

  // A single clock fills all three levels.
  EXPECT_EQ(State(0).high.engineClock, 10000u);
  EXPECT_EQ(State(0).medium.memoryClock, 30000u);
  KhwTX20PowerState other = State(1);
  // compare is what KHM_ComparePowerStates returns for state 1 against the changed copy; equal is
  // what KHM_CheckStatesEqual reports.
  const struct {
    const char* change;
    void (*apply)(KhwTX20PowerState&);
    uint32_t compare;
    uint8_t equal;
  } cases[] = {
      {"nothing", [](KhwTX20PowerState&) {}, 1, 1},
      {"low memory up", [](KhwTX20PowerState& s) { s.low.memoryClock += 1; }, 3, 0},
      {"low memory down", [](KhwTX20PowerState& s) { s.low.memoryClock -= 1; }, 2, 0},
      {"medium engine up, low down", [](KhwTX20PowerState& s) {
         s.medium.engineClock += 1;
         s.low.engineClock -= 1;
       }, 3, 0},
      {"high incomparable", [](KhwTX20PowerState& s) {
         s.high.engineClock += 1;
         s.high.memoryClock -= 1;
       }, 4, 0},
      {"low back bias", [](KhwTX20PowerState& s) { s.low.backBias ^= 1; }, 1, 0},
      {"high gen 2", [](KhwTX20PowerState& s) { s.high.pcieGen2 ^= 1; }, 1, 0},
  };
  // A result of 1 means equal clocks, 3 means the copy is higher and 2 means it is lower. A higher
  // medium level outweighs a lower low one, and 4 marks a level whose engine rises while its
  // memory falls. Back-bias and gen-2 changes keep the comparison at 1 but make the states
  // unequal.
  for (const auto& c : cases) {
    KhwTX20PowerState changed = State(1);
    c.apply(changed);
    EXPECT_EQ(KHM_ComparePowerStates(hwMgr_, Hw(1), &changed), c.compare) << c.change;
    // A sentinel that must become 0 or 1.
    uint8_t equal = 9;
    ASSERT_EQ(KHM_CheckStatesEqual(hwMgr_, Hw(1), &changed, &equal), KT_Result_OK);
    EXPECT_EQ(equal, c.equal) << c.change;
  }
  // With a zero magic the first record is not recognised: the comparison still returns 1, and the
  // back end logs the invalid type.
  other.magic = 0;
  // Marks the log position, so only messages after it are searched.
  power_test::LogMark mark;
  EXPECT_EQ(KHM_ComparePowerStates(hwMgr_, &other, Hw(1)), 1u);
  EXPECT_TRUE(power_test::Logged(mark, "Invalid Powerstate Type!"));
}

TEST_F(Tx20, HooksReadTheChipsThermalStrapPadAndLevelRegisters) {
  Start(power_test::kTx20);
  // Event sources: mask 3 gives 4 in register 459 bits 0-2; a repeat writes nothing.
  Write(kThermalCtrl, 0xF8);
  // Source 0 alone gives code 2, turning 0xF8 into 0xFA; adding source 1 gives code 4.
  ASSERT_EQ(KHM_EnableDPMEventSource(hwMgr_, 0), KT_Result_OK);
  EXPECT_EQ(Read(kThermalCtrl), 0xFAu);
  ASSERT_EQ(KHM_EnableDPMEventSource(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Read(kThermalCtrl), 0xFCu);
  // The field is cleared by hand while the mask stays at sources 0 and 1, showing that enabling an
  // already enabled source writes nothing.
  Write(kThermalCtrl, 0xF8);
  ASSERT_EQ(KHM_EnableDPMEventSource(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Read(kThermalCtrl), 0xF8u) << "already enabled";
  // Removing source 0 leaves only source 1, which gives code 1.
  ASSERT_EQ(KHM_DisableDPMEventSource(hwMgr_, 0), KT_Result_OK);
  EXPECT_EQ(Read(kThermalCtrl) & 7, 1u);

  // CTF: pad 19 is high on the board; bit 25 of 459 says which level is active.
  const struct {
    uint32_t thermal;
    uint32_t straps;
    uint8_t ctfActive;
    bool usable;
  } cases[] = {
      {1u << 25, 0, 1, false}, {0, 0, 0, false}, {1u << 26, 0, 0, true}, {1u << 26, 1u << 18, 0, false},
      {0, 1u << 18, 0, true},
  };
  // Bit 25 alone sets CTF active. Usability needs bit 26 of 459 to differ from strap bit 18, so
  // both clear and both set are unusable.
  for (const auto& c : cases) {
    Write(kThermalCtrl, c.thermal);
    Write(kStraps, c.straps);
    EXPECT_EQ(KHM_IsHardwareReportedCTFActive(hwMgr_), c.ctfActive) << std::hex << c.thermal;
    EXPECT_EQ(KhwTX20_IsCTFInterruptUsable(hwMgr_), c.usable ? 1 : 0) << std::hex << c.thermal << " " << c.straps;
  }
  // DC mode (cap 25 from the table): pad 0 is low on the board.
  EXPECT_EQ(KHM_IsHardwareReportedDCModeActive(hwMgr_), 1);

  // No state runs: level 0, busy 0; a sampling period of 0 gives activity 0.
  KHM_PerformanceLevel level{};
  uint32_t designation = 9;
  uint32_t index = 9;
  // With no level running, the back end reports level 0 of state 1, the 10000 engine clock.
  ASSERT_EQ(KHM_GetCurrentPerformanceSettings(hwMgr_, Hw(1), &level, &designation, &index), KT_Result_OK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(level.engineClock, 10000u);
  // A zero sampling period yields 0 instead of being used as a divisor.
  Write(kSampling, 0);
  uint32_t percent = 7;
  ASSERT_EQ(KHM_GetCurrentActivityPercent(hwMgr_, &percent), KT_Result_OK);
  EXPECT_EQ(percent, 0u);
  // Level index 3 is past the three levels of the state.
  EXPECT_EQ(KHM_GetPerformanceLevel(hwMgr_, Hw(1), 0, 3, &level), KT_Result_BadInput);
  EXPECT_EQ(KHM_SetAsicBlockGating(hwMgr_, 4, 1), KT_Result_OK);
}

// A callback that counts its calls through the int its context points to.
void CountCall(void* calls) { ++*static_cast<int*>(calls); }

TEST_F(Tx20, ThrottleAndCtfCallbacksRunOnceAtRegistrationAndWhenTheirSourceIsRaised) {
  Start(power_test::kTx20);
  struct Case {
    const char* what;
    KT_Result (*registerCallback)(KHM_HwMgr*, KHM_InterruptCallback, void*);
    uint32_t thermal;  // bit 26 against strap bit 18: CTF usable when they differ
    uint32_t straps;
    uint32_t source;
    int calls;  // at registration
  };
  const Case cases[] = {
      {"throttle", KHM_RegisterExternalThrottleInterrupt, 0, 0, 0x80000001, 1},
      {"CTF usable", KHM_RegisterCTFInterrupt, 0, 1u << 18, 0xFF00004E, 1},
      {"CTF not usable", KHM_RegisterCTFInterrupt, 1u << 26, 1u << 18, 0xFF00004E, 0},
  };
  for (const Case& c : cases) {
    // A fresh interrupt host for each case, destroyed at the end of the iteration.
    power_test::InterruptHost host;
    Write(kThermalCtrl, c.thermal);
    Write(kStraps, c.straps);
    int calls = 0;
    // Registration runs the callback once when its source is usable; an unusable CTF registers
    // nothing and runs nothing.
    EXPECT_EQ(c.registerCallback(hwMgr_, CountCall, &calls), KT_Result_OK) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    // Raise returns true only when a callback is attached, and that raise calls it a second time.
    EXPECT_EQ(host.Raise(c.source), c.calls == 1) << c.what;
    EXPECT_EQ(calls, 2 * c.calls) << c.what;
  }
}

TEST_F(Tx20, SmcMemoryEndsBelow0xC000AndVectorSectionsReachOnlyTheVectorRegisters) {
  Start(power_test::kTx20);
  // Bytes 0x10 to 0x4F, so each copied dword shows the offset it came from.
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
  constexpr uint32_t kVectors = 134;  // SMC 0xFFD8-0xFFFF, ten registers
  struct Case {
    const char* what;
    std::function<KT_Result(KHM_HwMgr*)> call;
    KT_Result result;
    std::vector<uint8_t> lastDword;  // SMC 0xBFFC-0xBFFF afterwards
    uint32_t address;                // register 128 afterwards
    std::map<uint32_t, uint32_t> vectors;  // vector registers written, by index
  };
  const std::vector<uint8_t> untouched = {0xAA, 0xBB, 0xCC, 0xDD};
  // SRAM ends at 0xBFFF. A set address appears in register 128 with bit 16 added. Vector sections
  // reach only SMC 0xFFD8-0xFFFF, which maps onto registers 134 to 143.
  const Case cases[] = {
      {"a copy ending at 0xBFFF", [&](KHM_HwMgr* m) { return tx20_CopyBytesToSmc(m, 0xBFFC, bytes.data(), 3); },
       KT_Result_OK, {0x10, 0x11, 0x12, 0xDD}, 0x1BFFC, {}},
      {"a copy reaching 0xC000", [&](KHM_HwMgr* m) { return tx20_CopyBytesToSmc(m, 0xBFFC, bytes.data(), 4); },
       KT_Result_Failed, untouched, 0, {}},
      {"the last address", [](KHM_HwMgr* m) { return tx20_SetSmcSramAddress(m, 0xBFFC); }, KT_Result_OK, untouched,
       0x1BFFC, {}},
      {"the address 0xC000", [](KHM_HwMgr* m) { return tx20_SetSmcSramAddress(m, 0xC000); }, KT_Result_Failed,
       untouched, 0, {}},
      {"a 64-byte vector section at 0xFFC0",
       [&](KHM_HwMgr* m) { return tx20_ProgramInterruptVectors(m, 0xFFC0, bytes.data(), 64); }, KT_Result_OK,
       untouched, 0,
       {{kVectors, 0x28292A2B}, {kVectors + 1, 0x2C2D2E2F}, {kVectors + 9, 0x4C4D4E4F}}},
      {"a 16-byte vector section at 0xFFC0, all before the first vector",
       [&](KHM_HwMgr* m) { return tx20_ProgramInterruptVectors(m, 0xFFC0, bytes.data(), 16); }, KT_Result_OK,
       untouched, 0, {}},
      {"a 16-byte vector section at 0xFFF0",
       [&](KHM_HwMgr* m) { return tx20_ProgramInterruptVectors(m, 0xFFF0, bytes.data(), 16); }, KT_Result_OK,
       untouched, 0, {{kVectors + 6, 0x10111213}, {kVectors + 9, 0x1C1D1E1F}}},
      {"a vector section of 62 bytes",
       [&](KHM_HwMgr* m) { return tx20_ProgramInterruptVectors(m, 0xFFC0, bytes.data(), 62); }, KT_Result_Failed,
       untouched, 0, {}},
      {"a vector section past 0xFFFF",
       [&](KHM_HwMgr* m) { return tx20_ProgramInterruptVectors(m, 0xFFD8, bytes.data(), 44); }, KT_Result_Failed,
       untouched, 0, {}},
  };
  // From 0xFFC0 the first vector lies 24 bytes in, so register 134 gets bytes 0x28-0x2B, and at
  // 0xFFF0 the section starts at vector (0xFFF0 - 0xFFD8) / 4 = 6. A 16-byte section at 0xFFC0
  // ends at 0xFFD0 and reaches no vector. 62 bytes is not whole dwords, and 0xFFD8 + 44 passes
  // 0x10000, so both of those fail.
  for (const Case& c : cases) {
    // Each case starts with AA BB CC DD in the last SRAM dword, address register 0 and zeroed
    // vectors; the byte swap makes the SRAM read back in that order.
    ASSERT_EQ(tx20_WriteSmcSramDword(hwMgr_, 0xBFFC, tx20_ByteSwap32(0xAABBCCDD)), KT_Result_OK);
    Write(128, 0);
    for (uint32_t k = 0; k < 10; ++k) Write(kVectors + k, 0);
    EXPECT_EQ(c.call(hwMgr_), c.result) << c.what;
    EXPECT_EQ(Sram(0xBFFC, 4), c.lastDword) << c.what;
    EXPECT_EQ(Read(128) & 0x1FFFF, c.address) << c.what;
    // Listed vectors must hold their values, and when none are listed every vector must still be
    // 0. Otherwise unlisted vectors are not checked.
    for (uint32_t k = 0; k < 10; ++k) {
      const auto written = c.vectors.find(kVectors + k);
      if (written != c.vectors.end()) {
        EXPECT_EQ(Read(kVectors + k), written->second) << c.what << " " << k;
      } else if (c.vectors.empty()) {
        EXPECT_EQ(Read(kVectors + k), 0u) << c.what << " " << k;
      }
    }
  }
}

TEST_F(Tx20, SetupEnableAndDisableProgramTheRegistersTheirCapsAsk) {
  // Every register the lists program starts as kBefore; a check names the
  // bits it owns and their value with the caps off and on (caps 10, 11, 16,
  // 20, 28, 30, 36 and voltage by GPIO; MGCG by cap 40 clear).
  constexpr uint32_t kBefore = 0xA5A5A5A5;
  constexpr uint32_t kPort = 0x100000;  // PCI Express port registers (pair 14/15)
  constexpr uint32_t kCore = 0x200000;  // PCI Express core registers (pair 12/13)
  struct RegisterCheck {
    const char* what;
    uint32_t index;
    uint32_t mask;
    uint32_t off;
    uint32_t on;
  };
  // off and on are the masked values after Enable with the caps cleared and then set. Trend tap 0
  // holds the down coefficient 0x200 at bit 10 over the up coefficient 1, and tap 14 holds 0x20E
  // over 15.
  const RegisterCheck enabled[] = {
      {"setup bit 1, DPM on", 399, 1u << 1 | 1u << 0, 3, 3},
      {"voltage by GPIO", 399, 1u << 10, 0, 1u << 10},
      {"cap 16", 399, 1u << 18, 0, 1u << 18},
      {"engine spread spectrum", 399, 1u << 23, 0, 1u << 23},
      {"dynamic PCI Express gen 2", 399, 1u << 4, 0, 1u << 4},
      {"MPLL time", 405, 0xFFFFFFFF, 0xBEEF0300, 0xBEEF0300},
      {"idle threshold", 438, 0xFFFFFFFF, (kBefore & ~0xFFFFu) | 0x1234, (kBefore & ~0xFFFFu) | 0x1234},
      {"trend tap 0", 421, 0xFFFFFFFF, (kBefore & ~0xFFFFFu) | 0x200 << 10 | 1, (kBefore & ~0xFFFFFu) | 0x200 << 10 | 1},
      {"trend tap 14", 435, 0xFFFFF, 0x20E << 10 | 15, 0x20E << 10 | 15},
      {"trend detection 2, graphics clock gating, DPM on", 401, 1u << 7 | 1u << 6 | 1u << 5 | 1u << 0,
       1u << 6 | 1u << 5, 1u << 7 | 1u << 6 | 1u << 5},
      {"thermal-protect counter", 400, 0xFFFFFFFF, 0x5A5A, 0x5A5A},
      {"static screen", 442, 0xFFFFF, 0xCu << 16 | 0x4321, 0xCu << 16 | 0x4321},
      {"register 388 bit 5", 388, 0xFFFFFFFF, kBefore | 1u << 5, kBefore | 1u << 5},
      {"register 453", 453, 0xFFFFFFFF, 0x0F73FFF0, 0x0F73FFF0},
      {"voting rights", 420, 0xFFFFFFFF, 0x00C0FFEE, 0x00C0FFEE},
      {"memory DPM on", 402, 1u << 5, 0, 0},
      {"medium-grain gating 0", 500, 0xFFFFFFFF, kBefore, 0x11111111},
      {"medium-grain gating 1", 501, 0xFFFFFFFF, kBefore, 0xFFFFCFFF},
      {"medium-grain SSM", 9300, 0xFFFFFFFF, kBefore, 0x2222},
      {"ASPM L0s, L1 and cap 36", kPort + 0xA0, 0x0101FF00, kBefore & 0x0101FF00, 9u << 8 | 6u << 12},
      {"cap 36 core bits", kCore + 0x40, 1u << 3 | 1u << 4 | 1u << 9 | 1u << 12, kBefore & 0x1218,
       1u << 3 | 1u << 12},
  };
  // Values after KHM_DisableDynamicStateManagement, again with the caps off and then on.
  const RegisterCheck disabled[] = {
      {"voting rights", 420, 0xFFFFFFFF, 0, 0},
      {"DPM off, spread spectrum off, gen 2 off", 399, 1u << 23 | 1u << 4 | 1u << 0, 0, 0},
      {"spread spectrum", 484, 1, 0, 0},
      {"spread spectrum 3", 486, 1, 0, 0},
      {"graphics clock gating off, DPM off", 401, 1u << 8 | 1u << 7 | 1u << 0, 1, 1},
      {"memory DPM off", 402, 1u << 5, 1u << 5, 1u << 5},
      {"medium-grain gating 0", 500, 0xFFFFFFFF, kBefore, 0xFFFFFFFF},
      {"medium-grain gating 1", 501, 0xFFFFFFFF, kBefore, 0xFFFFCFFF},
  };
  // The first pass clears the caps and sets cap 40; the second sets the caps and clears cap 40.
  for (const bool on : {false, true}) {
    Start(power_test::kTx20);
    KhwTX20Private& data = Private();
    // The private values are set after Start and before the lists are rebuilt and run, each
    // distinct enough to be recognised in its register.
    data.engineReferenceDividerPlus1 = 3;
    data.mpllLockTime = 0x100;
    data.mpllResetTime = 0xBEEF;
    data.gfxIdleThreshold = 0x1234;
    data.thermalProtectCounter = 0x5A5A;
    data.staticScreenThresholdUnit = 0xC;
    data.staticScreenThreshold = 0x4321;
    data.votingRightsClients = 0x00C0FFEE;
    data.trendDetection = 2;
    for (uint32_t i = 0; i < KhwTX20_TrendCoefficients; ++i) {
      data.upTrendCoefficients[i] = i + 1;
      data.downTrendCoefficients[i] = 0x200 + i;
    }
    data.mgcgLocal0 = 0x11111111;
    data.mgcgLocal1 = 0xFFFFFFFF;
    data.mgcgSsmCtrl = 0x2222;
    data.aspmL0sInactivity = 9;
    data.aspmL1Inactivity = 0xA;
    data.voltageControlledByGPIO = on ? 1 : 0;
    uint32_t* caps = hwMgr_->platformDescriptor.platformCaps;
    for (const uint32_t cap : {10, 11, 16, 20, 28, 30, 36}) on ? KHM_SetCap(caps, cap) : KHM_UnsetCap(caps, cap);
    on ? KHM_UnsetCap(caps, 40) : KHM_SetCap(caps, 40);
    // Cap 41 stays clear in both passes.
    KHM_UnsetCap(caps, 41);
    // The three lists are destroyed and rebuilt after the caps change, so their entries are built
    // with these caps set.
    for (auto [table, list] : {std::pair{&hwMgr_->setupAsicTable, &KhwTX20_SetupAsicMasterTable},
                               {&hwMgr_->enableDynamicStateManagementTable,
                                &KhwTX20_EnableDynamicStateManagementMasterTable},
                               {&hwMgr_->disableDynamicStateManagementTable,
                                &KhwTX20_DisableDynamicStateManagementMasterTable}}) {
      ASSERT_EQ(KHM_DestroyTable(hwMgr_, table), KT_Result_OK);
      ASSERT_EQ(KHM_ConstructTable(hwMgr_, list, table), KT_Result_OK);
    }
    // Indices from kPort up go through an index/data pair: the low 16 bits are written to register
    // 14 or 12, and the value is read from or written to 15 or 13.
    auto read = [&](uint32_t index) {
      if (index < kPort) return Read(index);
      Write(index < kCore ? 14 : 12, index & 0xFFFF);
      return Read(index < kCore ? 15 : 13);
    };
    auto write = [&](uint32_t index, uint32_t value) {
      if (index < kPort) return Write(index, value);
      Write(index < kCore ? 14 : 12, index & 0xFFFF);
      Write(index < kCore ? 15 : 13, value);
    };
    // Every checked register and all fifteen trend taps start as kBefore. Registers 399 and 401
    // start at 0 and bit 0 of 484 and 486 starts set, so each bit the lists change is visible.
    for (const RegisterCheck& c : enabled) write(c.index, kBefore);
    for (uint32_t i = 421; i <= 435; ++i) write(i, kBefore);
    write(399, 0);
    write(401, 0);
    write(484, 1);
    write(486, 1);

    ASSERT_EQ(KHM_SetupAsic(hwMgr_), KT_Result_OK);
    ASSERT_EQ(Enable(), KT_Result_OK);
    for (const RegisterCheck& c : enabled) {
      EXPECT_EQ(read(c.index) & c.mask, on ? c.on : c.off) << "enabled: " << c.what << (on ? " (caps on)" : "");
    }
    ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, Hw(0)), KT_Result_OK);
    for (const RegisterCheck& c : disabled) {
      EXPECT_EQ(read(c.index) & c.mask, on ? c.on : c.off) << "disabled: " << c.what << (on ? " (caps on)" : "");
    }
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, SmcFaultsFailTheSwitch) {
  // boots says whether the SMC is running after Enable. firstSwitch says whether one switch still
  // succeeds before the SMC goes silent.
  const struct {
    Slot slot;
    bool boots;
    bool firstSwitch;
  } cases[] = {
      {power_test::kTx20Silent, true, false},
      {power_test::kTx20SilentAfter, true, true},
      {power_test::kTx20Refuses, true, false},
      {power_test::kTx20SramStuck, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    Start(c.slot);
    ASSERT_EQ(Enable(), KT_Result_OK);
    EXPECT_EQ(Smc().boot() == sim::Smc::Boot::kRunning, c.boots);
    // Reads the simulated machine clock, so the wait is measured in model time rather than host
    // time.
    const uint64_t before = power_test::Machine().clock().Now();
    EXPECT_EQ(Switch(), c.firstSwitch ? KT_Result_OK : KT_Result_Failed);
    if (c.firstSwitch) {
      EXPECT_EQ(Switch(), KT_Result_Failed) << "silent after one message";
    }
    // A refusing SMC answers at once, so only the other faults must spend at least 900,000,000
    // clock units.
    if (c.slot != power_test::kTx20Refuses) {
      EXPECT_GE(power_test::Machine().clock().Now() - before, 900'000'000u) << "about a second of waiting";
    }
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, BadDividersAndReferenceClockUploadNothing) {
  const struct {
    const char* name;
    uint32_t dividers;
    uint16_t referenceClock;
  } cases[] = {
      {"reference divider 0", 0x01012D00, kRefclk},
      {"reference divider 6", 0x01012D06, kRefclk},
      {"reference clock 0", kReferenceDivider3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(power_test::kTx20, States(), c.referenceClock);
    ASSERT_EQ(Enable(), KT_Result_OK);
    const std::vector<uint8_t> before = Sram(0xB1EC, 244);
    // Changed after the enable, so only the switch's divider query sees the bad value.
    Write(kDividerWord / 4, c.dividers);
    EXPECT_EQ(Switch(), KT_Result_Failed);
    // A failed switch leaves the driver-state slot byte for byte as the enable left it.
    EXPECT_EQ(Sram(0xB1EC, 244), before);
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, EngineSpreadSpectrumOfTheBiosUnlessItsRateLeavesAZeroDivisor) {
  // Level 0: engine clock 10000, VCO 30000; R = 4, F = 728177.
  const struct {
    const char* name;
    uint16_t rate;
    uint32_t word1;
    uint32_t word2;
  } cases[] = {
      {"rate 30: S = 13500 / 120 = 112, V = 50 x F / (S x 10000) = 32", 30, 112 << 4 | 1, 0x04000000 | 32},
      {"rate 0 keeps the saved words", 0, Board(484), Board(485)},
      {"rate 4000 makes S 0 and keeps them", 4000, Board(484), Board(485)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A single table 26 entry for clock id 2, with a target above every level's clock and a
    // percentage of 50.
    Start(power_test::kTx20, States(), kRefclk,
          {{.targetClock = 0xFFFFFF, .percentage = 50, .rate = c.rate, .clockId = 2, .mode = 0}});
    ASSERT_EQ(Enable(), KT_Result_OK);
    ASSERT_EQ(Switch(), KT_Result_OK);
    // Level 0 begins at 0xB1EC + 4 and its engine block at 0x10, so 0x1C and 0x20 are engine words
    // 3 and 4, where EngineBlock keeps registers 484 and 485.
    EXPECT_EQ(Smc().Dword(0xB1EC + 4 + 0x1C), c.word1);
    EXPECT_EQ(Smc().Dword(0xB1EC + 4 + 0x20), c.word2);
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, SetupSavesThePllRegistersAndTheDqFlagWhichAddsTheDqWords) {
  Start(power_test::kTx20);
  // Bit 13 of register 391, set before setup, is the DQ flag that the back end saves.
  Write(391, 1u << 13);
  ASSERT_EQ(KHM_SetupAsic(hwMgr_), KT_Result_OK);
  // Setup also sets bit 1 of the general power register.
  EXPECT_EQ(Read(kGeneralPwrmgt) & 2, 2u);
  Write(393, 0);  // changed after the setup: the saved value counts
  ASSERT_EQ(Enable(), KT_Result_OK);
  ASSERT_EQ(Switch(), KT_Result_OK);
  // 30000 x 96 / 2700 = 1066, so the low field is 1066 >> 3 = 133 and 1066 & 7 = 2 at bit 12.
  const uint32_t x = 30000u * 4 * 3 * 1 * 8 / kRefclk;  // DQ flag set: M = 4
  const uint32_t fields = (x >> 3) | 17 << 7 | (x & 7) << 12;
  const uint32_t level0 = 0xB1EC + 4;
  // With the DQ flag set, both 393 and 395 take the divider fields. The word at 0x34 is register
  // 396 with bit 29, where MemoryBlock puts 394.
  EXPECT_EQ(Smc().Dword(level0 + 0x28), (Board(393) & 0xFFF00000) | fields);
  EXPECT_EQ(Smc().Dword(level0 + 0x30), (Board(395) & 0xFFF00000) | fields);
  EXPECT_EQ(Smc().Dword(level0 + 0x34), Board(396) | 1 << 29);
  // Without a private record there is nothing to release.
  KHM_HwMgr bare{};
  EXPECT_EQ(KhwTX20_UnInitialize(&bare), KT_Result_OK);
}

TEST_F(Tx20, DisplayConfigurationSetsRegister453ByTheEnabledDisplays) {
  Start(power_test::kTx20);
  const struct {
    uint32_t d1;
    uint32_t d2;
    uint32_t code;
  } cases[] = {{0, 0, 0xF}, {1, 0, 0xD}, {1, 1, 0xD}, {0, 1, 0x7}};
  // With no display enabled, bits 24-27 of 453 become 0xF. 6176 set gives 0xD whatever 6688 holds,
  // and 6688 alone gives 0x7.
  for (const auto& c : cases) {
    Write(453, 0x0F73FFF0);
    Write(6176, c.d1);
    Write(6688, c.d2);
    KHM_DisplayConfigurationChanged(hwMgr_);
    // Only bits 24-27 change; the rest of 0x0F73FFF0 stays.
    EXPECT_EQ(Read(453), (0x0F73FFF0u & ~(0xFu << 24)) | c.code << 24) << c.d1 << c.d2;
  }
  Write(6176, 0);
  Write(6688, 0);
}

TEST_F(Tx20, PlatformCap45FailsSwitchesAndLaneWidthAndRestrictTouchesNothing) {
  KECI_Context context{};
  // Written before Start so that it is in place while the library starts, then reset to 0 at once
  // so no later start sees it.
  ASSERT_EQ(KECI_WriteRegistry(&context, "KT_StayInBootState", 1), KT_Result_OK);
  Start(power_test::kTx20);
  ASSERT_EQ(KECI_WriteRegistry(&context, "KT_StayInBootState", 0), KT_Result_OK);
  ASSERT_EQ(Enable(), KT_Result_OK);
  // Neither failed call nor the restrict, which still returns OK, may send an SMC message.
  const size_t messages = Smc().messages().size();
  EXPECT_EQ(Switch(), KT_Result_Failed);
  EXPECT_EQ(KHM_SetPCIeLaneWidth(hwMgr_, 8), KT_Result_Failed);
  EXPECT_EQ(KHM_RestrictPerformanceLevels(hwMgr_, 1), KT_Result_OK);
  EXPECT_EQ(Smc().messages().size(), messages);
}

TEST_F(Tx20, Tx23RevisionsLoadImageAAndTheirMemoryBlock) {
  power_test::ExtendedHost host;
  power_test::AsicInfoTable asics(host);
  const struct {
    uint32_t revision;
    bool tx23;
  } cases[] = {{20, false}, {21, true}, {40, true}, {41, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    asics.SetRevision(0x9440, c.revision);
    // Bit 0 of 534 is cleared before each start, so only the back end can set it.
    Write(534, 0);
    Start(power_test::kTx20);
    ASSERT_EQ(hwMgr_->hwRevision, c.revision);
    ASSERT_EQ(Enable(), KT_Result_OK);
    const uint8_t* image = c.tx23 ? KhwTX20_FirmwareImageA : KhwTX20_FirmwareImageB;
    // Byte 0x104 of each image tells image A from image B.
    EXPECT_EQ(Smc().Byte(0x104), c.tx23 ? 'A' : 'B');
    EXPECT_EQ(Sram(0x120, 0x100), std::vector<uint8_t>(image + 0x20, image + 0x120));
    EXPECT_EQ(Read(534) & 1, c.tx23 ? 1u : 0u) << "power gating";
    // The initial state's memory block: TX23 words A, B, PLL 1-3, spread spectrum 0, the clock.
    const uint32_t level0 = 0xB000 + 4 + 4;
    if (c.tx23) {
      EXPECT_EQ(Private().savedMemory[5], Board(397));
      EXPECT_EQ(Private().savedMemory[6], Board(398));
      // TX23 order: 402, 403, the PLL registers 393 to 395, two zero spread-spectrum words, then
      // the clock, eight dwords from 0x28 to 0x47.
      const uint32_t words[8] = {Board(402), Board(403), Board(393), Board(394), Board(395), 0, 0, 30000};
      for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Smc().Dword(level0 + 0x28 + 4 * i), words[i]) << i;
      const uint32_t acpi = 0xB000 + 0xF8 + 4;
      EXPECT_EQ(Smc().Dword(acpi + 0x28), 0x00010100u);
      EXPECT_EQ(Smc().Dword(acpi + 0x30), 0x0001100Fu);
      EXPECT_EQ(Smc().Dword(acpi + 0x40), 0u);
      EXPECT_EQ(Smc().Dword(acpi + 0x44), 30000u) << "keeps the initial memory clock";
    } else {
      EXPECT_EQ(Smc().Dword(level0 + 0x28), Board(393));
      EXPECT_EQ(Smc().Dword(level0 + 0x40), 30000u);
    }
    ASSERT_EQ(Switch(), KT_Result_OK);
    const uint32_t driver = 0xB1EC + 4;
    if (c.tx23) {
      // Memory PLL word 1 from the dividers, word 3 the feedback divider, the
      // spread-spectrum words saved (no table 26).
      EXPECT_EQ(Smc().Dword(driver + 0x30), (Board(393) & 0xFFF00C0B) | 1 << 16 | 3 << 4 | 1 << 2);
      EXPECT_EQ(Smc().Dword(driver + 0x38), (Board(395) & 0xEC000000) | 0x12D | 1 << 28);
      EXPECT_EQ(Smc().Dword(driver + 0x3C), Board(397));
      EXPECT_EQ(Smc().Dword(driver + 0x40), Board(398));
      EXPECT_EQ(Smc().Dword(driver + 0x44), 30000u);
    } else {
      EXPECT_EQ(Smc().Dword(driver + 0x28), MemoryBlock(30000)[0]);
    }
    ASSERT_EQ(KHM_DisableDynamicStateManagement(hwMgr_, Hw(1)), KT_Result_OK);
    // Disabling dynamic state management clears the power-gating bit again.
    EXPECT_EQ(Read(534) & 1, 0u);
    TearDown();
    states_.clear();
    instance_ = nullptr;
  }
}

TEST_F(Tx20, AKeyBothBackEndsReadKeepsTheFirstReadersDefault) {
  // A TX1x image for device 0x94C0, with default firmware info and the same state table.
  bios_.emplace(power_test::kTx1x, tools::BiosImageBuilder()
                                       .DeviceId(0x94C0)
                                       .BiosSize(0x8000)
                                       .DataTable(4, FirmwareInfoBody(tools::qupa::FirmwareInfo{}), 1, 4)
                                       .DataTable(15, KinetraTableBody(States()))
                                       .Build());
  power_test::Select(power_test::kTx1x);
  // The TX1x instance is allocated raw at the library's instance size and zeroed by calloc.
  KT_Instance* tx1x = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
  ASSERT_EQ(KT_Initialize(tx1x, 0), 1);
  ASSERT_EQ(tx1x->active, 1);
  // The TX1x image is released before Start while its instance stays initialised, so both back
  // ends are live at once.
  bios_.reset();
  Start(power_test::kTx20);
  EXPECT_EQ(Private().raisingLowPercentage, 25u) << "the TX1x default stays";
  EXPECT_EQ(Private().votingRightsClients, 0xC003u);
  EXPECT_EQ(Private().activityHysteresis, 5u);
  // The TX1x instance is uninitialised only after the TX20 checks, then freed as it was allocated.
  KT_UnInitialize(tx1x);
  std::free(tx1x);
}

}  // namespace
