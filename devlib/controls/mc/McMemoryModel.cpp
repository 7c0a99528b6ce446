/*
 * Implements McMemoryModel by reading and writing memory-controller registers through the device's
 * 32-bit indexed access; each byte offset becomes a dword index by dividing by 4. GetConfig and
 * SetConfig turn configuration items into bit fields of RAMCFG, CHMAP, BANKMAP, SEQ_MISC0 and
 * SEQ_CNTL. DetectMemorySize writes and reads back patterns through the owning control, with
 * MC_CONFIG changed for the test and then restored. PrintACTiming decodes the timing registers,
 * the detected type and the memory PLL into a printed table. Variant selects the few Quessa- and
 * Lorvin-specific decodings.
 */
#include "devlib/controls/mc/McMemoryModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devlib/core/CChipFamily.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

constexpr uint32_t kMemorySize = 0x5428;
constexpr uint32_t kFrameBufferLocation = 0x2024;
constexpr uint32_t kSeqCntl = 0x2894;
constexpr uint32_t kChremap = 0x2008;
constexpr uint32_t kRfshRate = 0x27B0;
constexpr uint32_t kSeqDram = 0x2898;
constexpr uint32_t kRasTiming = 0x28A0;
constexpr uint32_t kCasTiming = 0x28A4;
constexpr uint32_t kMiscTiming = 0x28A8;
constexpr uint32_t kMiscTiming2 = 0x28AC;
constexpr uint32_t kPmgTiming = 0x28B0;
constexpr uint32_t kWrCtlD0 = 0x28BC;
constexpr uint32_t kMemoryPllP = 0x600;
constexpr uint32_t kMemoryPllF = 0x608;
constexpr uint32_t kMiB = 0x100000;
// The highest frame-buffer address MM_INDEX reaches.
constexpr uint64_t kMmReach = 0x80000000;

// Extracts the inclusive bit range low..high. The 32-bit case is handled apart because 1u << 32 is
// undefined. For example, Bits(0x1234, 4, 7) = (0x1234 >> 4) & 0xF = 3. Callers keep low <= high
// <= 31.
uint32_t Bits(uint32_t value, unsigned low, unsigned high) {
  return (value >> low) & ((high - low == 31) ? ~0u : ((1u << (high - low + 1)) - 1));
}

// cas and write are counts of memory clocks; burstCode is a power of two, printed as 1 <<
// burstCode.
struct Latency {
  int cas;
  int write;
  int burstCode;
};

// Decodes m, the low 16 bits of SEQ_MISC1 that PrintACTiming passes, in a different way for each
// type string. "DDR1" and "MEM" fall through to the last line. For GDDR5 with m = 0x2B, bits 3-6
// are 5, so CAS is 10, and bits 0-2 give write latency 3.
Latency DecodeLatency(const std::string& type, uint32_t m) {
  if (type == "GDDR5") return {static_cast<int>(Bits(m, 3, 6) + 5), static_cast<int>(Bits(m, 0, 2)), 3};
  if (type == "GDDR4") {
    const int cas = static_cast<int>(Bits(m, 3, 6));
    // Codes below 6 are moved up by 16: code 2 gives CAS 18, while code 7 stays 7.
    return {cas < 6 ? cas + 16 : cas, static_cast<int>(Bits(m, 9, 11)), 3};
  }
  if (type == "GDDR3") {
    int cas = static_cast<int>(Bits(m, 4, 7));
    // Code 4 becomes 12, and bit 2 of m then adds 4 more, giving 16. Codes 5-7 stay below 8, so
    // bit 2 has no effect on them.
    if (cas < 5) cas += 8;
    if (cas > 7 && (m & 4)) cas += 4;
    return {cas, static_cast<int>(Bits(m, 9, 11)), static_cast<int>(Bits(m, 0, 1))};
  }
  // Write latency is fixed at 6 for DDR3. The burst code is 3 (length 8) when bits 0-1 are zero,
  // else 2 (length 4).
  if (type == "DDR3") return {static_cast<int>(Bits(m, 4, 7) + 4), 6, Bits(m, 0, 1) == 0 ? 3 : 2};
  const int cas = static_cast<int>(Bits(m, 4, 7));
  // Write latency is CAS minus one, so a zero CAS field gives -1.
  if (type == "DDR2") return {cas, cas - 1, static_cast<int>(Bits(m, 0, 1))};
  return {cas, 1, static_cast<int>(Bits(m, 0, 1))};
}

}  // namespace

