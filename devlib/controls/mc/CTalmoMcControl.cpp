/*
 * Drives the memory controller of the Talmo chips: it hands a pad-register layout to
 * CPadMcControl, publishes a 135-row register table grouped by name, and reads or writes memory
 * geometry as fields of RAMCFG, CHMAP, BANKMAP and the sequencer control register. Channel maps
 * travel as text: each channel's 3-bit code in CHREMAP becomes a letter, or a letter plus digit,
 * and parsing turns that text back into codes. The detected size comes from a copy-engine probe
 * that pauses display reads, retargets the frame buffer, and restores every register it touched
 * before returning. Clock sync and DLL reset are fixed toggle sequences on clock-control
 * registers, each separated by waits.
 */
#include "devlib/controls/mc/CTalmoMcControl.h"

#include <cctype>
#include <cstring>
#include <string>

#include "devlib/controls/mc/McHelpLines.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// Offsets of the geometry, sequencer, frame-buffer and clock registers read and written by the
// config, channel-map and reset methods below.
constexpr uint32_t kChmap = 0x2004;
constexpr uint32_t kChremap = 0x2008;
constexpr uint32_t kBankmap = 0x2404;
constexpr uint32_t kRamcfg = 0x2408;
constexpr uint32_t kSeqCntl = 0x2600;
constexpr uint32_t kImpCntl = 0x26D4;
constexpr uint32_t kMisc0 = 0x2890;
constexpr uint32_t kMisc1 = 0x2894;
constexpr uint32_t kFrameBufferLocation = 0x2180;
constexpr uint32_t kMemorySize = 0x5428;
constexpr uint32_t kMemoryClockCntl = 0x624;
// The two sequencer I/O control registers, pulsed together by SyncMCClock.
constexpr uint32_t kSeqIoCntl[] = {0x2664, 0x2668};
// Registers the copy-engine test saves; display reads stop while it runs.
constexpr uint32_t kDisplayBase = 0x2C04;
constexpr uint32_t kD1Control = 0x6080;
constexpr uint32_t kD2Control = 0x6880;
constexpr uint32_t kDisplayRead = 0x300;
constexpr uint32_t kCopySource = 0x8600;
constexpr uint32_t kCopyDestination = 0x8604;
constexpr uint32_t kCopyCommand = 0x8608;
constexpr uint32_t kCopyStatus = 0x8620;
// Command word written to start one copy-engine transfer.
constexpr uint32_t kCopyDword = 0xC0000004;
// Probe stride of 8 MiB; an address a maps to slot offset a >> 21, so a = 0x800000 lands at byte
// 4, dword 1.
constexpr uint32_t kStep = 8u << 20;

// Pad rows are ordered clock, address, command, DQ, QS, matching the clk/add/cmd/dq/qs parameter
// order; each row holds the four instances D0_I0, D0_I1, D1_I0, D1_I1, as the register names in
// kRows show.
constexpr McPadLayout kLayout = {
    .instances = 4,
    .seqPads = {{{0x266C, 0x2670, 0x2768, 0x276C},
                 {0x268C, 0x2690, 0x2788, 0x278C},
                 {0x2674, 0x2678, 0x2770, 0x2774},
                 {0x267C, 0x2680, 0x2778, 0x277C},
                 {0x2684, 0x2688, 0x2780, 0x2784}}},
    .ioPads = {{{0x2730, 0x2734, 0x27B8, 0x27BC},
                {0x2750, 0x2754, 0x27D8, 0x27DC},
                {0x2738, 0x273C, 0x27C0, 0x27C4},
                {0x2740, 0x2744, 0x27C8, 0x27CC},
                {0x2748, 0x274C, 0x27D0, 0x27D4}}},
    .readDq = {0x2710, 0x2714, 0x2798, 0x279C},
    .readQs = {0x2718, 0x271C, 0x27A0, 0x27A4},
    .readQs2 = {0x2720, 0x2724, 0x27A8, 0x27AC},
    .writeCntl = {0x2728, 0x272C, 0x27B0, 0x27B4},
    .writeDq = {0x2758, 0x275C, 0x27E0, 0x27E4},
    .writeQs = {0x2760, 0x2764, 0x27E8, 0x27EC},
    .impCntl = kImpCntl,
};

