/*
 * Builds the TX20 GPIO VID setter on the same scheme as TX17, with other registers and bits. The
 * constructor probes the board before choosing which table SetTable copies. The probe touches only
 * the pad mask and enable registers and reads the pad input register shared with ReadVID.
 */
#include "devlib/controls/voltage/CVIDVoltTX20.h"

#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

// As on TX17, pin 0's register (399, bit 19) is the power-management register, where WriteVID then
// clears bit 20 and sets bit 18.
constexpr VIDChipLayout kLayout = {.name = "CVIDVoltTX20",
                                   .pinRegister0 = CVIDVoltTX20::kGeneralPwrMgt,
                                   .pinBit0 = 19,
                                   .pinsRegister = CVIDVoltTX20::kPinsRegister,
                                   .powerManagement = CVIDVoltTX20::kGeneralPwrMgt,
                                   .bitCleared = 20,
                                   .bitSet = 18,
                                   .outputEnable = CVIDVoltTX20::kOutputEnable};

constexpr VIDVoltEntry kRev13Table[16] = {
    {0, 1.180},  {1, 1.161},  {2, 1.142},  {3, 1.123},  {4, 1.104},  {5, 1.084},  {6, 1.065},  {7, 1.046},
    {8, 1.027},  {9, 1.008},  {10, 0.988}, {11, 0.969}, {12, 0.950}, {13, 0.931}, {14, 0.912}, {15, 0.892},
};

constexpr VIDVoltEntry kOtherTable[16] = {
    {0, 1.300},  {1, 1.279},  {2, 1.258},  {3, 1.236},  {4, 1.215},  {5, 1.194},  {6, 1.173},  {7, 1.152},
    {8, 1.131},  {9, 1.119},  {10, 1.089}, {11, 1.067}, {12, 1.046}, {13, 1.025}, {14, 1.004}, {15, 0.983},
};

constexpr uint32_t kPad18 = 1u << 18;

}  // namespace

CVIDVoltTX20::CVIDVoltTX20(CRegAccess* access) : CVIDVolt(access, kLayout) {
  // The probe must run before SetTable, because the table choice depends on its result. access_ is
  // already set by the base constructor.
  rev13_ = ProbeRev13Board();
  LogStream() << "CVIDVoltTX20::CVIDVoltTX20(), rev13 board = " << rev13_ << std::endl;
  FlushLog();
  SetTable(rev13_ ? kRev13Table : kOtherTable);
}

// Pad 18 as an input under software control: a rev13 board pulls it low.
bool CVIDVoltTX20::ProbeRev13Board() {
  // Bit 18 is set in the mask register and cleared in the enable register before the input is
  // read. Both registers are then written back with their saved values.
  const uint32_t mask = access_->RegRead32(kPadMask);
  const uint32_t enable = access_->RegRead32(kPadEnable);
  access_->RegWrite32(kPadMask, mask | kPad18);
  access_->RegWrite32(kPadEnable, enable & ~kPad18);
  const bool rev13 = (access_->RegRead32(kPadInput) & kPad18) == 0;
  access_->RegWrite32(kPadMask, mask);
  access_->RegWrite32(kPadEnable, enable);
  return rev13;
}

}  // namespace devlib
