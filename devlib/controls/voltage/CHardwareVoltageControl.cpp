/*
 * Detects I2C voltage regulators for the chip family and forwards voltage reads and writes per
 * rail to the regulator kept. Detect builds candidates for each matching family group, keeps only
 * those whose own Detect succeeds, then sets one flag per rail. Get, Set, GetVDDC and SetVDDC fail
 * or return 0.0 when the rail holds no regulator.
 */
#include "devlib/controls/voltage/CHardwareVoltageControl.h"

#include "devlib/controls/voltage/CI2CVoltageControlBriskoVDDC.h"
#include "devlib/controls/voltage/CI2CVoltageControlVT1165.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

constexpr int kDuvolLine = 2;
constexpr int kQuessaLine = 1;

}  // namespace

// A later detected regulator on the same rail replaces an earlier one, so when several family
// tests match, the last one detected wins.
void CHardwareVoltageControl::Keep(Rail rail, std::unique_ptr<CI2CVoltageControl> regulator) {
  if (regulator->Detect()) regulators_[rail] = std::move(regulator);
}

bool CHardwareVoltageControl::Detect() {
  CI2CControl* i2c = device->GetI2CControl();
  const CChipFamily family(device);
  if (family.IsId95C0Group()) {
    Keep(kVDDC, std::make_unique<CI2CVoltageControlBriskoVDDC>(i2c));
    Keep(kMVDDC, std::make_unique<CI2CVoltageControlBriskoMVDDC>(i2c));
  }
  if (family.IsId9590Subset()) {
    Keep(kVDDC, std::make_unique<CI2CVoltageControlGrendoVDDC>(i2c));
    Keep(kMVDDC, std::make_unique<CI2CVoltageControlGrendoMVDDC>(i2c));
  }
  if (family.IsDuvolBoard()) Keep(kVDDC, std::make_unique<CI2CVoltageControlVT1165>(i2c, kDuvolLine));
  if (family.IsTX2x()) {
    LogStream() << "CHardwareVoltageControl::Detect() : Quessa detected, setting up VT1165" << std::endl;
    FlushLog();
    Keep(kVDDC, std::make_unique<CI2CVoltageControlVT1165>(i2c, kQuessaLine));
  }
  // No call here fills kType4 or kType3, so their flags report whatever those slots already hold.
  hasVDDC = regulators_[kVDDC] != nullptr;
  hasType4 = regulators_[kType4] != nullptr;
  hasMVDDC = regulators_[kMVDDC] != nullptr;
  hasType3 = regulators_[kType3] != nullptr;
  found_ = hasVDDC || hasType4 || hasMVDDC || hasType3;
  LogStream() << "CHardwareVoltageControl::Detect() = " << found_ << std::endl;
  FlushLog();
  return found_;
}

double CHardwareVoltageControl::Get(Rail rail) {
  double volts = 0.0;
  // 0.0 stands both for no regulator and for a failed read.
  if (regulators_[rail] == nullptr || !regulators_[rail]->GetVolt(&volts)) return 0.0;
  return volts;
}

int CHardwareVoltageControl::Set(Rail rail, double volts) {
  if (regulators_[rail] == nullptr || !regulators_[rail]->SetVolt(volts)) return StatusFail;
  return StatusOk;
}

// The argument is ignored. The result and read status are logged with the bus number and devfn.
double CHardwareVoltageControl::GetVDDC(uint32_t) {
  double volts = 0.0;
  const bool read = regulators_[kVDDC] != nullptr && regulators_[kVDDC]->GetVolt(&volts);
  if (!read) volts = 0.0;
  LogStream() << "CHardwareVoltageControl::GetVDDC(), this = " << static_cast<const void*>(this)
              << ", volt = " << volts << ", status = " << read << ", device = (" << unsigned{device->GetBusNumber()}
              << "," << unsigned{device->GetDevFn()} << ")" << std::endl;
  FlushLog();
  return volts;
}

// The second argument is ignored.
int CHardwareVoltageControl::SetVDDC(double volts, uint32_t) { return Set(kVDDC, volts); }

}  // namespace devlib
