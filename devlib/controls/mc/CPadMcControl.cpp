/*
 * Implements the pad, read-adjust and write-delay settings of a memory controller whose registers
 * are described by the McPadLayout given to the constructor. Every setting lives in a Set of up to
 * four register instances. Getters read only the first instance through Field, and setters check
 * their input and then write the field into all layout_.instances copies through SetAll. The
 * read-adjust and write-delay setters end with the subclass's Resync; the pad setters do not.
 * PrintSettings calls the getters in turn and prints the results as a table with columns CLK, CMD,
 * DQ, QS and ADD.
 */
#include "devlib/controls/mc/CPadMcControl.h"

#include <cstdio>

#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// The same bit 12 is the one-bit field that GetAutoCal reads from each sequencer pad register.
constexpr uint32_t kCalibrationBit = 1u << 12;
constexpr unsigned kImpDelay = 10000;

}  // namespace

// Masks after shifting, so width 8 keeps 0xFF. For example, a register holding 0x1234 with shift 4
// and width 8 gives 0x23.
int CPadMcControl::Field(const Set& set, unsigned shift, unsigned width) {
  return static_cast<int>((Reg(set[0]) >> shift) & ((1u << width) - 1));
}

// Only the first layout_.instances entries are written, so unused slots of the four-entry Set are
// never touched.
void CPadMcControl::SetAll(const Set& set, uint32_t mask, unsigned shift, uint32_t value) {
  for (unsigned i = 0; i < layout_.instances; ++i) SetField(set[i], mask, shift, value);
}

// The out array follows McPad order (clk, add, cmd, dq, qs). Null entries are skipped, and the
// call fails only when all five are null.
int CPadMcControl::GetPads(const std::array<Set, kPadCount>& pads, unsigned shift, unsigned width,
                           int* const (&out)[kPadCount]) {
  if (CountGiven(out[0], out[1], out[2], out[3], out[4]) == 0) return StatusFail;
  for (unsigned pad = 0; pad < kPadCount; ++pad) {
    if (out[pad]) *out[pad] = Field(pads[pad], shift, width);
  }
  return StatusOk;
}

// Every value is checked against limit before the first write, so one value out of range leaves
// all pads unchanged.
int CPadMcControl::SetPads(const std::array<Set, kPadCount>& pads, uint32_t mask, unsigned shift, unsigned limit,
                           unsigned* const (&in)[kPadCount]) {
  if (CountGiven(in[0], in[1], in[2], in[3], in[4]) == 0) return StatusFail;
  for (unsigned* value : in) {
    if (!Below(value, limit)) return StatusFail;
  }
  for (unsigned pad = 0; pad < kPadCount; ++pad) {
    if (in[pad]) SetAll(pads[pad], mask, shift, *in[pad]);
  }
  return StatusOk;
}

int CPadMcControl::GetReadAdjust(int* a1, int* a2, int* a3, int*) {
  if (CountGiven(a1, a2, a3) == 0) return StatusFail;
  if (a1) *a1 = Field(layout_.readDq, 0, 8);
  if (a2) *a2 = Field(layout_.readQs, 0, 8);
  if (a3) *a3 = Field(layout_.readQs2, 0, 8);
  return StatusOk;
}

int CPadMcControl::SetReadAdjust(unsigned* a1, unsigned* a2, unsigned* a3, unsigned*) {
  if (CountGiven(a1, a2, a3) == 0) return StatusFail;
  if (!Below(a1, 256) || !Below(a2, 256) || !Below(a3, 256)) return StatusFail;
  if (a1) SetAll(layout_.readDq, 0xFF, 0, *a1);
  if (a2) SetAll(layout_.readQs, 0xFF, 0, *a2);
  if (a3) SetAll(layout_.readQs2, 0xFF, 0, *a3);
  Resync();
  return StatusOk;
}

// writeCntl packs clk in bits 0-2, cmd in 3-5 and add in 6-8, which is not the parameter order.
int CPadMcControl::GetWriteDelay(int* clk, int* add, int* cmd, int* dq, int* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  if (clk) *clk = Field(layout_.writeCntl, 0, 3);
  if (cmd) *cmd = Field(layout_.writeCntl, 3, 3);
  if (add) *add = Field(layout_.writeCntl, 6, 3);
  if (dq) *dq = Field(layout_.writeDq, 0, 3);
  if (qs) *qs = Field(layout_.writeQs, 0, 3);
  return StatusOk;
}

int CPadMcControl::SetWriteDelay(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  for (unsigned* value : {clk, add, cmd, dq, qs}) {
    if (!Below(value, 8)) return StatusFail;
  }
  if (clk) SetAll(layout_.writeCntl, 0x7, 0, *clk);
  if (cmd) SetAll(layout_.writeCntl, 0x38, 3, *cmd);
  if (add) SetAll(layout_.writeCntl, 0x1C0, 6, *add);
  // Multiplying by 0x249 repeats the 3-bit value in four 3-bit fields. For example, 5 * 0x249 =
  // 0xB6D, which is 101 101 101 101 in binary.
  if (dq) SetAll(layout_.writeDq, ~0u, 0, *dq * 0x249);
  if (qs) SetAll(layout_.writeQs, ~0u, 0, *qs * 0x249);
  Resync();
  return StatusOk;
}

