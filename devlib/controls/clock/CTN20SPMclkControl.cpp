/*
 * Sets and reads the side-port memory clock through a memory-controller index/data pair in PCI
 * configuration space of bus 0, device 0, function 0. Two PLLs can drive the clock, and a select
 * bit chooses between them. SetMclk picks the highest table row not above the request and moves
 * the clock onto the other PLL. It then reprograms the PLL it left and switches back, so the PLL
 * being changed is not the selected one. GetMclk decodes the selected PLL's dividers with the same
 * formula as ClockOf.
 */
#include "devlib/controls/clock/CTN20SPMclkControl.h"

#include <iterator>
#include <ostream>

#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPlatformService.h"

namespace devlib {
namespace {

// OR'd into the index to make the next data access a write; register numbers keep 9 bits.
constexpr uint32_t kWriteBit = 0x200;
constexpr uint32_t kRegisterMask = 0x1FF;
constexpr uint32_t kSwitchEnable = 1u << 0;
constexpr uint32_t kSelectSecond = 1u << 1;
constexpr uint32_t kFromSecond = 1u << 3;
constexpr uint32_t kSecondPllFields = 0x3FF00;  // bits 8-17 of register 9
constexpr uint32_t kSwitchDelayUs = 1000;
constexpr uint32_t kPollDelayUs = 10;
// With kPollDelayUs between reads, WaitForSwitch gives up after this many reads.
constexpr int kPollReads = 1000;

// clock, R, M, F, P, A, B, C. Row 69 programs M = 1, F = 52 (74285).
constexpr SPMclkEntry kTable[] = {
    {10000, 1, 1, 4, 4, 0, 6, 0},   {11200, 2, 1, 9, 4, 0, 4, 0},   {12400, 7, 1, 26, 3, 2, 8, 0},
    {13333, 3, 1, 16, 4, 1, 4, 1},  {13600, 9, 1, 49, 4, 3, 12, 1}, {14800, 9, 1, 40, 3, 3, 8, 0},
    {16000, 5, 1, 24, 3, 2, 4, 1},  {16666, 1, 1, 5, 3, 0, 6, 1},   {17200, 8, 1, 55, 4, 3, 12, 2},
    {18400, 8, 1, 59, 4, 3, 12, 2}, {19600, 8, 1, 47, 3, 3, 12, 1}, {20000, 1, 1, 4, 2, 0, 6, 0},
    {20800, 4, 1, 25, 3, 2, 4, 1},  {22000, 5, 1, 33, 3, 2, 8, 2},  {23200, 8, 1, 37, 2, 3, 8, 0},
    {23333, 1, 1, 7, 3, 0, 4, 2},   {24400, 8, 1, 39, 2, 3, 8, 1},  {25600, 8, 1, 41, 2, 3, 12, 1},
    {26666, 3, 1, 16, 2, 1, 4, 1},  {26800, 8, 1, 43, 2, 3, 12, 1}, {28000, 5, 1, 28, 2, 2, 8, 1},
    {29200, 6, 1, 35, 2, 2, 8, 1},  {30000, 1, 1, 6, 2, 0, 4, 1},   {30400, 9, 1, 55, 2, 3, 12, 1},
    {31600, 3, 1, 19, 2, 2, 4, 2},  {32800, 9, 1, 59, 2, 3, 12, 2}, {33333, 3, 1, 20, 2, 2, 4, 2},
    {34000, 5, 1, 34, 2, 2, 8, 2},  {35200, 1, 1, 7, 2, 0, 4, 2},   {36400, 7, 1, 51, 2, 3, 12, 2},
    {36666, 3, 1, 11, 1, 1, 4, 0},  {37600, 4, 1, 15, 1, 1, 4, 0},  {38800, 8, 1, 31, 1, 2, 8, 0},
    {40000, 1, 1, 4, 1, 0, 6, 0},   {40000, 1, 1, 4, 1, 0, 6, 0},   {41200, 8, 1, 33, 1, 2, 8, 0},
    {42400, 4, 1, 17, 1, 1, 4, 0},  {43333, 3, 1, 13, 1, 1, 4, 0},  {43600, 8, 1, 35, 1, 2, 8, 0},
    {44800, 2, 1, 9, 1, 0, 4, 0},   {46000, 5, 1, 23, 1, 2, 4, 0},  {46666, 3, 1, 14, 1, 1, 4, 0},
    {47200, 7, 1, 33, 1, 2, 8, 1},  {48400, 6, 1, 29, 1, 2, 8, 1},  {49600, 1, 1, 5, 1, 0, 6, 1},
    {50000, 1, 1, 5, 1, 0, 6, 1},   {50800, 9, 1, 46, 1, 3, 12, 1}, {52000, 5, 1, 26, 1, 2, 8, 1},
    {53200, 3, 1, 16, 1, 1, 4, 1},  {53333, 3, 1, 16, 1, 1, 4, 1},  {54400, 9, 1, 49, 1, 3, 12, 1},
    {55600, 9, 1, 50, 1, 3, 12, 1}, {56666, 3, 1, 17, 1, 1, 4, 1},  {56800, 3, 1, 17, 1, 1, 4, 1},
    {58000, 5, 1, 29, 1, 2, 8, 1},  {59200, 9, 1, 53, 1, 3, 12, 1}, {60000, 1, 1, 6, 1, 0, 4, 1},
    {60400, 1, 1, 6, 1, 0, 4, 1},   {61600, 6, 1, 37, 1, 3, 8, 1},  {62800, 7, 1, 44, 1, 3, 12, 2},
    {63333, 3, 1, 19, 1, 2, 4, 2},  {64000, 5, 1, 32, 1, 2, 8, 2},  {65200, 2, 1, 13, 1, 1, 4, 2},
    {66400, 8, 1, 53, 1, 3, 12, 2}, {66666, 3, 1, 20, 1, 2, 4, 2},  {67600, 4, 1, 27, 1, 2, 8, 2},
    {70000, 1, 1, 7, 1, 0, 4, 2},   {71500, 7, 1, 50, 1, 5, 12, 2}, {73000, 7, 1, 51, 1, 5, 12, 2},
    {74500, 7, 1, 52, 1, 5, 12, 2}, {76000, 5, 1, 38, 1, 4, 12, 3}, {77500, 4, 1, 31, 1, 3, 12, 3},
    {79000, 8, 1, 64, 1, 5, 12, 3}, {80500, 1, 1, 8, 1, 0, 12, 3},  {82000, 5, 1, 41, 1, 5, 12, 3},
    {83500, 3, 1, 25, 1, 2, 12, 3}, {85000, 2, 1, 17, 1, 1, 12, 3},
};
// Rows are in nondecreasing clock order, which the backward scans rely on to find the highest row
// not above the request.
static_assert(std::size(kTable) == 77);

// Replaces a field: Put(0xFF, 3, 0x3F, 2) clears bits 3-8 to leave 0x07, then sets 0x10, giving
// 0x17. Excess field bits are dropped.
uint32_t Put(uint32_t value, int shift, uint32_t mask, uint32_t field) {
  return (value & ~(mask << shift)) | ((field & mask) << shift);
}

// M, F, R and P of a row into the divider fields of register 7 or 11.
uint32_t WithDividers(uint32_t value, const SPMclkEntry& row) {
  // Each divider is stored minus one, and GetMclk adds the one back: M in bits 0-2, F in 3-8, R in
  // 9-13, P in 14-15.
  value = Put(value, 0, 7, row.multiplier - 1);
  value = Put(value, 3, 0x3F, row.feedbackDivider - 1);
  value = Put(value, 9, 0x1F, row.referenceDivider - 1);
  return Put(value, 14, 3, row.postDivider - 1);
}

uint32_t ClockOfRow(const SPMclkEntry& row) {
  return CTN20SPMclkControl::ClockOf(row.multiplier, row.feedbackDivider, row.postDivider, row.referenceDivider);
}

void TraceHex(const char* text, uint32_t value) {
  LogStream() << text << std::hex << std::uppercase << value << std::dec << std::endl;
  FlushLog();
}

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

std::span<const SPMclkEntry> CTN20SPMclkControl::Table() { return kTable; }

uint32_t CTN20SPMclkControl::ClockOf(uint32_t multiplier, uint32_t feedback, uint32_t post, uint32_t reference) {
  // Multiplies before dividing to keep integer precision. M 1, F 4, P 1 and R 1 give
  // kReferenceClock * 8 / 2 / 1, four times the reference.
  return kReferenceClock * multiplier * feedback * 2 / (post * 2) / reference;
}

const SPMclkEntry* CTN20SPMclkControl::SelectRow(uint32_t memoryClock) {
  // A request below the first row's clock returns null; among equal clocks the later row wins.
  for (size_t i = std::size(kTable); i-- > 0;) {
    if (kTable[i].clock <= memoryClock) return &kTable[i];
  }
  return nullptr;
}

// Makes the same choice as SelectRow while logging each row it passes. SetMclk calls it only after
// SelectRow has found a row.
const SPMclkEntry* CTN20SPMclkControl::TracedRow(uint32_t memoryClock) {
  for (size_t i = std::size(kTable); i-- > 0;) {
    LogStream() << "clock = " << std::dec << kTable[i].clock << ", fbdiv = " << kTable[i].multiplier << ","
                << kTable[i].feedbackDivider << std::endl;
    if (kTable[i].clock <= memoryClock) {
      FlushLog();
      return &kTable[i];
    }
  }
  FlushLog();
  return nullptr;
}

uint32_t CTN20SPMclkControl::MCRegRead32(uint32_t reg) const {
  CPlatformService* service = GetPlatformService();
  uint32_t saved = 0;
  uint32_t value = 0;
  // The index is saved and written back afterward, so the pair is left pointing where it was.
  service->ReadPCIConfigDword(0, 0, 0, kIndex, &saved);
  service->WritePCIConfigDword(0, 0, 0, kIndex, reg & kRegisterMask);
  service->ReadPCIConfigDword(0, 0, 0, kData, &value);
  service->WritePCIConfigDword(0, 0, 0, kIndex, saved);
  return value;
}

void CTN20SPMclkControl::MCRegWrite32(uint32_t reg, uint32_t value) const {
  CPlatformService* service = GetPlatformService();
  uint32_t saved = 0;
  service->ReadPCIConfigDword(0, 0, 0, kIndex, &saved);
  service->WritePCIConfigDword(0, 0, 0, kIndex, (reg & kRegisterMask) | kWriteBit);
  service->WritePCIConfigDword(0, 0, 0, kData, value);
  service->WritePCIConfigDword(0, 0, 0, kIndex, saved);
}

int CTN20SPMclkControl::GetMclk(uint32_t* clock, int) {
  const uint32_t first = MCRegRead32(kMpllControl2);
  const uint32_t select = MCRegRead32(kMpllFreqControl);
  const uint32_t second = MCRegRead32(kMpllDivControl);
  // Both PLL registers share the divider layout that WithDividers writes.
  const uint32_t pll = (select & kSelectSecond) ? second : first;
  const uint32_t multiplier = (pll & 7) + 1;
  const uint32_t feedback = ((pll >> 3) & 0x3F) + 1;
  const uint32_t post = ((pll >> 14) & 3) + 1;
  const uint32_t reference = ((pll >> 9) & 0x1F) + 1;
  *clock = kReferenceClock * multiplier * 2 * feedback / (2 * post) / reference;
  return StatusOk;
}

bool CTN20SPMclkControl::WaitForSwitch(bool toSecond) const {
  for (int read = 0; read < kPollReads; ++read) {
    // Bit 3 of the status tells which PLL drives the clock; the wait succeeds as soon as it
    // matches the target.
    if (((MCRegRead32(kSystemStatus) & kFromSecond) != 0) == toSecond) return true;
    device->Delay(kPollDelayUs);
  }
  return false;
}

int CTN20SPMclkControl::SetMclk(uint32_t memoryClock, uint32_t* actualClock, int flags) {
  if (memoryClock == 0) return GetMclk(actualClock, flags);
  LogStream() << "CTN20SPMclkControl::SetMclk() - MemClock = " << std::dec << memoryClock << std::endl;
  FlushLog();
  if (SelectRow(memoryClock) == nullptr) return StatusFail;
  const uint32_t status = MCRegRead32(kSystemStatus);
  TraceHex("CTN20SPMclkControl::SetMclk() - MCRegRead32( MC_SYSTEM_STATUS )  = 0x", status);
  const bool fromSecond = (status & kFromSecond) != 0;
  const uint32_t saved = MCRegRead32(kMpllFreqControl);
  uint32_t restored = saved;
  // The switch is enabled first, then the select is flipped to the PLL not in use, with a wait
  // after each write.
  MCRegWrite32(kMpllFreqControl, saved | kSwitchEnable);
  device->Delay(kSwitchDelayUs);
  MCRegWrite32(kMpllFreqControl, fromSecond ? (saved & ~kSelectSecond) | kSwitchEnable
                                            : saved | kSwitchEnable | kSelectSecond);
  device->Delay(kSwitchDelayUs);
  // If the switch is never seen, no PLL is reprogrammed and actualClock keeps its value, but the
  // restore writes below still run.
  const bool switched = WaitForSwitch(!fromSecond);
  if (switched) {
    TraceLine("CTN20SPMclkControl::SetMclk() - Executing SP MCLK change sequence");
    const SPMclkEntry& row = *TracedRow(memoryClock);
    if (!fromSecond) {
      // The clock now runs from the second PLL, so the first PLL's register takes the dividers: A
      // in bits 16-19, C in 20-21 and B in the top four bits.
      uint32_t control = WithDividers(MCRegRead32(kMpllControl2), row);
      control = Put(control, 20, 3, row.c);
      control = (control & 0x0FFFFFFF) | (row.b << 28);
      control = Put(control, 16, 0xF, row.a);
      MCRegWrite32(kMpllControl2, control);
      TraceHex("MC_MPLL_CONTROL2 = ", control);
    } else {
      // Here the first PLL drives the clock. The second PLL's A, C and B go in bits 8-17 of the
      // frequency control, and its dividers go in the divider register.
      uint32_t frequency = MCRegRead32(kMpllFreqControl);
      const uint32_t divider = WithDividers(MCRegRead32(kMpllDivControl), row);
      frequency = Put(frequency, 12, 3, row.c);
      frequency = Put(frequency, 14, 0xF, row.b);
      frequency = Put(frequency, 8, 0xF, row.a);
      MCRegWrite32(kMpllFreqControl, frequency);
      MCRegWrite32(kMpllDivControl, divider);
      TraceHex("MC_MPLL_FREQ_CONTROL = ", frequency);
      TraceHex("MC_MPLL_DIV_CONTROL  = ", divider);
      // The final writes restore the saved select and enable bits, but they must keep the new
      // second-PLL fields.
      restored = (saved & ~kSecondPllFields) | (frequency & kSecondPllFields);
    }
    *actualClock = ClockOfRow(row);
  }
  device->Delay(kSwitchDelayUs);
  // Switches back to the original PLL, now reprogrammed, and ends with the frequency control at
  // restored.
  MCRegWrite32(kMpllFreqControl, fromSecond ? restored & ~kSwitchEnable : saved | kSwitchEnable);
  device->Delay(kSwitchDelayUs);
  MCRegWrite32(kMpllFreqControl, restored);
  return switched ? StatusOk : StatusFail;
}

}  // namespace devlib