// Each row is an address, a group index into kGroupNames and a name; group 0 collects registers
// that stand alone.
constexpr McRegisterEntry kRows[] = {
    {0x2004, 0, "CHMAP"},
    {0x2008, 0, "CHREMAP"},
    {0x2404, 0, "BANKMAP"},
    {0x2408, 0, "RAMCFG"},
    {0x2428, 0, "DRAM_TIMING"},
    {0x242C, 0, "DRAM_TIMING2"},
    {0x2464, 0, "ARB_RFSH_RATE"},
    {0x2600, 0, "MC_SEQ_CNTL"},
    {0x2608, 0, "MC_SEQ_DRAM"},
    {0x26D4, 0, "MC_IMP_CNTL"},
    {0x26D8, 0, "MC_SEQ_GENERAL_CONFIG"},
    {0x260C, 1, "MC_SEQ_RAS_TIMING_P"},
    {0x261C, 1, "MC_SEQ_RAS_TIMING_B"},
    {0x262C, 1, "MC_SEQ_RAS_TIMING_S"},
    {0x263C, 1, "MC_SEQ_RAS_TIMING_C"},
    {0x2610, 2, "MC_SEQ_CAS_TIMING_P"},
    {0x2620, 2, "MC_SEQ_CAS_TIMING_B"},
    {0x2630, 2, "MC_SEQ_CAS_TIMING_S"},
    {0x2640, 2, "MC_SEQ_CAS_TIMING_C"},
    {0x2614, 3, "MC_SEQ_MISC_TIMING_P"},
    {0x2624, 3, "MC_SEQ_MISC_TIMING_B"},
    {0x2634, 3, "MC_SEQ_MISC_TIMING_S"},
    {0x2644, 3, "MC_SEQ_MISC_TIMING_C"},
    {0x2618, 4, "MC_SEQ_MISC_TIMING2_P"},
    {0x2628, 4, "MC_SEQ_MISC_TIMING2_B"},
    {0x2638, 4, "MC_SEQ_MISC_TIMING2_S"},
    {0x2648, 4, "MC_SEQ_MISC_TIMING2_C"},
    {0x264C, 5, "MC_SEQ_RD_CTL_D0_P"},
    {0x2650, 5, "MC_SEQ_RD_CTL_D1_P"},
    {0x2694, 5, "MC_SEQ_RD_CTL_D0_B"},
    {0x2698, 5, "MC_SEQ_RD_CTL_D1_B"},
    {0x26A4, 5, "MC_SEQ_RD_CTL_D0_S"},
    {0x26A8, 5, "MC_SEQ_RD_CTL_D1_S"},
    {0x26B4, 5, "MC_SEQ_RD_CTL_D0_C"},
    {0x26B8, 5, "MC_SEQ_RD_CTL_D1_C"},
    {0x2654, 6, "MC_SEQ_WR_CTL_D0_P"},
    {0x2658, 6, "MC_SEQ_WR_CTL_D1_P"},
    {0x269C, 6, "MC_SEQ_WR_CTL_D0_B"},
    {0x26A0, 6, "MC_SEQ_WR_CTL_D1_B"},
    {0x26AC, 6, "MC_SEQ_WR_CTL_D0_S"},
    {0x26B0, 6, "MC_SEQ_WR_CTL_D1_S"},
    {0x26BC, 6, "MC_SEQ_WR_CTL_D0_C"},
    {0x26C0, 6, "MC_SEQ_WR_CTL_D1_C"},
    {0x265C, 7, "MC_SEQ_IO_CTL_D0"},
    {0x2660, 7, "MC_SEQ_IO_CTL_D1"},
    {0x266C, 8, "MC_SEQ_CK_PAD_CNTL_D0_I0"},
    {0x2670, 8, "MC_SEQ_CK_PAD_CNTL_D0_I1"},
    {0x2768, 8, "MC_SEQ_CK_PAD_CNTL_D1_I0"},
    {0x276C, 8, "MC_SEQ_CK_PAD_CNTL_D1_I1"},
    {0x2674, 9, "MC_SEQ_CMD_PAD_CNTL_D0_I0"},
    {0x2678, 9, "MC_SEQ_CMD_PAD_CNTL_D0_I1"},
    {0x2770, 9, "MC_SEQ_CMD_PAD_CNTL_D1_I0"},
    {0x2774, 9, "MC_SEQ_CMD_PAD_CNTL_D1_I1"},
    {0x267C, 10, "MC_SEQ_DQ_PAD_CNTL_D0_I0"},
    {0x2680, 10, "MC_SEQ_DQ_PAD_CNTL_D0_I1"},
    {0x2778, 10, "MC_SEQ_DQ_PAD_CNTL_D1_I0"},
    {0x277C, 10, "MC_SEQ_DQ_PAD_CNTL_D1_I1"},
    {0x2684, 11, "MC_SEQ_QS_PAD_CNTL_D0_I0"},
    {0x2688, 11, "MC_SEQ_QS_PAD_CNTL_D0_I1"},
    {0x2780, 11, "MC_SEQ_QS_PAD_CNTL_D1_I0"},
    {0x2784, 11, "MC_SEQ_QS_PAD_CNTL_D1_I1"},
    {0x268C, 12, "MC_SEQ_A_PAD_CNTL_D0_I0"},
    {0x2690, 12, "MC_SEQ_A_PAD_CNTL_D0_I1"},
    {0x2788, 12, "MC_SEQ_A_PAD_CNTL_D1_I0"},
    {0x278C, 12, "MC_SEQ_A_PAD_CNTL_D1_I1"},
    {0x2704, 13, "MC_IO_PAD_CNTL_D0_I0"},
    {0x2708, 13, "MC_IO_PAD_CNTL_D0_I1"},
    {0x2790, 13, "MC_IO_PAD_CNTL_D1_I0"},
    {0x2794, 13, "MC_IO_PAD_CNTL_D1_I1"},
    {0x2710, 14, "MC_IO_RD_DQ_CNTL_D0_I0"},
    {0x2714, 14, "MC_IO_RD_DQ_CNTL_D0_I1"},
    {0x2798, 14, "MC_IO_RD_DQ_CNTL_D1_I0"},
    {0x279C, 14, "MC_IO_RD_DQ_CNTL_D1_I1"},
    {0x2718, 15, "MC_IO_RD_QS_CNTL_D0_I0"},
    {0x271C, 15, "MC_IO_RD_QS_CNTL_D0_I1"},
    {0x27A0, 15, "MC_IO_RD_QS_CNTL_D1_I0"},
    {0x27A4, 15, "MC_IO_RD_QS_CNTL_D1_I1"},
    {0x2720, 16, "MC_IO_RD_QS2_CNTL_D0_I0"},
    {0x2724, 16, "MC_IO_RD_QS2_CNTL_D0_I1"},
    {0x27A8, 16, "MC_IO_RD_QS2_CNTL_D1_I0"},
    {0x27AC, 16, "MC_IO_RD_QS2_CNTL_D1_I1"},
    {0x2728, 17, "MC_IO_WR_CNTL_D0_I0"},
    {0x272C, 17, "MC_IO_WR_CNTL_D0_I1"},
    {0x27B0, 17, "MC_IO_WR_CNTL_D1_I0"},
    {0x27B4, 17, "MC_IO_WR_CNTL_D1_I1"},
    {0x2730, 18, "MC_IO_CK_PAD_CNTL_D0_I0"},
    {0x2734, 18, "MC_IO_CK_PAD_CNTL_D0_I1"},
    {0x27B8, 18, "MC_IO_CK_PAD_CNTL_D1_I0"},
    {0x27BC, 18, "MC_IO_CK_PAD_CNTL_D1_I1"},
    {0x2738, 19, "MC_IO_CMD_PAD_CNTL_D0_I0"},
    {0x273C, 19, "MC_IO_CMD_PAD_CNTL_D0_I1"},
    {0x27C0, 19, "MC_IO_CMD_PAD_CNTL_D1_I0"},
    {0x27C4, 19, "MC_IO_CMD_PAD_CNTL_D1_I1"},
    {0x2740, 20, "MC_IO_DQ_PAD_CNTL_D0_I0"},
    {0x2744, 20, "MC_IO_DQ_PAD_CNTL_D0_I1"},
    {0x27C8, 20, "MC_IO_DQ_PAD_CNTL_D1_I0"},
    {0x27CC, 20, "MC_IO_DQ_PAD_CNTL_D1_I1"},
    {0x2748, 21, "MC_IO_QS_PAD_CNTL_D0_I0"},
    {0x274C, 21, "MC_IO_QS_PAD_CNTL_D0_I1"},
    {0x27D0, 21, "MC_IO_QS_PAD_CNTL_D1_I0"},
    {0x27D4, 21, "MC_IO_QS_PAD_CNTL_D1_I1"},
    {0x2750, 22, "MC_IO_A_PAD_CNTL_D0_I0"},
    {0x2754, 22, "MC_IO_A_PAD_CNTL_D0_I1"},
    {0x27D8, 22, "MC_IO_A_PAD_CNTL_D1_I0"},
    {0x27DC, 22, "MC_IO_A_PAD_CNTL_D1_I1"},
    {0x2758, 23, "MC_IO_WR_DQ_CNTL_D0_I0"},
    {0x275C, 23, "MC_IO_WR_DQ_CNTL_D0_I1"},
    {0x27E0, 23, "MC_IO_WR_DQ_CNTL_D1_I0"},
    {0x27E4, 23, "MC_IO_WR_DQ_CNTL_D1_I1"},
    {0x2760, 24, "MC_IO_WR_QS_CNTL_D0_I0"},
    {0x2764, 24, "MC_IO_WR_QS_CNTL_D0_I1"},
    {0x27E8, 24, "MC_IO_WR_QS_CNTL_D1_I0"},
    {0x27EC, 24, "MC_IO_WR_QS_CNTL_D1_I1"},
    {0x2700, 25, "MC_IO_PAD_CNTL"},
    {0x27F0, 25, "MC_IO_PAD_CNTL_D0"},
    {0x27F4, 25, "MC_IO_PAD_CNTL_D1"},
    {0x26E8, 26, "MC_IO_RD_STR_NCNTL_B0_D0"},
    {0x2820, 26, "MC_IO_RD_STR_NCNTL_B0_D1"},
    {0x280C, 26, "MC_IO_RD_STR_NCNTL_B1_D0"},
    {0x2828, 26, "MC_IO_RD_STR_NCNTL_B1_D1"},
    {0x26F8, 26, "MC_IO_RD_STR_NCNTL_B2_D0"},
    {0x2830, 26, "MC_IO_RD_STR_NCNTL_B2_D1"},
    {0x27F8, 26, "MC_IO_RD_STR_NCNTL_B3_D0"},
    {0x2838, 26, "MC_IO_RD_STR_NCNTL_B3_D1"},
    {0x2800, 26, "MC_IO_RD_STR_NCNTL_B4_D0"},
    {0x2840, 26, "MC_IO_RD_STR_NCNTL_B4_D1"},
    {0x2808, 26, "MC_IO_RD_STR_NCNTL_B5_D0"},
    {0x2848, 26, "MC_IO_RD_STR_NCNTL_B5_D1"},
    {0x2810, 26, "MC_IO_RD_STR_NCNTL_B6_D0"},
    {0x2850, 26, "MC_IO_RD_STR_NCNTL_B6_D1"},
    {0x2818, 26, "MC_IO_RD_STR_NCNTL_B7_D0"},
    {0x2858, 26, "MC_IO_RD_STR_NCNTL_B7_D1"},
    {0x2890, 0, "MC_MISC_0"},
    {0x2894, 0, "MC_MISC_1"},
    {0x2814, 0, "MC_MISC_2"},
};
// Guards the row count against an accidental add or drop when the table is edited.
static_assert(std::size(kRows) == 135);

