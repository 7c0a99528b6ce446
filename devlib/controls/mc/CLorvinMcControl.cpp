/*
 * Supplies the Lorvin family's pieces of the shared memory-controller code: a pad layout of two
 * instances per setting, a 123-row register table with broadcast groups, and the hooks that the
 * channel-map, resync and register paths of the base classes call. Configuration, sizing and
 * AC-timing calls are passed to the McMemoryModel built for the Lorvin variant. During a
 * channel-map change, AfterChannelField records the channel field in field_ and writes the channel
 * map, and AfterRemap later uses that same field_ to pick the bank map, so the two hooks must run
 * in that order.
 */
#include "devlib/controls/mc/CLorvinMcControl.h"

#include <cstdio>

#include "devlib/controls/mc/McHelpLines.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

constexpr uint32_t kChremap = 0x2008;
// The two NPL control registers, D0 then D1, that SyncMCClock pulses together.
constexpr uint32_t kNplCtl[] = {0x2910, 0x2914};
// Indexed by the channel field 0 to 3 (1, 2, 4 or 8 channels). For example, a four-channel map
// gives field 2 and writes the third value.
constexpr uint32_t kChmapByField[] = {0xFED, 0x1FE0, 0x2F10, 0x3210};
// Indexed by the same channel field as kChmapByField, but through field_, because AfterRemap does
// not receive the field as an argument.
constexpr uint32_t kBankmapByField[] = {0x43210, 0x54321, 0x65432, 0x76543};

// Each pair holds the I0 and I1 register of one setting, matching the D0_I0/D0_I1 rows of kRows.
// By their table names, the five pad pairs run clock, address, command, DQ, QS.
constexpr McPadLayout kLayout = {
    .instances = 2,
    .seqPads = {{{0x2918, 0x291C}, {0x2938, 0x293C}, {0x2920, 0x2924}, {0x2928, 0x292C}, {0x2930, 0x2934}}},
    .ioPads = {{{0x2968, 0x296C}, {0x2988, 0x298C}, {0x2970, 0x2974}, {0x2978, 0x297C}, {0x2980, 0x2984}}},
    .readDq = {0x2948, 0x294C},
    .readQs = {0x2950, 0x2954},
    .readQs2 = {0x2958, 0x295C},
    .writeCntl = {0x2960, 0x2964},
    .writeDq = {0x2990, 0x2994},
    .writeQs = {0x2998, 0x299C},
    .impCntl = 0x28D8,
};