// The low two bits of the offset are dropped, so offsets are expected to be multiples of 4.
uint32_t McMemoryModel::Reg(uint32_t offset) { return device_->ReadRegByIndex32(offset / 4); }

// The read that follows the write discards its value; each write through WriteBack or SetBits is
// followed by this read of the same register.
void McMemoryModel::WriteBack(uint32_t offset, uint32_t value) {
  device_->WriteRegByIndex32(offset / 4, value);
  Reg(offset);
}

// A read-modify-write of one field. The value is shifted and then masked, so bits beyond the field
// are dropped. For example, mask 0x38, shift 3 and value 5 write 0x28 into bits 3-5.
void McMemoryModel::SetBits(uint32_t offset, uint32_t mask, unsigned shift, uint32_t value) {
  WriteBack(offset, (Reg(offset) & ~mask) | ((value << shift) & mask));
}

// Adds up the row, column, bank and rank fields, the CHMAP channel field and a width term, then
// shifts 1 MiB by the sum. For example, row 2, column 1, bank 1, rank 0, channel 1 and 64-bit
// width (w = 3) give a shift of 8, which is 256 MiB.
uint64_t McMemoryModel::MappedSize() {
  const uint32_t ramcfg = Reg(kRamcfg);
  // Only Quessa reads bit 11 as the 16-bit channel flag, which gives w = 1; otherwise bit 8 picks
  // 2 or 3.
  const bool narrow = variant_ == Variant::kQuessa && (ramcfg & 0x800);
  const uint32_t w = narrow ? 1 : 2 + Bits(ramcfg, 8, 8);
  const uint32_t shift = Bits(ramcfg, 3, 5) + Bits(ramcfg, 6, 7) + Bits(ramcfg, 0, 1) + Bits(ramcfg, 2, 2) +
                         Bits(Reg(kChmap), 12, 13) + w;
  return uint64_t{kMiB} << shift;
}

const std::string& McMemoryModel::DetectType() {
  const uint32_t misc0 = Reg(kSeqMisc0);
  // The top four bits of SEQ_MISC0 pick the type. Code 3 is split into DDR3 and GDDR3 by bit 27,
  // and only on Quessa.
  switch (misc0 >> 28) {
    case 1: type_ = "DDR1"; break;
    case 2: type_ = "DDR2"; break;
    case 3: type_ = (variant_ == Variant::kQuessa && (misc0 & 0x8000000)) ? "DDR3" : "GDDR3"; break;
    case 4: type_ = "GDDR4"; break;
    case 5: type_ = "GDDR5"; break;
    default: type_ = "MEM"; break;
  }
  return type_;
}

// Works in 64 bits so that large results, such as a mapped size of 4 GiB, are refused instead of
// truncated.
int McMemoryModel::GetConfig(CMcControl& control, McConfigItem item, int* value) {
  if (value == nullptr) return StatusFail;
  const uint32_t ramcfg = Reg(kRamcfg);
  uint64_t result = 0;
  switch (item) {
    case McMemorySizeRegister: result = Reg(kMemorySize); break;
    case McDetectedSize: result = DetectMemorySize(control); break;
    case McMappedSize: result = MappedSize(); break;
    // The start is the location register shifted left by 24. The top is the same register shifted
    // left by 8, with the low 24 bits filled with ones.
    case McFrameBufferStart: result = Reg(kFrameBufferLocation) << 24; break;
    case McFrameBufferTop: result = (Reg(kFrameBufferLocation) << 8) | 0xFFFFFF; break;
    case McColumnBits: result = Bits(ramcfg, 6, 7) + 8; break;
    case McRowBits: result = Bits(ramcfg, 3, 5) + 10; break;
    case McChannelField: result = Bits(Reg(kChmap), 12, 13); break;
    case McBankBits: result = Bits(ramcfg, 0, 1) + 2; break;
    case McRank: result = Bits(ramcfg, 2, 2); break;
    case McChannelWidth:
      // Follows the width term of MappedSize: 16 only on a Quessa with bit 11 set, otherwise bit 8
      // picks 64 or 32.
      result = (variant_ == Variant::kQuessa && (ramcfg & 0x800)) ? 16 : ((ramcfg & 0x100) ? 64 : 32);
      break;
    case McChannelMap0: case McChannelMap1: case McChannelMap2:
      // Item n of a map is the nibble at bits 4n..4n+3, reported with 8 added; SetConfig subtracts
      // the same 8. For example, McChannelMap1 reads bits 4-7.
      result = Bits(Reg(kChmap), 4 * (item - McChannelMap0), 4 * (item - McChannelMap0) + 3) + 8;
      break;
    case McBankMap0: case McBankMap1: case McBankMap2: case McBankMap3: case McBankMap4:
      result = Bits(Reg(kBankmap), 4 * (item - McBankMap0), 4 * (item - McBankMap0) + 3) + 8;
      break;
    case McMemoryVendor: result = Bits(Reg(kSeqMisc0), 8, 11); break;
    case McMemoryType: {
      const uint32_t misc0 = Reg(kSeqMisc0);
      // Indexed by the 4-bit type code, so the 16 entries cover every code; codes 6-15 read the
      // zero-filled tail.
      static constexpr uint32_t kCodes[16] = {0, 1, 2, 49, 4, 5};
      result = kCodes[misc0 >> 28];
      if ((misc0 >> 28) == 3 && variant_ == Variant::kQuessa && (misc0 & 0x8000000)) result = 48;
      break;
    }
    default: return StatusFail;
  }
  if (result > UINT32_MAX) return StatusFail;
  *value = static_cast<int>(static_cast<uint32_t>(result));
  return StatusOk;
}