// Indexed by the group field of kRows; 27 names cover groups 0 through 26.
constexpr const char* kGroupNames[] = {
    "unknown group", "MC_SEQ_RAS_TIMING_x", "MC_SEQ_CAS_TIMING_x", "MC_SEQ_MISC_TIMING_x",
    "MC_SEQ_MISC_TIMING2_x", "MC_SEQ_RD_CTL_Dx_x", "MC_SEQ_WR_CTL_Dx_x", "MC_SEQ_IO_CTL_Dx",
    "MC_SEQ_CK_PAD_CNTL_Dx_Ix", "MC_SEQ_CMD_PAD_CNTL_Dx_Ix", "MC_SEQ_DQ_PAD_CNTL_Dx_Ix", "MC_SEQ_QS_PAD_CNTL_Dx_Ix",
    "MC_SEQ_A_PAD_CNTL_Dx_Ix", "MC_IO_PAD_CNTL_Dx_Ix", "MC_IO_RD_DQ_CNTL_Dx_Ix", "MC_IO_RD_QS_CNTL_Dx_Ix",
    "MC_IO_RD_QS2_CNTL_Dx_Ix", "MC_IO_WR_CNTL_Dx_Ix", "MC_IO_CK_PAD_CNTL_Dx_Ix", "MC_IO_CMD_PAD_CNTL_Dx_Ix",
    "MC_IO_DQ_PAD_CNTL_Dx_Ix", "MC_IO_QS_PAD_CNTL_Dx_Ix", "MC_IO_A_PAD_CNTL_Dx_Ix", "MC_IO_WR_DQ_CNTL_Dx_Ix",
    "MC_IO_WR_QS_CNTL_Dx_Ix", "MC_IO_PAD_CNTL_Dx", "MC_IO_RD_STR_NCNTL_Bx_Dx",
};