int CPadMcControl::GetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return GetPads(layout_.seqPads, 12, 1, {clk, add, cmd, dq, qs});
}

int CPadMcControl::SetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) {
  int* const values[kPadCount] = {clk, add, cmd, dq, qs};
  if (CountGiven(clk, add, cmd, dq, qs) == 0) return StatusFail;
  // Bits 29-31 of the impedance control register are set to 7 and allowed to settle before the pad
  // modes change.
  SetField(layout_.impCntl, 0xE0000000, 29, 0x7);
  Wait(kImpDelay);
  for (unsigned pad = 0; pad < kPadCount; ++pad) {
    if (values[pad] == nullptr) continue;
    // Off passes through 2 in every instance before the pads take 1 again.
    if (*values[pad] == 0) SetAll(layout_.seqPads[pad], 0x3000, 12, 2);
    SetAll(layout_.seqPads[pad], 0x3000, 12, 1);
  }
  // Only the first instance of each pad set is checked, and bit 31 is cleared only when none of
  // the five reports bit 12.
  bool anyCalibrating = false;
  for (const Set& set : layout_.seqPads) anyCalibrating = anyCalibrating || (Reg(set[0]) & kCalibrationBit);
  if (!anyCalibrating) {
    SetField(layout_.impCntl, 0x80000000, 31, 0);
    Wait(kImpDelay);
  }
  return StatusOk;
}

// Only the DQ and QS I/O pads have a receiver duty, held in bits 16-17.
int CPadMcControl::GetReceiverDuty(int* dq, int* qs) {
  if (CountGiven(dq, qs) == 0) return StatusFail;
  if (dq) *dq = Field(layout_.ioPads[kPadDq], 16, 2);
  if (qs) *qs = Field(layout_.ioPads[kPadQs], 16, 2);
  return StatusOk;
}

int CPadMcControl::SetReceiverDuty(unsigned* dq, unsigned* qs) {
  if (CountGiven(dq, qs) == 0 || !Below(dq, 4) || !Below(qs, 4)) return StatusFail;
  if (qs) SetAll(layout_.ioPads[kPadQs], 0x30000, 16, *qs);
  if (dq) SetAll(layout_.ioPads[kPadDq], 0x30000, 16, *dq);
  return StatusOk;
}

// Driver duty is bits 18-19 of each I/O pad register, so the setter accepts 0-3.
int CPadMcControl::GetDriverDuty(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return GetPads(layout_.ioPads, 18, 2, {clk, add, cmd, dq, qs});
}

int CPadMcControl::SetDriverDuty(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  return SetPads(layout_.ioPads, 0xC0000, 18, 4, {clk, add, cmd, dq, qs});
}

// Driver impedance is bits 8-15 of the same I/O pad registers that hold termination in bits 0-7.
int CPadMcControl::GetDriverImpedance(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return GetPads(layout_.ioPads, 8, 8, {clk, add, cmd, dq, qs});
}

int CPadMcControl::SetDriverImpedance(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  return SetPads(layout_.ioPads, 0xFF00, 8, 256, {clk, add, cmd, dq, qs});
}

int CPadMcControl::GetBufferStrength(int* clk, int* add, int* cmd, int* dq, int* qs) {
  return GetPads(layout_.seqPads, 4, 8, {clk, add, cmd, dq, qs});
}

int CPadMcControl::SetBufferStrength(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  unsigned* const values[kPadCount] = {clk, add, cmd, dq, qs};
  // The value goes into bits 4-11 here, and the loop below copies it into bits 16-23 of every
  // instance.
  if (SetPads(layout_.seqPads, 0xFF0, 4, 256, values) != StatusOk) return StatusFail;
  for (unsigned pad = 0; pad < kPadCount; ++pad) {
    if (values[pad]) SetAll(layout_.seqPads[pad], 0xFF0000, 16, *values[pad]);
  }
  return StatusOk;
}

// Termination is read from bits 0-7 of the DQ and QS I/O pad registers.
int CPadMcControl::GetTermination(int* dq, int* qs) {
  if (CountGiven(dq, qs) == 0) return StatusFail;
  if (dq) *dq = Field(layout_.ioPads[kPadDq], 0, 8);
  if (qs) *qs = Field(layout_.ioPads[kPadQs], 0, 8);
  return StatusOk;
}

