/*
 * Drives a memory controller whose pad and timing settings are reached partly through directly
 * addressed registers and partly through an index/data debug window. The registers are described
 * to the base class as a table of offsets, groups and access kinds. The setters check their input
 * before writing and mostly write both the D0 and D1 copies of a setting, while the getters read
 * the D0 copy. Read-adjust and write-delay changes, and writes made through the register table,
 * end with Resync, which synchronizes the clocks and then resets the DLL. PrintSettings decodes
 * the raw registers, together with the memory type that memory_ detects, into a settings table.
 */
#include "devlib/controls/mc/CQuessaMcControl.h"

#include <cstdio>
#include <string>

#include "devlib/controls/mc/McHelpLines.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// Offsets of directly addressed registers, used with Reg and SetReg.
constexpr uint32_t kMclkPwrmgtCntl = 0x648;
constexpr uint32_t kMcConfig = 0x2000;
constexpr uint32_t kRamcfg = 0x2760;
constexpr uint32_t kImpCntl = 0x28D8;
constexpr uint32_t kTxDphy0D0 = 0x2924, kTxDphy1D0 = 0x2928, kTxAphyD0 = 0x292C;
constexpr uint32_t kTxDphy0D1 = 0x293C, kTxDphy1D1 = 0x2940, kTxAphyD1 = 0x2944;
constexpr uint32_t kRxDphy0D0 = 0x2930, kRxDphy1D0 = 0x2934, kRxDphy0D1 = 0x2948, kRxDphy1D1 = 0x294C;
constexpr uint32_t kDphyStrD0 = 0x2938, kDphyStrD1 = 0x2950;
constexpr uint32_t kFifoCtl = 0x295C;
constexpr uint32_t kSeqMisc1 = 0x2A04;
constexpr uint32_t kSeqMisc4 = 0x2A30;
constexpr uint32_t kDebugIndex = 0x2A44, kDebugData = 0x2A48;
constexpr uint32_t kAphyStrD0 = 0x2A5C, kAphyStrD1 = 0x2A60;
constexpr uint32_t kIoReserveD0 = 0x2ADC, kIoReserveD1 = 0x2AE0;

// These arrays let one loop write every copy of a setting: all four TX or RX DPHY registers, or
// both reserve registers.
constexpr uint32_t kTxDphy[] = {kTxDphy0D0, kTxDphy1D0, kTxDphy0D1, kTxDphy1D1};
constexpr uint32_t kRxDphy[] = {kRxDphy0D0, kRxDphy1D0, kRxDphy0D1, kRxDphy1D1};
constexpr uint32_t kIoReserve[] = {kIoReserveD0, kIoReserveD1};

// MC I/O debug space indexes (D0; the D1 register is 0x10 above).
constexpr uint32_t kEdcOfscal = 0xEA;
constexpr uint32_t kDqbRxPhase = 0x100;
constexpr uint32_t kEdcRxPhase = 0x10A;
constexpr uint32_t kDqbTxPhase = 0x120;
constexpr uint32_t kDbiTxPhase = 0x128;
constexpr uint32_t kCkTxPhase = 0x12B;
constexpr uint32_t kAddrlTxPhase = 0x12C;
constexpr uint32_t kAddrhTxPhase = 0x12D;
constexpr uint32_t kAcmdTxPhase = 0x12E;
constexpr uint32_t kCmdTxPhase = 0x12F;
// Added to a D0 debug index to reach its D1 copy. For example, kCkTxPhase 0x12B + 0x10 = 0x13B,
// which matches the CK TX phase D1 row.
constexpr uint32_t kD1 = 0x10;