// Each item checks its range before touching hardware, so a rejected value writes nothing. Fields
// are stored as offsets from a base: column bits 8-10 become 0-2, and row bits 10-14 become 0-4.
// McMemorySizeRegister writes the value as given, with no range check.
int McMemoryModel::SetConfig(McConfigItem item, unsigned value) {
  auto inRange = [value](unsigned low, unsigned high) { return value >= low && value <= high; };
  switch (item) {
    case McMemorySizeRegister: WriteBack(kMemorySize, value); return StatusOk;
    case McColumnBits:
      if (!inRange(8, 10)) return StatusFail;
      SetBits(kRamcfg, 0xC0, 6, value - 8);
      // Column and bank counts go both to RAMCFG and to SEQ_CNTL, into different positions
      // (SEQ_CNTL bits 0-1 for columns, 2-3 for banks). Setting only one register would leave the
      // two disagreeing.
      SetBits(kSeqCntl, 0x3, 0, value - 8);
      return StatusOk;
    case McRowBits:
      if (!inRange(10, 14)) return StatusFail;
      SetBits(kRamcfg, 0x38, 3, value - 10);
      return StatusOk;
    case McChannelField:
      if (value >= 4) return StatusFail;
      SetBits(kChmap, 0x3000, 12, value);
      return StatusOk;
    case McBankBits:
      if (!inRange(2, 4)) return StatusFail;
      SetBits(kRamcfg, 0x3, 0, value - 2);
      SetBits(kSeqCntl, 0xC, 2, value - 2);
      return StatusOk;
    case McRank:
      if (value > 1) return StatusFail;
      SetBits(kRamcfg, 0x4, 2, value);
      return StatusOk;
    case McChannelWidth:
      if (value != 32 && value != 64) return StatusFail;
      // 32 becomes 0 and 64 becomes 1 in bit 8. The 16-bit Quessa width cannot be set here.
      SetBits(kRamcfg, 0x100, 8, value / 32 - 1);
      return StatusOk;
    case McChannelMap0: case McChannelMap1: case McChannelMap2: {
      if (!inRange(8, 11)) return StatusFail;
      const unsigned shift = 4 * (item - McChannelMap0);
      SetBits(kChmap, 0xFu << shift, shift, value - 8);
      return StatusOk;
    }
    case McBankMap0: case McBankMap1: case McBankMap2: case McBankMap3: case McBankMap4: {
      // Bank-map values 8-23 fit the 4-bit field as 0-15.
      if (!inRange(8, 23)) return StatusFail;
      const unsigned shift = 4 * (item - McBankMap0);
      SetBits(kBankmap, 0xFu << shift, shift, value - 8);
      return StatusOk;
    }
    default: return StatusFail;
  }
}