// The order of the rows is the order GetRegisterList reports and the order in which group
// operations visit members. Rows that share a nonzero group are read or written together, and
// group 0 rows stand alone. For example, a group write on 0x28A0 also writes 0x2A6C.
constexpr McRegisterEntry kRows[] = {
    {0x2000, 0, "MC_CONFIG"},
    {0x2004, 0, "MC_SHARED_CHMAP"},
    {0x2008, 0, "MC_SHARED_CHREMAP"},
    {0x2754, 0, "MC_ARB_DEBUG"},
    {0x2758, 0, "MC_ARB_MISC"},
    {0x275C, 0, "MC_ARB_BANKMAP"},
    {0x2760, 0, "MC_ARB_RAMCFG"},
    {0x2764, 0, "MC_ARB_POP"},
    {0x2768, 0, "MC_ARB_MINCLKS"},
    {0x276C, 0, "MC_ARB_SQM_CNTL"},
    {0x2770, 0, "MC_ARB_SQM_RATIO"},
    {0x277C, 0, "MC_ARB_WTM_CNTL_RD"},
    {0x2780, 0, "MC_ARB_WTM_CNTL_WR"},
    {0x2784, 0, "MC_ARB_WTM_GRPWT_RD"},
    {0x2788, 0, "MC_ARB_WTM_GRPWT_WR"},
    {0x278C, 0, "MC_ARB_TM_CNTL_RD"},
    {0x2790, 0, "MC_ARB_TM_CNTL_WR"},
    {0x2794, 0, "MC_ARB_LAZY0_RD"},
    {0x2798, 0, "MC_ARB_LAZY0_WR"},
    {0x279C, 0, "MC_ARB_LAZY1_RD"},
    {0x27A0, 0, "MC_ARB_LAZY1_WR"},
    {0x27A4, 0, "MC_ARB_AGE_RD"},
    {0x27A8, 0, "MC_ARB_AGE_WR"},
    {0x27AC, 0, "MC_ARB_RFSH_CNTL"},
    {0x2774, 0, "MC_ARB_DRAM_TIMING"},
    {0x2778, 0, "MC_ARB_DRAM_TIMING2"},
    {0x27FC, 0, "MC_ARB_DRAM_TIMING2_1"},
    {0x2800, 0, "MC_ARB_DRAM_TIMING2_2"},
    {0x2804, 0, "MC_ARB_DRAM_TIMING2_3"},
    {0x27F0, 0, "MC_ARB_DRAM_TIMING_1"},
    {0x27F4, 0, "MC_ARB_DRAM_TIMING_2"},
    {0x27F8, 0, "MC_ARB_DRAM_TIMING_3"},
    {0x27B0, 0, "MC_ARB_RFSH_RATE"},
    {0x2894, 0, "MC4_SEQ_CNTL"},
    {0x2898, 0, "MC_SEQ_DRAM"},
    {0x289C, 0, "MC_SEQ_DRAM_2"},
    {0x28D8, 0, "MC4_IMP_CNTL"},
    {0x29C0, 0, "MC4_SEQ_GENERAL_CONFIG"},
    {0x28A0, 1, "MC4_SEQ_RAS_TIMING"},
    {0x2A6C, 1, "MC4_SEQ_RAS_TIMING_LP"},
    {0x28A4, 2, "MC4_SEQ_CAS_TIMING"},
    {0x2A70, 2, "MC4_SEQ_CAS_TIMING_LP"},
    {0x28A8, 3, "MC4_SEQ_MISC_TIMING"},
    {0x28AC, 3, "MC4_SEQ_MISC_TIMING2"},
    {0x2A78, 3, "MC4_SEQ_MISC_TIMING2_LP"},
    {0x2A74, 3, "MC4_SEQ_MISC_TIMING_LP"},
    {0x28B4, 5, "MC4_SEQ_RD_CTL_D0"},
    {0x28B8, 5, "MC4_SEQ_RD_CTL_D1"},
    {0x28BC, 6, "MC4_SEQ_WR_CTL_D0"},
    {0x2A7C, 6, "MC4_SEQ_WR_CTL_D0_LP"},
    {0x28C0, 6, "MC4_SEQ_WR_CTL_D1"},
    {0x2A80, 6, "MC4_SEQ_WR_CTL_D1_LP"},
    {0x2904, 7, "MC4_SEQ_IO_CTL_D0"},
    {0x2908, 7, "MC4_SEQ_IO_CTL_D1"},
    {0x290C, 7, "MC4_SEQ_IO_CTL_UNUSED"},
    {0x2918, 8, "MC4_SEQ_CK_PAD_CNTL_D0_I0"},
    {0x291C, 8, "MC4_SEQ_CK_PAD_CNTL_D0_I1"},
    {0x2920, 9, "MC4_SEQ_CMD_PAD_CNTL_D0_I0"},
    {0x2924, 9, "MC4_SEQ_CMD_PAD_CNTL_D0_I1"},
    {0x2928, 10, "MC4_SEQ_DQ_PAD_CNTL_D0_I0"},
    {0x292C, 10, "MC4_SEQ_DQ_PAD_CNTL_D0_I1"},
    {0x2930, 11, "MC4_SEQ_QS_PAD_CNTL_D0_I0"},
    {0x2934, 11, "MC4_SEQ_QS_PAD_CNTL_D0_I1"},
    {0x2938, 12, "MC4_SEQ_A_PAD_CNTL_D0_I0"},
    {0x293C, 12, "MC4_SEQ_A_PAD_CNTL_D0_I1"},
    {0x29D0, 13, "MC4_IO_PAD_CNTL_D0_I0"},
    {0x29D4, 13, "MC4_IO_PAD_CNTL_D0_I1"},
    {0x2948, 14, "MC4_IO_RD_DQ_CNTL_D0_I0"},
    {0x294C, 14, "MC4_IO_RD_DQ_CNTL_D0_I1"},
    {0x2950, 15, "MC4_IO_RD_QS_CNTL_D0_I0"},
    {0x2954, 15, "MC4_IO_RD_QS_CNTL_D0_I1"},
    {0x2958, 16, "MC4_IO_RD_QS2_CNTL_D0_I0"},
    {0x295C, 16, "MC4_IO_RD_QS2_CNTL_D0_I1"},
    {0x2960, 17, "MC4_IO_WR_CNTL_D0_I0"},
    {0x2964, 17, "MC4_IO_WR_CNTL_D0_I1"},
    {0x2968, 18, "MC4_IO_CK_PAD_CNTL_D0_I0"},
    {0x296C, 18, "MC4_IO_CK_PAD_CNTL_D0_I1"},
    {0x2970, 19, "MC4_IO_CMD_PAD_CNTL_D0_I0"},
    {0x2974, 19, "MC4_IO_CMD_PAD_CNTL_D0_I1"},
    {0x2978, 20, "MC4_IO_DQ_PAD_CNTL_D0_I0"},
    {0x297C, 20, "MC4_IO_DQ_PAD_CNTL_D0_I1"},
    {0x2980, 21, "MC4_IO_QS_PAD_CNTL_D0_I0"},
    {0x2984, 21, "MC4_IO_QS_PAD_CNTL_D0_I1"},
    {0x2988, 22, "MC4_IO_A_PAD_CNTL_D0_I0"},
    {0x298C, 22, "MC4_IO_A_PAD_CNTL_D0_I1"},
    {0x2990, 23, "MC4_IO_WR_DQ_CNTL_D0_I0"},
    {0x2994, 23, "MC4_IO_WR_DQ_CNTL_D0_I1"},
    {0x2998, 24, "MC4_IO_WR_QS_CNTL_D0_I0"},
    {0x299C, 24, "MC4_IO_WR_QS_CNTL_D0_I1"},
    {0x29CC, 25, "MC4_IO_PAD_CNTL"},
    {0x2940, 25, "MC4_IO_PAD_CNTL_D0"},
    {0x2944, 25, "MC4_IO_PAD_CNTL_D1"},
    {0x29A0, 26, "MC4_IO_RD_STR_NCNTL_B0_D0"},
    {0x2AE4, 26, "MC4_IO_RD_STR_NCNTL_B0_D1"},
    {0x29A4, 26, "MC4_IO_RD_STR_NCNTL_B1_D0"},
    {0x2AE8, 26, "MC4_IO_RD_STR_NCNTL_B1_D1"},
    {0x29A8, 26, "MC4_IO_RD_STR_NCNTL_B2_D0"},
    {0x2AEC, 26, "MC4_IO_RD_STR_NCNTL_B2_D1"},
    {0x29AC, 26, "MC4_IO_RD_STR_NCNTL_B3_D0"},
    {0x2AF0, 26, "MC4_IO_RD_STR_NCNTL_B3_D1"},
    {0x29B0, 26, "MC4_IO_RD_STR_NCNTL_B4_D0"},
    {0x2AF4, 26, "MC4_IO_RD_STR_NCNTL_B4_D1"},
    {0x29B4, 26, "MC4_IO_RD_STR_NCNTL_B5_D0"},
    {0x2AF8, 26, "MC4_IO_RD_STR_NCNTL_B5_D1"},
    {0x29B8, 26, "MC4_IO_RD_STR_NCNTL_B6_D0"},
    {0x2AFC, 26, "MC4_IO_RD_STR_NCNTL_B6_D1"},
    {0x29BC, 26, "MC4_IO_RD_STR_NCNTL_B7_D0"},
    {0x2B00, 26, "MC4_IO_RD_STR_NCNTL_B7_D1"},
    {0x2A84, 27, "MC_SEQ_PMG_CMD_EMRS_LP"},
    {0x2A88, 27, "MC_SEQ_PMG_CMD_MRS_LP"},
    {0x28B0, 0, "MC_SEQ_PMG_TIMING"},
    {0x28D0, 0, "MC_PMG_AUTO_CMD"},
    {0x28D4, 0, "MC_PMG_AUTO_CFG"},
    {0x2910, 0, "MC4_SEQ_NPL_CTL_D0"},
    {0x2914, 0, "MC4_SEQ_NPL_CTL_D1"},
    {0x29C4, 0, "MC4_SEQ_RS_CNTL"},
    {0x2A08, 0, "MC_SEQ_RESERVE_M"},
    {0x2878, 0, "MC_SEQ_RESERVE_0_S"},
    {0x2AAC, 0, "MC_PMG_CMD_MRS"},
    {0x2A0C, 0, "MC_PMG_CMD_EMRS"},
    {0x2A10, 0, "MC_PMG_CFG"},
    {0x2A00, 0, "MC_SEQ_MISC0"},
    {0x2A04, 0, "MC_SEQ_MISC1"},
};
// Adding or removing a row means updating this count.
static_assert(std::size(kRows) == 123);

