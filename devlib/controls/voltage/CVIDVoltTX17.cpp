/*
 * Builds the TX17 GPIO VID setter. Pin 0's register is also the power-management register, and the
 * table falls by about 20 mV per code.
 */
#include "devlib/controls/voltage/CVIDVoltTX17.h"

namespace devlib {
namespace {

// WriteVID rewrites GENERAL_PWRMGT twice: first for pin 0's bit 17, then for bits 18, 16, 6 and 7.
constexpr VIDChipLayout kLayout = {.name = "CVIDVoltTX17",
                                   .pinRegister0 = CVIDVoltTX17::kGeneralPwrMgt,
                                   .pinBit0 = 17,
                                   .pinsRegister = CVIDVoltTX17::kLowVidLowerGpioCntl,
                                   .powerManagement = CVIDVoltTX17::kGeneralPwrMgt,
                                   .bitCleared = 18,
                                   .bitSet = 16,
                                   .outputEnable = CVIDVoltTX17::kLowerGpioEnable};

constexpr VIDVoltEntry kTable[16] = {
    {0, 1.258},  {1, 1.237},  {2, 1.217},  {3, 1.197},  {4, 1.177},  {5, 1.156},  {6, 1.136},  {7, 1.116},
    {8, 1.095},  {9, 1.075},  {10, 1.055}, {11, 1.035}, {12, 1.014}, {13, 0.994}, {14, 0.974}, {15, 0.953},
};

}  // namespace

// SetTable copies the 16 rows into the object.
CVIDVoltTX17::CVIDVoltTX17(CRegAccess* access) : CVIDVolt(access, kLayout) { SetTable(kTable); }

}  // namespace devlib