// Saves MC_CONFIG, sets it to 0xF for the test, and restores it at the end; the function has no
// early return. First, the 64 KiB window at 0x10000 is filled with its own addresses and read
// back, and any mismatch leaves the result at 0.
uint64_t McMemoryModel::DetectMemorySize(CMcControl& control) {
  const uint32_t savedConfig = Reg(kMcConfig);
  device_->WriteRegByIndex32(kMcConfig / 4, 0xF);
  uint64_t result = 0;
  bool patternHolds = true;
  for (uint32_t a = 0x10000; a <= 0x1FFFC; a += 4) control.WriteMemory(a, a);
  for (uint32_t a = 0x10000; a <= 0x1FFFC && patternHolds; a += 4) patternHolds = control.ReadMemory(a) == a;
  if (patternHolds) {
    // n counts whole MiB of the mapped size, capped at kMmReach. For example, a mapped size of 4
    // GiB is capped to 2 GiB, which gives n = 2048.
    const uint64_t n = std::min(MappedSize(), kMmReach) / kMiB;
    // Slot 1 is written too, so that memory wrapping at k MB shows at k + 1.
    for (uint64_t k = n; k >= 1; --k) {
      // Markers are written top-down, so when addresses alias, a lower slot overwrites a higher
      // one. For example, with n = 4 on memory that wraps at 2 MiB, slot 3 aliases slot 1 and
      // later reads 0x100 instead of 0x300, so the result is 2 MiB.
      control.WriteMemory(static_cast<uint32_t>(k * kMiB - 0x100), static_cast<uint32_t>(k << 8));
    }
    result = n * kMiB;
    // Slot 1 is never compared, so the smallest non-zero result is 1 MiB. When n = 0, the result
    // stays at 0.
    for (uint64_t k = 2; k <= n; ++k) {
      if (control.ReadMemory(static_cast<uint32_t>(k * kMiB - 0x100)) != static_cast<uint32_t>(k << 8)) {
        result = (k - 1) * kMiB;
        break;
      }
    }
  }
  device_->WriteRegByIndex32(kMcConfig / 4, savedConfig);
  return result;
}

// Writes a letter and a digit for each of the 1 << (CHMAP bits 12-13) channels, and each channel
// reads its own 3-bit group of CHREMAP. The text is empty when RAMCFG bit 8 is set. On TX2x chips
// the group's upper two bits give the letter and its low bit gives the digit; on other chips all
// three bits give the letter and the digit is '0'. For example, a group value of 5 reads "C1" on
// TX2x and "F0" otherwise.
int McMemoryModel::GetChannelMap(char* text) {
  if (text == nullptr) return StatusFail;
  std::string map;
  if (!(Reg(kRamcfg) & 0x100)) {
    const uint32_t remap = Reg(kChremap);
    const unsigned channels = 1u << Bits(Reg(kChmap), 12, 13);
    const bool tx2x = CChipFamily(device_).IsTX2x();
    for (unsigned i = 0; i < channels; ++i) {
      if (tx2x) {
        map += static_cast<char>('A' + Bits(remap, 3 * i + 1, 3 * i + 2));
        map += static_cast<char>('0' + Bits(remap, 3 * i, 3 * i));
      } else {
        map += static_cast<char>('A' + Bits(remap, 3 * i, 3 * i + 2));
        map += '0';
      }
    }
  }
  // The copy is bounded by kMcChannelMapSize, so the caller's buffer must be at least that large.
  CopyBounded(text, map.c_str(), kMcChannelMapSize);
  return StatusOk;
}

// The reference divider is P bits 4-9 plus one, and the post divider is two 4-bit P fields plus
// two. Other chips read F's low 26 bits as fixed point with 14 fractional bits, scaled by 10000,
// and divide by post only when P bit 2 is set. For example, F = 0x8000, reference 1 and bit 2
// clear give 20000.
uint32_t McMemoryModel::MemoryClock() {
  const uint32_t p = Reg(kMemoryPllP);
  const uint32_t f = Reg(kMemoryPllF);
  const uint32_t reference = Bits(p, 4, 9) + 1;
  const uint32_t post = Bits(p, 16, 19) + Bits(p, 12, 15) + 2;
  // Lorvin uses integer arithmetic: the product is formed first, then each division truncates.
  // reference is at least 1 and post at least 2, so neither division can be by zero.
  if (variant_ == Variant::kLorvin) return Bits(f, 13, 24) * 1350 / reference / post;
  const double divider = (p & 4) ? post : 1;
  return static_cast<uint32_t>(std::lround(10000.0 * ((f & 0x3FFFFFF) / 16384.0) / reference / divider));
}