// Each row holds an offset, a group number, a name and an access kind. Rows with kMcIoDebugInd
// hold debug indexes and are reached through Debug and SetDebug. The group number indexes
// kGroupNames, and copies of one setting share a number; the D0 and D1 DQB phase rows, for
// instance, use 14 and 15.
constexpr McRegisterEntry kRows[] = {
    {0x0648, 0, "MCLK_PWRMGT_CNTL", McAccess::kMmReg},
    {0x2004, 0, "MC_SHARED_CHMAP", McAccess::kMmReg},
    {0x2008, 0, "MC_SHARED_CHREMAP", McAccess::kMmReg},
    {0x275C, 0, "MC_ARB_BANKMAP", McAccess::kMmReg},
    {0x2760, 0, "MC_ARB_RAMCFG", McAccess::kMmReg},
    {0x2774, 0, "MC_ARB_DRAM_TIMING", McAccess::kMmReg},
    {0x2778, 0, "MC_ARB_DRAM_TIMING2", McAccess::kMmReg},
    {0x27B0, 0, "MC_ARB_RFSH_RATE", McAccess::kMmReg},
    {0x2894, 0, "MC_SEQ_CNTL", McAccess::kMmReg},
    {0x2898, 0, "MC_SEQ_DRAM", McAccess::kMmReg},
    {0x289C, 0, "MC_SEQ_DRAM_2", McAccess::kMmReg},
    {0x28A0, 1, "MC_SEQ_RAS_TIMING", McAccess::kMmReg},
    {0x2A6C, 1, "MC_SEQ_RAS_TIMING_LP", McAccess::kMmReg},
    {0x28A4, 2, "MC_SEQ_CAS_TIMING", McAccess::kMmReg},
    {0x2A70, 2, "MC_SEQ_CAS_TIMING_LP", McAccess::kMmReg},
    {0x28A8, 0, "MC_SEQ_MISC_TIMING", McAccess::kMmReg},
    {0x28AC, 0, "MC_SEQ_MISC_TIMING2", McAccess::kMmReg},
    {0x28B0, 0, "MC_SEQ_PMG_TIMING", McAccess::kMmReg},
    {0x28B4, 4, "MC_SEQ_RD_CTL_D0", McAccess::kMmReg},
    {0x28B8, 4, "MC_SEQ_RD_CTL_D1", McAccess::kMmReg},
    {0x28BC, 5, "MC_SEQ_WR_CTL_D0", McAccess::kMmReg},
    {0x28C0, 5, "MC_SEQ_WR_CTL_D1", McAccess::kMmReg},
    {0x28D0, 0, "MC_PMG_AUTO_CMD", McAccess::kMmReg},
    {0x28D4, 0, "MC_PMG_AUTO_CFG", McAccess::kMmReg},
    {0x28D8, 0, "MC_IMP_CNTL", McAccess::kMmReg},
    {0x2924, 6, "MC_IO_TXCNTL_DPHY0_D0", McAccess::kMmReg},
    {0x293C, 6, "MC_IO_TXCNTL_DPHY0_D1", McAccess::kMmReg},
    {0x2928, 6, "MC_IO_TXCNTL_DPHY1_D0", McAccess::kMmReg},
    {0x2940, 6, "MC_IO_TXCNTL_DPHY1_D1", McAccess::kMmReg},
    {0x292C, 7, "MC_IO_TXCNTL_APHY_D0", McAccess::kMmReg},
    {0x2944, 7, "MC_IO_TXCNTL_APHY_D1", McAccess::kMmReg},
    {0x2930, 8, "MC_IO_RXCNTL_DPHY0_D0", McAccess::kMmReg},
    {0x2948, 8, "MC_IO_RXCNTL_DPHY0_D1", McAccess::kMmReg},
    {0x2934, 8, "MC_IO_RXCNTL_DPHY1_D0", McAccess::kMmReg},
    {0x294C, 8, "MC_IO_RXCNTL_DPHY1_D1", McAccess::kMmReg},
    {0x2938, 9, "MC_IO_DPHY_STR_CNTL_D0", McAccess::kMmReg},
    {0x2950, 9, "MC_IO_DPHY_STR_CNTL_D1", McAccess::kMmReg},
    {0x295C, 0, "MC_SEQ_FIFO_CTL", McAccess::kMmReg},
    {0x29CC, 0, "MC_IO_PAD_CNTL", McAccess::kMmReg},
    {0x29D0, 10, "MC_IO_PAD_CNTL_D0", McAccess::kMmReg},
    {0x29D4, 10, "MC_IO_PAD_CNTL_D1", McAccess::kMmReg},
    {0x2A5C, 11, "MC_IO_APHY_STR_CNTL_D0", McAccess::kMmReg},
    {0x2A60, 11, "MC_IO_APHY_STR_CNTL_D1", McAccess::kMmReg},
    {0x2ADC, 12, "MC_SEQ_IO_RESERVE_D0", McAccess::kMmReg},
    {0x2AE0, 12, "MC_SEQ_IO_RESERVE_D1", McAccess::kMmReg},
    {0x00EA, 13, "MC_IO_DEBUG_EDC_OFSCAL_D0", McAccess::kMcIoDebugInd},
    {0x00FA, 13, "MC_IO_DEBUG_EDC_OFSCAL_D1", McAccess::kMcIoDebugInd},
    {0x0100, 14, "MC_IO_DEBUG_DQB0L_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0101, 14, "MC_IO_DEBUG_DQB0H_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0102, 14, "MC_IO_DEBUG_DQB1L_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0103, 14, "MC_IO_DEBUG_DQB1H_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0104, 14, "MC_IO_DEBUG_DQB2L_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0105, 14, "MC_IO_DEBUG_DQB2H_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0106, 14, "MC_IO_DEBUG_DQB3L_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0107, 14, "MC_IO_DEBUG_DQB3H_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0109, 20, "MC_IO_DEBUG_WCK_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0119, 20, "MC_IO_DEBUG_WCK_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x010A, 21, "MC_IO_DEBUG_EDC_RXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x011A, 21, "MC_IO_DEBUG_EDC_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0110, 15, "MC_IO_DEBUG_DQB0L_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0111, 15, "MC_IO_DEBUG_DQB0H_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0112, 15, "MC_IO_DEBUG_DQB1L_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0113, 15, "MC_IO_DEBUG_DQB1H_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0114, 15, "MC_IO_DEBUG_DQB2L_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0115, 15, "MC_IO_DEBUG_DQB2H_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0116, 15, "MC_IO_DEBUG_DQB3L_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0117, 15, "MC_IO_DEBUG_DQB3H_RXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0120, 16, "MC_IO_DEBUG_DQB0L_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0121, 16, "MC_IO_DEBUG_DQB0H_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0122, 16, "MC_IO_DEBUG_DQB1L_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0123, 16, "MC_IO_DEBUG_DQB1H_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0124, 16, "MC_IO_DEBUG_DQB2L_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0125, 16, "MC_IO_DEBUG_DQB2H_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0126, 16, "MC_IO_DEBUG_DQB3L_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0127, 16, "MC_IO_DEBUG_DQB3H_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0128, 22, "MC_IO_DEBUG_DBI_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0138, 22, "MC_IO_DEBUG_DBI_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0129, 23, "MC_IO_DEBUG_WCK_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x0139, 23, "MC_IO_DEBUG_WCK_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012A, 24, "MC_IO_DEBUG_EDC_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013A, 24, "MC_IO_DEBUG_EDC_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012B, 25, "MC_IO_DEBUG_CK_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013B, 25, "MC_IO_DEBUG_CK_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012C, 26, "MC_IO_DEBUG_ADDRL_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013C, 26, "MC_IO_DEBUG_ADDRL_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012D, 27, "MC_IO_DEBUG_ADDRH_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013D, 27, "MC_IO_DEBUG_ADDRH_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012E, 28, "MC_IO_DEBUG_ACMD_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013E, 28, "MC_IO_DEBUG_ACMD_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x012F, 29, "MC_IO_DEBUG_CMD_TXPHASE_D0", McAccess::kMcIoDebugInd},
    {0x013F, 29, "MC_IO_DEBUG_CMD_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0130, 17, "MC_IO_DEBUG_DQB0L_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0131, 17, "MC_IO_DEBUG_DQB0H_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0132, 17, "MC_IO_DEBUG_DQB1L_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0133, 17, "MC_IO_DEBUG_DQB1H_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0134, 17, "MC_IO_DEBUG_DQB2L_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0135, 17, "MC_IO_DEBUG_DQB2H_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0136, 17, "MC_IO_DEBUG_DQB3L_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x0137, 17, "MC_IO_DEBUG_DQB3H_TXPHASE_D1", McAccess::kMcIoDebugInd},
    {0x2A10, 0, "MC_PMG_CFG", McAccess::kMmReg},
    {0x2A7C, 18, "MC_SEQ_WR_CTL_D0_LP", McAccess::kMmReg},
    {0x2A80, 18, "MC_SEQ_WR_CTL_D1_LP", McAccess::kMmReg},
    {0x2AAC, 19, "MC_SEQ_PMG_CMD_MRS", McAccess::kMmReg},
    {0x2A0C, 19, "MC_SEQ_PMG_CMD_EMRS", McAccess::kMmReg},
    {0x2A88, 19, "MC_SEQ_PMG_CMD_MRS_LP", McAccess::kMmReg},
    {0x2A84, 19, "MC_SEQ_PMG_CMD_EMRS_LP", McAccess::kMmReg},
    {0x2A00, 0, "MC_SEQ_MISC0", McAccess::kMmReg},
    {0x2A04, 0, "MC_SEQ_MISC1", McAccess::kMmReg},
    {0x2A08, 0, "MC_SEQ_RESERVE_M", McAccess::kMmReg},
    {0x2A2C, 0, "MC_SEQ_MISC3", McAccess::kMmReg},
    {0x2A30, 0, "MC_SEQ_MISC4", McAccess::kMmReg},
    {0x2878, 0, "MC_SEQ_RESERVE_0_S", McAccess::kMmReg},
    {0x287C, 0, "MC_SEQ_RESERVE_1_S", McAccess::kMmReg},
};
// Adding or removing a row stops compilation until this count is updated.
static_assert(std::size(kRows) == 113);