// Group 27 (the two PMG mode-register rows) is a broadcast group without a
// name.
constexpr const char* kGroupNames[] = {
    "unknown group", "MC4_SEQ_RAS_TIMING_x", "MC4_SEQ_CAS_TIMING_x", "MC4_SEQ_MISC_TIMING_x",
    "MC4_SEQ_MISC_TIMING2_x", "MC4_SEQ_RD_CTL_Dx_x", "MC4_SEQ_WR_CTL_Dx_x", "MC4_SEQ_IO_CTL_Dx",
    "MC4_SEQ_CK_PAD_CNTL_Dx_Ix", "MC4_SEQ_CMD_PAD_CNTL_Dx_Ix", "MC4_SEQ_DQ_PAD_CNTL_Dx_Ix",
    "MC4_SEQ_QS_PAD_CNTL_Dx_Ix", "MC4_SEQ_A_PAD_CNTL_Dx_Ix", "MC4_IO_PAD_CNTL_Dx_Ix", "MC4_IO_RD_DQ_CNTL_Dx_Ix",
    "MC4_IO_RD_QS_CNTL_Dx_Ix", "MC4_IO_RD_QS2_CNTL_Dx_Ix", "MC4_IO_WR_CNTL_Dx_Ix", "MC4_IO_CK_PAD_CNTL_Dx_Ix",
    "MC4_IO_CMD_PAD_CNTL_Dx_Ix", "MC4_IO_DQ_PAD_CNTL_Dx_Ix", "MC4_IO_QS_PAD_CNTL_Dx_Ix", "MC4_IO_A_PAD_CNTL_Dx_Ix",
    "MC4_IO_WR_DQ_CNTL_Dx_Ix", "MC4_IO_WR_QS_CNTL_Dx_Ix", "MC4_IO_PAD_CNTL_Dx", "MC4_IO_RD_STR_NCNTL_Bx_Dx",
};