int CPadMcControl::SetTermination(unsigned* dq, unsigned* qs) {
  if (CountGiven(dq, qs) == 0 || !Below(dq, 256) || !Below(qs, 256)) return StatusFail;
  if (qs) SetAll(layout_.ioPads[kPadQs], 0xFF, 0, *qs);
  if (dq) SetAll(layout_.ioPads[kPadDq], 0xFF, 0, *dq);
  return StatusOk;
}

namespace {

// Columns of the settings table, as pad indexes.
constexpr McPad kColumns[] = {kPadClk, kPadCmd, kPadDq, kPadQs, kPadAdd};

// The cast makes negative values huge, so -1 becomes 4294967295 and prints as OPEN, like any value
// above 10000.
void PrintOhms(int ohms, bool last) {
  if (static_cast<unsigned>(ohms) > 10000) {
    std::printf(last ? "OPEN\n" : "OPEN       ");
  } else {
    std::printf(last ? "%03d Ohm\n" : "%03d Ohm    ", ohms);
  }
}

}  // namespace

// If a getter fails, body returns at that row and the remaining rows are not printed. A newline
// and StatusOk still follow.
int CPadMcControl::PrintSettings() {
  std::printf("             CLK        CMD        DQ         QS         ADD\n");
  std::printf("             =========  =========  =========  =========  =========\n");
  auto body = [this]() -> bool {
    int v[kPadCount] = {};
    int adjust[3] = {};
    if (GetReadAdjust(&adjust[0], &adjust[1], &adjust[2], nullptr) != StatusOk) return false;
    std::printf("ADJ       :                                   %02X,%02X\n", adjust[1], adjust[2]);
    if (GetWriteDelay(&v[kPadClk], &v[kPadAdd], &v[kPadCmd], &v[kPadDq], &v[kPadQs]) != StatusOk) return false;
    std::printf("WDLY      :  %d          %d          %d          %d          %d\n", v[kPadClk], v[kPadCmd], v[kPadDq],
                v[kPadQs], v[kPadAdd]);
    int duty[2] = {};
    if (GetReceiverDuty(&duty[0], &duty[1]) != StatusOk) return false;
    std::printf("RCV_DUTY  :                        %d          %d\n", duty[0], duty[1]);
    if (GetDriverDuty(&v[kPadClk], &v[kPadAdd], &v[kPadCmd], &v[kPadDq], &v[kPadQs]) != StatusOk) return false;
    std::printf("DRV_DUTY  :  %d          %d          %d          %d          %d\n", v[kPadClk], v[kPadCmd], v[kPadDq],
                v[kPadQs], v[kPadAdd]);
    int cal[kPadCount] = {};
    if (GetBufferStrength(&v[kPadClk], &v[kPadAdd], &v[kPadCmd], &v[kPadDq], &v[kPadQs]) != StatusOk ||
        GetAutoCal(&cal[kPadClk], &cal[kPadAdd], &cal[kPadCmd], &cal[kPadDq], &cal[kPadQs]) != StatusOk) {
      return false;
    }
    // The 8-bit buffer strength is shown as two nibbles: P from bits 0-3 and N from bits 4-7. Each
    // carries A or M depending on the pad's auto-calibration bit.
    for (unsigned shift : {0u, 4u}) {
      std::printf(shift == 0 ? "P-STR/OFF :" : "N-STR/OFF :");
      for (McPad pad : kColumns) {
        std::printf(pad == kPadClk ? "  %X(%s)" : "       %X(%s)", (v[pad] >> shift) & 0xF, cal[pad] ? "A" : "M");
      }
      std::printf("\n");
    }
    int term[2] = {};
    if (GetTermination(&term[0], &term[1]) != StatusOk) return false;
    int p[kPadCount] = {}, n[kPadCount] = {};
    if (DecodeTermCode(static_cast<unsigned>(term[0]), &p[0], &n[0]) != StatusOk ||
        DecodeTermCode(static_cast<unsigned>(term[1]), &p[1], &n[1]) != StatusOk) {
      return false;
    }
    std::printf("P-TERM    :                        ");
    PrintOhms(p[0], false);
    PrintOhms(p[1], true);
    std::printf("N-TERM    :                        ");
    PrintOhms(n[0], false);
    PrintOhms(n[1], true);
    if (GetDriverImpedance(&v[kPadClk], &v[kPadAdd], &v[kPadCmd], &v[kPadDq], &v[kPadQs]) != StatusOk) return false;
    for (McPad pad : kColumns) {
      if (DecodeDriveCode(static_cast<unsigned>(v[pad]), &p[pad], &n[pad]) != StatusOk) return false;
    }
    // side is compared by address, so the first pass prints P-DRIVE and the second N-DRIVE. The
    // ADD column ends each line.
    for (int* side : {p, n}) {
      std::printf(side == p ? "P-DRIVE   :  " : "N-DRIVE   :  ");
      for (McPad pad : kColumns) PrintOhms(side[pad], pad == kPadAdd);
    }
    return true;
  };
  body();
  std::printf("\n");
  return StatusOk;
}

}  // namespace devlib