// Indexed by the group numbers in kRows, so the 30 names cover groups 0-29. No row uses group 3.
constexpr const char* kGroupNames[] = {
    "unknown group", "MC_SEQ_RAS_TIMING_x", "MC_SEQ_CAS_TIMING_x", "unknown group", "MC_SEQ_RD_CTL_Dx",
    "MC_SEQ_WR_CTL_Dx", "MC_IO_TXCNTL_DPHYx_Dx", "MC_IO_TXCNTL_APHY_Dx", "MC_IO_RXCNTL_DPHYx_Dx",
    "MC_IO_DPHY_STR_CNTL_Dx", "MC_IO_PAD_CNTL_Dx", "MC_IO_APHY_STR_CNTL_Dx", "MC_SEQ_IO_RESERVE_Dx",
    "MC_IO_DEBUG_EDC_OFSCAL_Dx", "MC_IO_DEBUG_DQBxx_RXPHASE_D0", "MC_IO_DEBUG_DQBxx_RXPHASE_D1",
    "MC_IO_DEBUG_DQBxx_TXPHASE_D0", "MC_IO_DEBUG_DQBxx_TXPHASE_D1", "MC_SEQ_WR_CTL_Dx_LP", "MC_SEQ_PMG_CMD_xMRS_x",
    "MC_IO_DEBUG_WCK_RXPHASE_Dx", "MC_IO_DEBUG_EDC_RXPHASE_Dx", "MC_IO_DEBUG_DBI_TXPHASE_Dx",
    "MC_IO_DEBUG_WCK_TXPHASE_Dx", "MC_IO_DEBUG_EDC_TXPHASE_Dx", "MC_IO_DEBUG_CK_TXPHASE_Dx",
    "MC_IO_DEBUG_ADDL_TXPHASE_Dx", "MC_IO_DEBUG_ADDH_TXPHASE_Dx", "MC_IO_DEBUG_ACMD_TXPHASE_Dx",
    "MC_IO_DEBUG_CMD_TXPHASE_Dx",
};

constexpr McRegisterTable kTable = {kRows, kGroupNames};

// high is inclusive. For example, Bits(0xABCD, 4, 7) shifts to 0xABC and keeps 0xC.
uint32_t Bits(uint32_t value, unsigned low, unsigned high) { return (value >> low) & ((1u << (high - low + 1)) - 1); }