int McMemoryModel::PrintACTiming() {
  const std::string type = DetectType();
  const uint32_t ras = Reg(kRasTiming), cas = Reg(kCasTiming), misc = Reg(kMiscTiming);
  const uint32_t misc2 = Reg(kMiscTiming2), pmg = Reg(kPmgTiming);
  // Write latency is WR_CTL_D0 bits 0-3 plus one, halved: a field of 6 gives 3.
  const int wl = static_cast<int>((Bits(Reg(kWrCtlD0), 0, 3) + 1) / 2);
  // SEQ_DRAM bit 14 clear gives burst length 8, and set gives 4.
  const int bl = 1 << (3 - Bits(Reg(kSeqDram), 14, 14));
  const Latency memory = DecodeLatency(type, Bits(Reg(kSeqMisc1), 0, 15));
  const int tRC = static_cast<int>(Bits(ras, 24, 30) + 1);
  const int tRP = static_cast<int>(Bits(misc, 16, 19) + 1);
  std::printf("Current Memory AC Parameters Setting:\n");
  std::printf("   CAS Latency     = %d Clock(ASIC) / %d Clock (Memory)\n", Bits(cas, 24, 28), memory.cas);
  std::printf("   Write Latency   = %d Clock(ASIC) / %d Clock (Memory)\n", wl, memory.write);
  std::printf("   Burst Length    = %d (ASIC) / %d (Memory)\n", bl, 1 << memory.burstCode);
  std::printf("   tRCDWR          = %d Clock\n", Bits(ras, 0, 4) + 1);
  std::printf("   tRCDRD          = %d Clock\n", Bits(ras, 10, 14) + 1);
  std::printf("   tRRD(or tFAW/4) = %d Clock\n", Bits(ras, 20, 23) + 1);
  std::printf("   tRC             = %d Clock\n", tRC);
  // The raw field minus write latency and half the burst, plus one. For example, field 10, wl 3
  // and bl 8 give 10 - 3 - 4 + 1 = 4 clocks. tWR also subtracts tRP.
  std::printf("   tWTR(tCDLR)     = %d Clock\n", static_cast<int>(Bits(cas, 16, 20)) - wl - bl / 2 + 1);
  std::printf("   tRP             = %d Clock\n", tRP);
  // Not read from a register: derived as tRC minus tRP.
  std::printf("   tRAS            = %d Clock\n", tRC - tRP);
  std::printf("   tWR             = %d Clock\n", static_cast<int>(Bits(misc, 0, 5)) - wl - bl / 2 - tRP + 1);
  std::printf("   tRFC            = %d Clock\n", Bits(misc, 20, 26) + 1);
  const bool lorvin = variant_ == Variant::kLorvin;
  if (lorvin) {
    std::printf("   tPDIX(tPDEX)    = %d Clock\n", Bits(misc, 28, 31));
  } else {
    std::printf("   tCKE            = %d Clock\n", Bits(pmg, 8, 11));
    std::printf("   tPDIX(tPDEX)    = %d Clock\n", Bits(pmg, 12, 16));
  }
  // Printed only when the RAMCFG bank field is 1; the field counts steps of two clocks above 10.
  if (Bits(Reg(kRamcfg), 0, 1) == 1) std::printf("   tFAW            = %d Clock\n", Bits(misc2, 8, 12) * 2 + 10);
  if (type == "GDDR4") {
    std::printf("   tPA2RD          = %d Clock\n", Bits(misc2, 0, 2));
    std::printf("   tPA2WR          = %d Clock\n", Bits(misc2, 4, 6));
  }
  // Lorvin prints tCKE last, from PMG bits 12-17; the other chips print it earlier, from bits
  // 8-11.
  if (lorvin) std::printf("   tCKE            = %d Clock\n", Bits(pmg, 12, 17));
  const uint32_t rate = Reg(kRfshRate);
  // Lorvin steps bits 16-23 by 640000 starting at 640000. Other chips step bits 0-7 by 640000
  // starting at 320000; for example, a field of 3 gives 2240000.
  const uint64_t cycles =
      lorvin ? uint64_t{Bits(rate, 16, 23)} * 640000 + 640000 : uint64_t{Bits(rate, 0, 7)} * 640000 + 320000;
  const uint32_t clock = MemoryClock();
  // A memory PLL that is not programmed gives no clock: the refresh period
  // is then shown as 0.
  const double tREF = clock == 0 ? 0.0 : static_cast<double>(cycles / clock) / 100;
  std::printf("   tREF            = %.2f us\n", tREF);
  return StatusOk;
}

}  // namespace devlib