constexpr McRegisterTable kTable = {kRows, kGroupNames};

// Extracts bits low..high inclusive, e.g. Bits(0x3000, 12, 13) is 3.
uint32_t Bits(uint32_t value, unsigned low, unsigned high) { return (value >> low) & ((1u << (high - low + 1)) - 1); }

}  // namespace

// The pad getters and setters declared elsewhere work from kLayout, passed here to the base.
CTalmoMcControl::CTalmoMcControl(CDevice* device) : CPadMcControl(device, kLayout) {}

std::unique_ptr<CMcControl> CTalmoMcControl::Clone() const {
  // Clones through the copy constructor, so the copy carries the same device pointer and layout.
  return std::unique_ptr<CMcControl>(new CTalmoMcControl(*this));
}

const McRegisterTable& CTalmoMcControl::Table() const { return kTable; }
std::span<const char* const> CTalmoMcControl::HelpLines() const { return mc_help::kTalmo; }

// Raises bits 16-23 of the memory clock control, waits, then clears them; those bits end at zero
// whatever they held before.
void CTalmoMcControl::Resync() {
  const uint32_t v = Reg(kMemoryClockCntl);
  SetReg(kMemoryClockCntl, v | 0xFF0000);
  Wait(1000);
  SetReg(kMemoryClockCntl, v & ~0xFF0000u);
  Wait(1000);
}