// Codes 1-6 print 240 / t on the P side, so t = 4 prints 060 Ohm, and OPEN on the N side. Codes 0
// and 7-15 come from kCells, whose empty entries 1-6 are never reached.
void PrintTermCell(uint32_t t, bool p) {
  if (t >= 1 && t <= 6) {
    if (p) {
      std::printf("%03d Ohm   ", static_cast<int>(240 / t));
    } else {
      std::printf("OPEN      ");
    }
    return;
  }
  struct Cell {
    const char* p;
    const char* n;
  };
  static constexpr Cell kCells[16] = {
      {"OPEN      ", "OPEN      "}, {}, {}, {}, {}, {}, {},
      {"OPEN      ", "240 Ohm   "}, {"080 Ohm   ", "240 Ohm   "}, {"OPEN      ", "050 Ohm   "},
      {"120 Ohm   ", "120 Ohm   "}, {"080 Ohm   ", "080 Ohm   "}, {"120 Ohm   ", "080 Ohm   "},
      {"240 Ohm   ", "080 Ohm   "}, {"240 Ohm   ", "240 Ohm   "}, {"OPEN      ", "240 Ohm   "},
  };
  std::printf("%s", p ? kCells[t].p : kCells[t].n);
}

// The code is 3 bits. 1 and 2 give 120 and 80 Ohm, 3 gives 240, 4-6 give 60, 48 and 40, and only 7
// differs by side.
void PrintDriveCell(uint32_t d, bool p) {
  if (d == 0) {
    std::printf("OPEN      ");
  } else if (d <= 2) {
    std::printf("%03d Ohm   ", static_cast<int>(240 / (d + 1)));
  } else if (d == 3) {
    std::printf("240 Ohm   ");
  } else if (d <= 6) {
    std::printf("%03d Ohm   ", static_cast<int>(240 / d));
  } else {
    std::printf(p ? "060 Ohm   " : "040 Ohm   ");
  }
}

// A 4-bit code. 0-7 count down from +70 mV to +00 mV, and 8-15 give -10 mV to -80 mV. For example,
// 15 * 10 - 70 = 80.
void PrintOffsetCell(uint32_t o) {
  if (o < 8) {
    std::printf("+%02dmV  ", static_cast<int>((7 - o) * 10));
  } else {
    std::printf("-%02dmV  ", static_cast<int>(o * 10 - 70));
  }
}

// Both values are in ohms, and an odt of 0 prints as ODT OFF.
struct MemoryPads {
  int drive;
  int odt;
};

// rank is 0 or 1, and a right shift by it halves the ODT for the second rank. For DDR3, bits 18,
// 22 and 25 form a 3-bit index, so bits 18 and 25 give code 5, which is 30 Ohm, or 15 Ohm at rank
// 1. For GDDR3 or GDDR4, n = 2 gives 15 << 2 = 60 Ohm. An unknown type yields zero for both.
MemoryPads DecodeMemoryPads(const std::string& type, uint32_t misc1, uint32_t rank) {
  const uint32_t e = misc1 >> 16;
  if (type == "DDR1") return {(e & 0x42) == 0x42 ? 60 : (e & 0x42) == 2 ? 40 : 30, 0};
  if (type == "DDR2") {
    const uint32_t code = e & 0x44;
    const int odt = code == 4 ? 75 : code == 0x40 ? 150 : code == 0x44 ? 50 : 0;
    return {(misc1 & 0x20000) ? 30 : 18, odt >> rank};
  }
  if (type == "DDR3") {
    static constexpr int kOdt[8] = {0, 60, 120, 40, 20, 30, 0, 0};
    const uint32_t code = Bits(misc1, 18, 18) + 2 * Bits(misc1, 22, 22) + 4 * Bits(misc1, 25, 25);
    return {34, kOdt[code] >> rank};
  }
  const uint32_t n = Bits(misc1, 18, 19);
  if (type == "GDDR3" || type == "GDDR4") {
    return {(e & 3) == 0 ? 40 : static_cast<int>((e & 3) * 10 + 20), n < 2 ? 0 : static_cast<int>((15u << n) >> rank)};
  }
  if (type == "GDDR5") return {static_cast<int>((e & 3) * 4 + 36), static_cast<int>(n * 60)};
  return {0, 0};
}

// A 4-bit code in steps of 9.37 mV. v = 3 prints +28.1mV, and v = 14 prints -18.7mV because 16 -
// 14 = 2.
void PrintVrefStep(const char* lead, uint32_t v) {
  if (v < 8) {
    std::printf("%s+%.1fmV", lead, 9.37 * v);
  } else {
    std::printf("%s-%.1fmV", lead, 9.37 * (16 - v));
  }
}

}  // namespace

CQuessaMcControl::CQuessaMcControl(CDevice* device)
    : CMcControl(device), memory_(device, McMemoryModel::Variant::kQuessa) {}

std::unique_ptr<CMcControl> CQuessaMcControl::Clone() const {
  return std::unique_ptr<CMcControl>(new CQuessaMcControl(*this));
}

const McRegisterTable& CQuessaMcControl::Table() const { return kTable; }
std::span<const char* const> CQuessaMcControl::HelpLines() const { return mc_help::kQuessa; }

// Each access first rewrites the index register, so the index is left pointing at the last entry
// used.
uint32_t CQuessaMcControl::Debug(uint32_t index) {
  SetReg(kDebugIndex, index);
  return Reg(kDebugData);
}