// Table() returns this, and every lookup by offset or name in CMcControl searches it linearly.
constexpr McRegisterTable kTable = {kRows, kGroupNames};

}  // namespace

CLorvinMcControl::CLorvinMcControl(CDevice* device)
    : CPadMcControl(device, kLayout), memory_(device, McMemoryModel::Variant::kLorvin) {}

// The copy constructor is private, so std::make_unique cannot reach it. The copy takes field_ and
// memory_ along with the base state.
std::unique_ptr<CMcControl> CLorvinMcControl::Clone() const {
  return std::unique_ptr<CMcControl>(new CLorvinMcControl(*this));
}

const McRegisterTable& CLorvinMcControl::Table() const { return kTable; }
std::span<const char* const> CLorvinMcControl::HelpLines() const { return mc_help::kLorvin; }

// Syncs the MC clock first and resets the DLL after it, with a 1000 µs settle after each. Both
// calls always return StatusOk, so their results are not checked.
void CLorvinMcControl::Resync() {
  SyncMCClock();
  Wait(1000);
  ResetAsicDLL();
  Wait(1000);
}

// CompleteChannelMap calls this right after the channel field is set and before the width and
// remap are. field_ must be set here because AfterRemap reads it later in the same call.
void CLorvinMcControl::AfterChannelField(unsigned field) {
  field_ = field;
  // The write is read back once before the value is printed.
  WriteBack(McMemoryModel::kChmap, kChmapByField[field]);
  std::printf("mmMC_SHARED_CHMAP = 0x%08x\n", Reg(McMemoryModel::kChmap));
}

// The bank map chosen from field_ is written only after the remap register. A map that sets only
// the channel count (a text of "1" to "8") never reaches either hook, so field_ then keeps its
// earlier value.
void CLorvinMcControl::AfterRemap() {
  std::printf("mmMC_SHARED_CHREMAP = 0x%08x\n", Reg(kChremap));
  WriteBack(McMemoryModel::kBankmap, kBankmapByField[field_]);
  std::printf("mmMC_ARB_BANKMAP = 0x%08x\n", Reg(McMemoryModel::kBankmap));
}

// Both saved values are taken before either write, so the restore puts back exactly what was
// there. For example, 0x23 becomes 0x13 for 100 µs and then 0x23 again.
int CLorvinMcControl::SyncMCClock() {
  const uint32_t saved[] = {Reg(kNplCtl[0]), Reg(kNplCtl[1])};
  // Sets bits 5:4 of both registers to 01 before the single wait, so the two pulse at the same
  // time.
  for (int i = 0; i < 2; ++i) SetReg(kNplCtl[i], (saved[i] & ~0x30u) | 0x10);
  Wait(100);
  for (int i = 0; i < 2; ++i) SetReg(kNplCtl[i], saved[i]);
  return StatusOk;
}

// Sets bits 23:16, then bits 15:8, and releases them in reverse order, 3 ms apart. It then sets
// bit 6, which stays set.
int CLorvinMcControl::ResetAsicDLL() {
  // Each step rereads the register, so bits outside clear and set keep whatever the previous step
  // left.
  auto step = [this](uint32_t clear, uint32_t set, uint32_t wait) {
    SetReg(McMemoryModel::kMclkPwrmgtCntl, (Reg(McMemoryModel::kMclkPwrmgtCntl) & ~clear) | set);
    Wait(wait);
  };
  step(0, 0xFF0000, 3000);
  step(0, 0xFF00, 3000);
  step(0xFF00, 0, 3000);
  step(0xFF0000, 0, 3000);
  step(0, 0x40, 100);
  return StatusOk;
}

int CLorvinMcControl::SetVref(int, int*, int*, int*, int*) { return StatusOk; }

}  // namespace devlib