// Builds one entry per channel and copies at most kMcChannelMapSize characters into text.
int CTalmoMcControl::GetChannelMap(char* text) {
  if (text == nullptr) return StatusFail;
  const uint32_t remap = Reg(kChremap);
  // Bit 7 of RAMCFG is the 64-bit channel width (see McChannelWidth), where channels print as
  // single letters.
  const bool letters = Reg(kRamcfg) & 0x80;
  const bool tx10 = CChipFamily(m_pDevice).IsTX10();
  // CHMAP bits 12-13 hold log2 of the channel count: field 2 gives 4 channels.
  const unsigned channels = 1u << Bits(Reg(kChmap), 12, 13);
  std::string map;
  for (unsigned i = 0; i < channels; ++i) {
    const uint32_t code = Bits(remap, 3 * i, 3 * i + 2);
    // On TX10 a 3-bit code splits into letter code>>1 and digit code&1; 64-bit width folds the
    // digit into the letter, so code 5 prints "G", while 32-bit prints "C1". Other families use
    // the code as the letter with digit 0.
    const uint32_t letter = tx10 ? (code >> 1) + (letters ? 4 * (code & 1) : 0) : code;
    map += static_cast<char>('A' + letter);
    if (!letters) map += static_cast<char>('0' + (tx10 ? code & 1 : 0));
  }
  CopyBounded(text, map.c_str(), kMcChannelMapSize);
  return StatusOk;
}