void CQuessaMcControl::SetDebug(uint32_t index, uint32_t value) {
  SetReg(kDebugIndex, index);
  SetReg(kDebugData, value);
}

uint32_t CQuessaMcControl::ReadEntry(const McRegisterEntry& entry) {
  return entry.access == McAccess::kMcIoDebugInd ? Debug(entry.offset) : Reg(entry.offset);
}

void CQuessaMcControl::WriteEntry(const McRegisterEntry& entry, uint32_t value) {
  if (entry.access == McAccess::kMcIoDebugInd) {
    SetDebug(entry.offset, value);
  } else {
    SetReg(entry.offset, value);
  }
}

// Clock synchronization runs before the DLL reset, with a wait after each step.
void CQuessaMcControl::Resync() {
  SyncMCClock();
  Wait(1000);
  ResetAsicDLL();
  Wait(1000);
}

void CQuessaMcControl::AfterRegistersWritten() { Resync(); }

// Reads only the D0 copies. a4 is bits 20-27, so a value of 5 written by SetReadAdjust reads back
// as 0x55.
int CQuessaMcControl::GetReadAdjust(int* a1, int* a2, int* a3, int* a4) {
  if (CountGiven(a1, a2, a3, a4) == 0) return StatusFail;
  if (a1) *a1 = static_cast<int>(Bits(Reg(kMclkPwrmgtCntl), 0, 4));
  if (a2) *a2 = static_cast<int>(Bits(Debug(kEdcRxPhase), 0, 3));
  if (a3) *a3 = static_cast<int>(Bits(Debug(kDqbRxPhase), 0, 3));
  if (a4) *a4 = static_cast<int>(Bits(Reg(kRxDphy0D0), 20, 27));
  return StatusOk;
}

// Multiplying by 0x01010101 repeats a nibble in all four bytes, so 3 becomes 0x03030303. a3 goes
// to the eight DQB indexes of both D0 and D1, and a4 is repeated into both nibbles of bits 20-27.
int CQuessaMcControl::SetReadAdjust(unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4) {
  if (CountGiven(a1, a2, a3, a4) == 0) return StatusFail;
  if (!Below(a1, 32) || !Below(a2, 16) || !Below(a3, 16) || !Below(a4, 16)) return StatusFail;
  if (a1) SetField(kMclkPwrmgtCntl, 0x1F, 0, *a1);
  if (a2) {
    for (uint32_t d : {0u, kD1}) SetDebug(kEdcRxPhase + d, *a2 * 0x01010101u);
  }
  if (a3) {
    for (uint32_t d : {0u, kD1}) {
      for (uint32_t i = 0; i < 8; ++i) SetDebug(kDqbRxPhase + d + i, *a3 * 0x01010101u);
    }
  }
  if (a4) {
    for (uint32_t reg : {kRxDphy0D0, kRxDphy0D1, kRxDphy1D0, kRxDphy1D1}) SetField(reg, 0xFF00000, 20, *a4 * 0x11);
  }
  Resync();
  return StatusOk;
}

// add is read from the ADDRL entry and qs from the DBI entry, in each case the low nibble of the
// D0 copy.
int CQuessaMcControl::GetWriteDelay(int* clk, int* add, int* cmd, int* dq, int* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  const std::pair<int*, uint32_t> sources[] = {
      {clk, kCkTxPhase}, {add, kAddrlTxPhase}, {cmd, kCmdTxPhase}, {dq, kDqbTxPhase}, {qs, kDbiTxPhase}};
  for (const auto& [out, index] : sources) {
    if (out) *out = static_cast<int>(Bits(Debug(index), 0, 3));
  }
  return StatusOk;
}

// The ACMD entry is shared: cmd fills its upper two bytes and add its lower two. The halves lambda
// reads the entry, keeps the other half and writes it back, so setting one leaves the other
// intact. For example, add = 2 writes 0x0202 into the low half.
int CQuessaMcControl::SetWriteDelay(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (unsigned* value : {clk, add, cmd, dq, qs}) {
    if (!Below(value, 16)) return StatusFail;
  }
  auto halves = [this](uint32_t index, uint32_t keep, uint32_t value) {
    SetDebug(index, (Debug(index) & keep) | value);
  };
  for (uint32_t d : {0u, kD1}) {
    if (clk) SetDebug(kCkTxPhase + d, *clk * 0x0101u);
    if (cmd) {
      SetDebug(kCmdTxPhase + d, *cmd * 0x01010101u);
      halves(kAcmdTxPhase + d, 0x0000FFFF, *cmd * 0x01010000u);
    }
    if (add) {
      SetDebug(kAddrlTxPhase + d, *add * 0x01010101u);
      SetDebug(kAddrhTxPhase + d, *add * 0x01010101u);
      halves(kAcmdTxPhase + d, 0xFFFF0000, *add * 0x0101u);
    }
    if (dq) {
      for (uint32_t i = 0; i < 8; ++i) SetDebug(kDqbTxPhase + d + i, *dq * 0x01010101u);
    }
    if (qs) SetDebug(kDbiTxPhase + d, *qs * 0x01010101u);
  }
  Resync();
  return StatusOk;
}

int CQuessaMcControl::GetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return CountGiven(clk, add, cmd, dq, qs) == 0 ? StatusFail : StatusOk;
}

