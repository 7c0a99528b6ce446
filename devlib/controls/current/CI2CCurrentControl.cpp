/*
 * Probes each I2C line of the device for a regulator controller at construction; on a match it
 * keeps the line and that controller's flag. GetCurrent selects the kept line and computes the
 * current from controller registers.
 */
#include "devlib/controls/current/CI2CCurrentControl.h"

#include <algorithm>
#include <vector>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CDevice.h"

namespace devlib {
namespace {

constexpr uint8_t kController = 0xE0;
constexpr uint8_t kDeviceId = 0x1A;
constexpr double kRangeStep = 21.917;
constexpr int kAmpsPerStepLimit = 44;
constexpr int kPhaseFactors[8] = {24, 36, 32, 28, 26, 38, 34, 30};

}  // namespace

CI2CCurrentControl::CI2CCurrentControl(CDevice* device) : CCurrentControl(device) {
  CI2CControl* i2c = device->GetI2CControl();
  if (i2c == nullptr) return;
  // The probe stops at the first line whose ID read is known, so later lines are never tried.
  const std::vector<uint32_t> lines = *i2c->GetI2CLines();
  for (uint32_t line : lines) {
    i2c->SelectLine(line);
    const uint8_t request[] = {kController, kDeviceId};
    if (i2c->Write(2, request, I2CModeStartStop) != 0) continue;
    uint8_t id = 0;
    if (i2c->Read(kController | 1, 1, &id, I2CModeStartStop) != 0) continue;
    // An ID other than 7, 8 or 0x0A moves on to the next line.
    bool* flag = id == 7 ? &controller7 : id == 8 ? &controller8 : id == 0x0A ? &controller10 : nullptr;
    if (flag == nullptr) continue;
    *flag = true;
    currentSupported = true;
    line_ = static_cast<uint8_t>(line);
    return;
  }
}

// Points the controller at reg with a two-byte write, then reads one byte; value starts as 0xFF.
uint8_t CI2CCurrentControl::ReadRegister(CI2CControl& i2c, uint8_t reg) {
  const uint8_t request[] = {kController, reg};
  i2c.Write(2, request, I2CModeStartStop);
  i2c.GetStatus();
  uint8_t value = 0xFF;
  i2c.Read(kController | 1, 1, &value, I2CModeStartStop);
  i2c.GetStatus();
  return value;
}

double CI2CCurrentControl::GetCurrent(uint8_t rail) {
  CI2CControl* i2c = device->GetI2CControl();
  if (i2c == nullptr || !currentSupported) return 0.0;
  i2c->SelectLine(line_);
  // Controller 10 takes the controller 8 path.
  if (controller7) return Controller7Current(*i2c);
  return Controller8Current(*i2c, rail);
}

double CI2CCurrentControl::Controller7Current(CI2CControl& i2c) {
  ReadRegister(i2c, 0x14);
  const int divisor = ReadRegister(i2c, 0x15) >> 1;
  ReadRegister(i2c, 0x11);
  const int ampsPerStep = std::min(ReadRegister(i2c, 0x12) >> 1, kAmpsPerStepLimit);
  const int range = ReadRegister(i2c, 0x18) >> 5;
  if (divisor == 0) return 0.0;
  // Example: 0x15 reads 0x08 (divisor 4), 0x12 reads 0x64 (50, capped to 44), 0x18 reads 0x60
  // (range 3): 44 / 4 x 3 x 21.917 = 723.261.
  return static_cast<double>(ampsPerStep) / divisor * (range * kRangeStep);
}

double CI2CCurrentControl::Controller8Current(CI2CControl& i2c, uint8_t rail) {
  uint8_t level = 0;
  if (rail == 0) {
    level = ReadRegister(i2c, 0x1E);
  } else if (rail == 1) {
    // Rail 1 is read through the I2C control's own register read; any other rail leaves level 0.
    i2c.ReadRegister(kController, 0x1F, &level, 1);
  }
  level &= 0x7F;
  const uint8_t phases = ReadRegister(i2c, 0x04);
  const uint8_t phaseHigh = ReadRegister(i2c, 0x05);
  const int index = ((phaseHigh & 1) << 2) | ((phases >> 6) & 3);
  const uint8_t steps = ReadRegister(i2c, 0x0E);
  // Example: 0x04 reads 0x40 and 0x05 reads 0x01, giving index 5 and factor 38; level 62 and steps
  // 10 give 62/124 x 38 x 10 = 190.
  return level / 124.0 * kPhaseFactors[index] * steps;
}

}  // namespace devlib