// Accepts either a channel-count text or a map of 1, 2, 4 or 8 entries written as letters or
// letter-digit pairs, and hands the codes to CompleteChannelMap.
int CTalmoMcControl::SetChannelMap(const char* text) {
  if (text == nullptr || *text == '\0') return StatusFail;
  // A non-negative answer from ChannelCountField means the text names a count, which is written
  // straight to the CHMAP channel field.
  const int field = ChannelCountField(text);
  if (field >= 0) return SetConfig(McChannelField, static_cast<unsigned>(field));
  const size_t length = std::strlen(text);
  const bool tx10 = CChipFamily(m_pDevice).IsTX10();
  const unsigned lastLetter = tx10 ? 7 : 3;
  uint8_t codes[8] = {};
  // The format is chosen by the second character: "A0B1" is pairs, "AB" is letters; "A0B" then
  // fails the even-length check.
  const bool pairs = length >= 2 && (text[1] == '0' || text[1] == '1');
  const size_t step = pairs ? 2 : 1;
  if (length % step != 0) return StatusFail;
  const size_t given = length / step;
  if (given != 1 && given != 2 && given != 4 && given != 8) return StatusFail;
  for (size_t i = 0; i < given; ++i) {
    // Characters below 'A' wrap to a huge unsigned value and fail the range checks that follow.
    const unsigned letter = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(text[i * step])) - 'A');
    if (!pairs) {
      if (letter > lastLetter) return StatusFail;
      // Inverse of the 64-bit letter formula in GetChannelMap: 'G' (6) gives 1 | 4 = 5.
      codes[i] = static_cast<uint8_t>(tx10 ? ((letter & 4) >> 2) | ((letter & 3) * 2) : letter);
      continue;
    }
    const unsigned digit = static_cast<unsigned>(text[i * 2 + 1] - '0');
    if (letter > 3 || digit > (tx10 ? 1u : 0u)) return StatusFail;
    // Inverse of the 32-bit pair formula: "C1" gives 2 * 2 + 1 = 5 on TX10.
    codes[i] = static_cast<uint8_t>(tx10 ? letter * 2 + digit : letter);
  }
  // Pairs imply 32-bit channels and letters 64-bit, passed as the width.
  return CompleteChannelMap(codes, static_cast<unsigned>(given), pairs ? 32 : 64);
}

// Computes 4 bytes shifted by the sum of the address-bit fields, which are the same decodings
// GetConfig reports.
uint64_t CTalmoMcControl::MappedSize() {
  const uint32_t ramcfg = Reg(kRamcfg);
  // Example: column field 1 (9 bits), row field 3 (13), channel field 1, bank bit 1 (3), rank 0,
  // width 0 give shift 26, so 4 << 26 is 256 MiB.
  const unsigned shift = (Bits(ramcfg, 5, 6) + 8) + (Bits(ramcfg, 2, 4) + 10) + Bits(Reg(kChmap), 12, 13) +
                         (Bits(ramcfg, 0, 0) + 2) + Bits(ramcfg, 1, 1) + Bits(ramcfg, 7, 7);
  return uint64_t{4} << shift;
}

// Fails on a null pointer, an item with no reader, or a result above 32 bits; results are computed
// as 64-bit so MappedSize can be checked.
int CTalmoMcControl::GetConfig(McConfigItem item, int* value) {
  if (value == nullptr) return StatusFail;
  const uint32_t ramcfg = Reg(kRamcfg);
  uint64_t result = 0;
  switch (item) {
    case McMemorySizeRegister: result = Reg(kMemorySize); break;
    // Runs the copy-engine probe, which pauses display reads while it works.
    case McDetectedSize: result = CopyEngineMemoryTest(); break;
    case McMappedSize: result = MappedSize(); break;
    // The shift is done in 32 bits, so only the location's low byte reaches bits 24-31 of the
    // start.
    case McFrameBufferStart: result = Reg(kFrameBufferLocation) << 24; break;
    // The location's bits 16-23 become the top byte, and the low 24 bits are filled: 0x003F0000
    // gives 0x3FFFFFFF.
    case McFrameBufferTop: result = (Reg(kFrameBufferLocation) << 8) | 0xFFFFFF; break;
    case McColumnBits: result = Bits(ramcfg, 5, 6) + 8; break;
    case McRowBits: result = Bits(ramcfg, 2, 4) + 10; break;
    case McChannelField: result = Bits(Reg(kChmap), 12, 13); break;
    case McBankBits: result = Bits(ramcfg, 0, 0) + 2; break;
    case McRank: result = Bits(ramcfg, 1, 1); break;
    case McChannelWidth: result = (ramcfg & 0x80) ? 64 : 32; break;
    // Channel map n is nibble n of CHMAP plus 8; the nibble is chosen by the item's distance from
    // McChannelMap0.
    case McChannelMap0: case McChannelMap1: case McChannelMap2: {
      const unsigned shift = 4 * (item - McChannelMap0);
      result = Bits(Reg(kChmap), shift, shift + 3) + 8;
      break;
    }
    // Bank maps 0, 1 and 2 use nibbles 0-2, and McBankMap4 uses nibble 3.
    case McBankMap0: case McBankMap1: case McBankMap2: case McBankMap4: {
      const unsigned shift = 4 * (item == McBankMap4 ? 3 : item - McBankMap0);
      result = Bits(Reg(kBankmap), shift, shift + 3) + 8;
      break;
    }
    case McMemoryVendor: result = Bits(Reg(kMisc1), 8, 11); break;
    case McMemoryType: {
      // The MISC0 top nibble indexes this table; codes 6-15 read as 0.
      static constexpr uint32_t kCodes[16] = {0, 1, 2, 49, 4, 5};
      result = kCodes[Reg(kMisc0) >> 28];
      break;
    }
    default: return StatusFail;
  }
  if (result > UINT32_MAX) return StatusFail;
  *value = static_cast<int>(static_cast<uint32_t>(result));
  return StatusOk;
}