// dq and qs must be 0 or 1, and calibration is switched off only when neither is given as 1.
// Setting bit 24 or 25 also clears bit 28 or 29, which PrintSettings reads as the manual flag of
// the same column.
int CQuessaMcControl::SetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  if ((dq && (*dq < 0 || *dq > 1)) || (qs && (*qs < 0 || *qs > 1))) return StatusFail;
  const bool off = (dq == nullptr || *dq == 0) && (qs == nullptr || *qs == 0);
  SetField(kImpCntl, 0xE0000000, 29, off ? 0 : 7);
  Wait(10000);
  for (uint32_t reg : {kDphyStrD0, kDphyStrD1}) {
    if (dq) SetReg(reg, (Reg(reg) & ~0x11000000u) | (uint32_t(*dq) << 24));
    if (qs) SetReg(reg, (Reg(reg) & ~0x22000000u) | (uint32_t(*qs) << 25));
  }
  return StatusOk;
}

int CQuessaMcControl::GetReceiverDuty(int* dq, int* qs) {
  return CountGiven(dq, qs) == 0 ? StatusFail : StatusOk;
}

int CQuessaMcControl::SetReceiverDuty(unsigned* dq, unsigned* qs) {
  return CountGiven(dq, qs) == 0 || !Below(dq, 4) || !Below(qs, 4) ? StatusFail : StatusOk;
}

int CQuessaMcControl::GetDriverDuty(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return CountGiven(clk, add, cmd, dq, qs) == 0 ? StatusFail : StatusOk;
}

int CQuessaMcControl::SetDriverDuty(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (unsigned* value : {clk, add, cmd, dq, qs}) {
    if (!Below(value, 4)) return StatusFail;
  }
  return StatusOk;
}

// clk, add and cmd all read the one APHY field, and dq and qs the one DPHY field, so each group
// always reads back the same value.
int CQuessaMcControl::GetDriverImpedance(int* clk, int* add, int* cmd, int* dq, int* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (int* out : {clk, add, cmd}) {
    if (out) *out = static_cast<int>(Bits(Reg(kTxAphyD0), 16, 19));
  }
  for (int* out : {dq, qs}) {
    if (out) *out = static_cast<int>(Bits(Reg(kTxDphy0D0), 16, 19));
  }
  return StatusOk;
}

int CQuessaMcControl::SetDriverImpedance(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (unsigned* value : {clk, add, cmd, dq, qs}) {
    if (!Below(value, 16)) return StatusFail;
  }
  // The address, command and clock pads share one setting: the address
  // value's. Without it the shared registers stay as they are.
  if (add) {
    for (uint32_t reg : {kTxAphyD0, kTxAphyD1}) SetField(reg, 0xF0000, 16, *add);
  }
  if (dq || qs) {
    // When both are given, dq wins. For example, dq = 3 and qs = 5 write 3 to all four DPHY
    // registers.
    const unsigned value = dq ? *dq : *qs;
    for (uint32_t reg : kTxDphy) SetField(reg, 0xF0000, 16, value);
  }
  return StatusOk;
}

// Returns the packed 12-bit field, with P in bits 0-5 and N in bits 6-11, rather than the byte
// form the setter takes.
int CQuessaMcControl::GetBufferStrength(int* clk, int* add, int* cmd, int* dq, int* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  const uint32_t aphy = Reg(kAphyStrD0), dphy = Reg(kDphyStrD0);
  if (clk) *clk = static_cast<int>(Bits(aphy, 12, 23));
  for (int* out : {add, cmd}) {
    if (out) *out = static_cast<int>(Bits(aphy, 0, 11));
  }
  if (qs) *qs = static_cast<int>(Bits(dphy, 12, 23));
  if (dq) *dq = static_cast<int>(Bits(dphy, 0, 11));
  return StatusOk;
}

int CQuessaMcControl::SetBufferStrength(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (unsigned* value : {clk, add, cmd, dq, qs}) {
    if (value && (*value > 0xFFFF || (*value & 0xFF) >= 0x40 || (*value >> 8) >= 0x40)) return StatusFail;
  }
  // P in the low byte, N in the second: a 12-bit field of P and N.
  auto field = [](unsigned value) { return (value & 0x3F) | ((value >> 8) & 0x3F) << 6; };
  for (uint32_t reg : {kDphyStrD0, kDphyStrD1}) {
    if (qs) SetField(reg, 0xFFF000, 12, field(*qs));
    if (dq) SetField(reg, 0xFFF, 0, field(*dq));
  }
  for (uint32_t reg : {kAphyStrD0, kAphyStrD1}) {
    if (add) SetField(reg, 0xFFF, 0, field(*add));
    if (clk) SetField(reg, 0xFFF000, 12, field(*clk));
  }
  // Bits 28-29 of all four strength registers are set, held for a wait, then cleared and held
  // again.
  for (uint32_t set : {0x30000000u, 0u}) {
    for (uint32_t reg : {kDphyStrD0, kDphyStrD1, kAphyStrD0, kAphyStrD1}) {
      WriteBack(reg, (Reg(reg) & ~0x30000000u) | set);
    }
    Wait(5000);
  }
  return StatusOk;
}

// DQ and QS share one termination field, so both outputs always get the same value.
int CQuessaMcControl::GetTermination(int* dq, int* qs) {
  if (CountGiven(dq, qs) == 0) return StatusFail;
  for (int* out : {dq, qs}) {
    if (out) *out = static_cast<int>(Bits(Reg(kTxDphy0D0), 8, 11));
  }
  return StatusOk;
}