// Each settable item is range-checked and then written as a field; the decoded offsets (8 for
// columns, 10 for rows, 2 for banks, 8 for maps) are subtracted so GetConfig reads back the same
// value.
int CTalmoMcControl::SetConfig(McConfigItem item, unsigned value) {
  auto inRange = [value](unsigned low, unsigned high) { return value >= low && value <= high; };
  // Reads the register back after each field write; the read value is discarded.
  auto field = [this](uint32_t offset, uint32_t mask, unsigned shift, uint32_t v) {
    SetField(offset, mask, shift, v);
    Reg(offset);
  };
  switch (item) {
    // The size register is written as given, without a range check.
    case McMemorySizeRegister: WriteBack(kMemorySize, value); return StatusOk;
    case McColumnBits:
      if (!inRange(8, 10)) return StatusFail;
      // Column and bank counts are kept in both RAMCFG and the sequencer control so the two stay
      // in step.
      field(kRamcfg, 0x60, 5, value - 8);
      field(kSeqCntl, 0x3, 0, value - 8);
      return StatusOk;
    case McRowBits:
      if (!inRange(10, 14)) return StatusFail;
      field(kRamcfg, 0x1C, 2, value - 10);
      return StatusOk;
    case McChannelField:
      if (value >= 4) return StatusFail;
      field(kChmap, 0x3000, 12, value);
      return StatusOk;
    case McBankBits:
      if (!inRange(2, 3)) return StatusFail;
      field(kRamcfg, 0x1, 0, value - 2);
      field(kSeqCntl, 0x4, 2, value - 2);
      return StatusOk;
    case McRank:
      if (value > 1) return StatusFail;
      field(kRamcfg, 0x2, 1, value);
      return StatusOk;
    case McChannelWidth:
      if (value != 32 && value != 64) return StatusFail;
      field(kRamcfg, 0x80, 7, value == 64 ? 1 : 0);
      return StatusOk;
    case McChannelMap0: case McChannelMap1: case McChannelMap2: {
      if (!inRange(8, 23)) return StatusFail;
      const unsigned shift = 4 * (item - McChannelMap0);
      field(kChmap, 0xFu << shift, shift, value - 8);
      return StatusOk;
    }
    case McBankMap0: case McBankMap1: case McBankMap2: case McBankMap4: {
      if (!inRange(8, 23)) return StatusFail;
      const unsigned shift = 4 * (item == McBankMap4 ? 3 : item - McBankMap0);
      field(kBankmap, 0xFu << shift, shift, value - 8);
      return StatusOk;
    }
    default: return StatusFail;
  }
}