int CQuessaMcControl::SetTermination(unsigned* dq, unsigned* qs) {
  if (CountGiven(dq, qs) == 0 || !Below(dq, 16) || !Below(qs, 16)) return StatusFail;
  // qs is written first and dq second, so when both are given the registers keep dq's value.
  for (unsigned* value : {qs, dq}) {
    if (value == nullptr) continue;
    for (uint32_t reg : kTxDphy) SetField(reg, 0xF00, 8, *value);
  }
  return StatusOk;
}

// The MC config value is saved first. For each of the four channels, c = 2 writes (2 << 4) | (1 <<
// 2) = 0x24. Bit 8 of the FIFO control is then pulsed, and bits 2-3 and 6-7 are stepped to 01,
// then 6-7 to 01 with 2-3 cleared, then both cleared. The original FIFO value is restored before
// the next channel, and the saved config is restored at the end.
int CQuessaMcControl::SyncMCClock() {
  const uint32_t saved = Reg(kMcConfig);
  for (uint32_t c = 0; c < 4; ++c) {
    SetReg(kMcConfig, (c << 4) | (1u << c));
    const uint32_t v = Reg(kFifoCtl);
    SetReg(kFifoCtl, v | 0x100);
    Wait(5000);
    SetReg(kFifoCtl, v & ~0x100u);
    Wait(5000);
    for (auto [keep, set] : {std::pair{0xFFFFFFF3u, 0x4u}, {0xFFFFFF33u, 0x40u}, {0xFFFFFF3Fu, 0x0u}}) {
      SetReg(kFifoCtl, (Reg(kFifoCtl) & keep) | set);
      Wait(5000);
    }
    SetReg(kFifoCtl, v);
  }
  SetReg(kMcConfig, saved);
  std::printf("\n\nMCLK and YCLK Synchronized !\n\n");
  return StatusOk;
}

int CQuessaMcControl::ResetAsicDLL() {
  // The steps are: clear bits 16-23, clear bits 8-15, set bits 8-15, set bits 16-23, then set bit
  // 6, with a wait after each.
  for (auto [clear, set] : {std::pair{0xFF0000u, 0u}, {0xFF00u, 0u}, {0u, 0xFF00u}, {0u, 0xFF0000u}, {0u, 0x40u}}) {
    SetReg(kMclkPwrmgtCntl, (Reg(kMclkPwrmgtCntl) & ~clear) | set);
    Wait(5000);
  }
  return StatusOk;
}

// A level and its offset take effect only as a pair. The external step runs first, so a DQ pair in
// the same call sets bit 16 of the RX registers again. The QS levels 50, 60 and 70 set bits 0-1 of
// the reserve registers to 3, 1 and 0, which PrintSettings decodes back.
int CQuessaMcControl::SetVref(int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) {
  const bool anyValue = external != 0 || (dqLevel && *dqLevel) || (dqOffset && *dqOffset) || (qsLevel && *qsLevel) ||
                        (qsOffset && *qsOffset);
  if (!anyValue) return StatusFail;
  const bool dq = dqLevel && dqOffset;
  const bool qs = qsLevel && qsOffset;
  auto offsetOk = [](const int* offset) { return *offset >= 0 && *offset <= 15; };
  if (dq && ((*dqLevel != 50 && *dqLevel != 70) || !offsetOk(dqOffset))) return StatusFail;
  if (qs && ((*qsLevel != 50 && *qsLevel != 60 && *qsLevel != 70) || !offsetOk(qsOffset))) return StatusFail;
  if (external != 0) {
    for (uint32_t reg : kRxDphy) SetReg(reg, Reg(reg) & ~0x10000u);
    for (uint32_t reg : kIoReserve) SetReg(reg, Reg(reg) & ~0x100010u);
  }
  if (dq) {
    for (uint32_t reg : kTxDphy) SetField(reg, 0x10, 4, *dqLevel == 50 ? 1 : 0);
    for (uint32_t reg : kRxDphy) SetReg(reg, (Reg(reg) & ~0xF00u) | uint32_t(*dqOffset) << 8 | 0x10000);
  }
  if (qs) {
    const uint32_t level = *qsLevel == 50 ? 0x1313 : *qsLevel == 60 ? 0x1111 : 0x1010;
    for (uint32_t reg : kIoReserve) SetReg(reg, (Reg(reg) & 0xFFFFFCFC) | level);
    for (uint32_t reg : kRxDphy) SetField(reg, 0xF000, 12, uint32_t(*qsOffset));
  }
  return StatusOk;
}

// (A) needs both the column's automatic bit and bit 31 of the impedance control register.
// Otherwise (M) or (m) shows the manual bit.
void CQuessaMcControl::PrintCalibratedStrength(uint32_t value, bool automatic, bool manual) {
  std::printf("0x%02x", value);
  if (automatic && (Reg(kImpCntl) & 0x80000000)) {
    std::printf("(A)   ");
  } else {
    std::printf(manual ? "(M)   " : "(m)   ");
  }
}

int CQuessaMcControl::PrintSettings() {
  const std::string type = memory_.DetectType();
  // These two bits choose the format of the QS read-delay cell. Values 2 and 3 print nothing
  // there.
  const uint32_t c = Bits(Debug(kEdcOfscal), 4, 5);
  const uint32_t txD = Reg(kTxDphy0D0), txA = Reg(kTxAphyD0), rxD = Reg(kRxDphy0D0);
  const uint32_t strD = Reg(kDphyStrD0), strA = Reg(kAphyStrD0);
  std::printf("  =========+=== DQ ==+=== QS ==+== CLK =+== ADD/CMD =+= CMD ==");
  for (bool p : {true, false}) {
    std::printf(p ? "\n  P-TERM   :  " : "\n  N-TERM   :  ");
    // DQ and QS share one termination field, so the same cell is printed twice.
    for (int i = 0; i < 2; ++i) PrintTermCell(Bits(txD, 8, 11), p);
  }
  for (bool p : {true, false}) {
    std::printf(p ? "\n  P-DRIVE  :  " : "\n  N-DRIVE  :  ");
    for (uint32_t reg : {txD, txD, txA, txA}) PrintDriveCell(Bits(reg, 16, 18), p);
  }
  std::printf("\n  DRV_DUTY :  %d         %d         %d         %d", Bits(txD, 2, 3), Bits(txD, 2, 3), Bits(txA, 2, 3),
              Bits(txA, 2, 3));
  std::printf("\n  TX BIAS  :  %d         %d         %d         %d", Bits(txD, 0, 1), Bits(txD, 0, 1), Bits(txA, 0, 1),
              Bits(txA, 0, 1));
  // The write and read delay rows are left out for GDDR5.
  if (type != "GDDR5") {
    std::printf("\n  WRITE DLY:  0x%02x      0x%02x      0x%02x      0x%02x        0x%02x", Debug(kDqbTxPhase) & 0xFF,
                Debug(kDbiTxPhase) & 0xFF, Debug(kCkTxPhase) & 0xFF, Debug(kAddrlTxPhase) & 0xFF,
                Debug(kAcmdTxPhase) & 0xFF);
    std::printf("\n  READ  DLY:  0x%02x      ", Debug(kDqbRxPhase) & 0xFF);
    if (c == 0) {
      std::printf("0x%01x/0x%01x", Bits(rxD, 20, 23), Bits(Debug(kEdcRxPhase), 0, 3));
    } else if (c == 1) {
      std::printf("0x%02x", Debug(kEdcRxPhase) & 0xFF);
    }
  }
  struct Strength {
    uint32_t reg;
    unsigned pShift;
    unsigned nShift;
    unsigned automatic;
    unsigned manual;
  };
  // Each entry gives the shifts of a column's 6-bit P and N fields and its automatic and manual
  // flag bits. These match the fields SetBufferStrength writes and the bits SetAutoCal sets.
  const Strength columns[] = {
      {strD, 0, 6, 24, 28}, {strD, 12, 18, 25, 29}, {strA, 12, 18, 25, 29}, {strA, 0, 6, 24, 28}};
  for (bool p : {true, false}) {
    std::printf(p ? "\n  PSTR_OFF :  " : "\n  NSTR_OFF :  ");
    for (const Strength& s : columns) {
      const unsigned shift = p ? s.pShift : s.nShift;
      PrintCalibratedStrength(Bits(s.reg, shift, shift + 5), (s.reg >> s.automatic) & 1, (s.reg >> s.manual) & 1);
    }
  }
  std::printf("\n  MC VREF  :  ");
  // With bit 16 clear, the DQ reference is shown as the external MVREFD. Otherwise it is the 50%
  // or 70% level from TX bit 4 plus the bits 8-11 offset.
  if (!(rxD & 0x10000)) {
    std::printf("MVREFD    ");
  } else {
    std::printf((txD & 0x10) ? "50%%" : "70%%");
    PrintOffsetCell(Bits(rxD, 8, 11));
  }
  const uint32_t reserve = Reg(kIoReserveD0);
  if ((reserve & 0x1010) == 0x1010) {
    const uint32_t level = reserve & 3;
    std::printf(level == 0 ? "70%%" : level == 3 ? "50%%" : "60%%");
    PrintOffsetCell(Bits(rxD, 12, 15));
  } else {
    std::printf("MVREFS");
  }
  // The rank passed in is bit 2 of the RAM configuration register, so it is 0 or 1.
  const MemoryPads pads = DecodeMemoryPads(type, Reg(kSeqMisc1), Bits(Reg(kRamcfg), 2, 2));
  std::printf("\n  MEM DRIVE:  ");
  for (int i = 0; i < 2; ++i) {
    if (type == "GDDR5") {
      // GDDR5 shows two strengths. A code of 1 gives 40, which prints as 60/40.
      std::printf("%02d/%02d     ", pads.drive * 3 / 2, pads.drive);
    } else {
      std::printf("%03d Ohm   ", pads.drive);
    }
  }
  std::printf("\n  MEM ODT  :  ");
  for (int i = 0; i < 2; ++i) {
    if (pads.odt != 0) {
      std::printf("%03d Ohm   ", pads.odt);
    } else {
      std::printf("ODT OFF   ");
    }
  }
  if (type == "GDDR5") {
    std::printf("\n  MEM VREFD:  VREFD");
    const uint32_t misc4 = Reg(kSeqMisc4);
    // The VREFD steps are printed only when bit 3 is set, from bits 8-11 and then bits 4-7.
    if (misc4 & 0x8) {
      PrintVrefStep("", Bits(misc4, 8, 11));
      PrintVrefStep(" / VREFD", Bits(misc4, 4, 7));
    }
  }
  return StatusOk;
}

}  // namespace devlib