// Returns the first 8 MiB step whose probe slot reads back wrong, or the whole probed span if none
// does; display and frame-buffer registers are restored before returning.
uint32_t CTalmoMcControl::CopyEngineMemoryTest() {
  const uint32_t saved[] = {Reg(kDisplayBase), Reg(kD1Control), Reg(kD2Control), Reg(kDisplayRead),
                            Reg(kFrameBufferLocation)};
  SetReg(kDisplayRead, saved[3] & ~0x30000u);
  SetReg(kD1Control, saved[1] & ~0x301u);
  SetReg(kD2Control, saved[2] & ~0x301u);
  // Bits 6-7 of the saved location become bits 30-31 of the probe base, e.g. 0x40 gives
  // 0x40000000.
  const uint32_t base = (saved[4] & 0xC0) << 24;
  // Probes 1 GiB when the geometry maps at most 1 GiB, otherwise 2 GiB.
  const uint32_t span = MappedSize() <= 0x40000000 ? 0x40000000u : 0x80000000u;
  // The base's top byte goes to both bits 0-7 and 16-23, so base 0x40000000 with a 1 GiB span
  // gives 0x7F0040, a window of 0x40000000 to 0x7FFFFFFF.
  SetReg(kFrameBufferLocation, (base >> 24) * 0x10001 + (span == 0x40000000u ? 0x3F0000 : 0x7F0000));
  SetReg(kDisplayBase, base >> 8);
  // Slot i holds byte i repeated, e.g. 0x05050505; 256 slots cover 2 GiB at 8 MiB steps. The
  // result area is filled with a marker first.
  for (uint32_t i = 0; i < 256; ++i) {
    WriteMemory(0x200000 + 4 * i, i * 0x01010101u);
    WriteMemory(0x210000 + 4 * i, 0xAA55AA55u);
  }
  // Starts one dword copy and reads the status register; the status value is not checked.
  auto copy = [this](uint32_t source, uint32_t destination) {
    SetReg(kCopySource, source);
    SetReg(kCopyDestination, destination);
    SetReg(kCopyCommand, kCopyDword);
    Reg(kCopyStatus);
  };
  // Written top-down, so when two probe addresses reach the same cell, the lower address's pattern
  // is the one left there.
  for (uint32_t a = span - kStep;; a -= kStep) {
    copy(base + 0x200000 + (a >> 21), base + a + 0x700000);
    // The loop breaks at zero before decrementing, since a is unsigned and would wrap.
    if (a == 0) break;
  }
  // Copies each probed dword back into the result slot at the same index.
  for (uint32_t a = 0; a < span; a += kStep) copy(base + a + 0x700000, base + 0x210000 + (a >> 21));
  uint32_t result = span;
  // Slot a >> 21 should hold pattern a >> 23; if the slot for 0x10000000 (index 32) reads back
  // slot 0's pattern instead of 0x20202020, the result is 0x10000000.
  for (uint32_t a = 0; a < span; a += kStep) {
    const uint32_t found = ReadMemory(0x210000 + (a >> 21));
    const uint32_t expected = (a >> 23) * 0x01010101u;
    // A slot counts as wrong only when both its 16-bit halves differ from the pattern.
    if ((found & 0xFFFF) != (expected & 0xFFFF) && (found >> 16) != (expected >> 16)) {
      result = a;
      break;
    }
  }
  // Restores the display base and frame-buffer location before re-enabling the display controls
  // and reads saved at the start.
  SetReg(kDisplayBase, saved[0]);
  SetReg(kFrameBufferLocation, saved[4]);
  SetReg(kD1Control, saved[1]);
  SetReg(kD2Control, saved[2]);
  SetReg(kDisplayRead, saved[3]);
  return result;
}

// Sets bit 4 and clears bit 5 of both sequencer I/O controls, waits, and then writes back the
// saved values unchanged.
int CTalmoMcControl::SyncMCClock() {
  const uint32_t saved[] = {Reg(kSeqIoCntl[0]), Reg(kSeqIoCntl[1])};
  for (int i = 0; i < 2; ++i) SetReg(kSeqIoCntl[i], (saved[i] & ~0x30u) | 0x10);
  Wait(100);
  for (int i = 0; i < 2; ++i) SetReg(kSeqIoCntl[i], saved[i]);
  return StatusOk;
}

// Each step rereads the clock control, so the bits changed by earlier steps carry forward; the
// waits follow the listed order.
int CTalmoMcControl::ResetAsicDLL() {
  const uint32_t v = Reg(kMemoryClockCntl);
  auto step = [this](uint32_t clear, uint32_t set, uint32_t wait) {
    SetReg(kMemoryClockCntl, (Reg(kMemoryClockCntl) & ~clear) | set);
    Wait(wait);
  };
  step(0x90, 0, 2);
  step(0, 0xFF0000, 5);
  step(0, 0xFF00, 5);
  step(0xFF00, 0, 2);
  step(0xFF0000, 0, 100);
  // Ends from the value read on entry with bit 4 set, so bit 7 and bits 8-23 return to what they
  // held before the sequence.
  SetReg(kMemoryClockCntl, v | 0x10);
  return StatusOk;
}

// No AC-timing printout on this family; success is returned without output.
int CTalmoMcControl::PrintACTiming() { return StatusOk; }

// Arguments are ignored and nothing is written.
int CTalmoMcControl::SetVref(int, int*, int*, int*, int*) { return StatusOk; }

}  // namespace devlib
