#pragma once
// The VID voltage control of the Talmo and Quessa devices: VDDC through the
// GPIO VID pins that the video BIOS's voltage object info table (data table
// 32) describes in its GPIO-driven VDDC object (type 1, control id 0x80),
// and the highest allowed VDDC, which the set-voltage command table (67)
// reports. It serves VDDC only; the family devices keep it only when it
// found such an object.
//
// With VID entries the object's VIDs map to voltages (a run of equal
// neighbouring VIDs keeps its first, lowest voltage; a VID that comes back
// after others takes the later run's); a request is met by the highest
// mapped voltage not above it, or by the lowest when every voltage is above.
// Without entries the VID follows from the formula: n steps up from the
// base level to the first level at or above the request (at most 32), VID
// n + the object's base VID. A request outside 0 to 65.535 V, or a VID the
// listed pins cannot carry, is refused. Owned by the device.

#include <cstdint>
#include <map>
#include <optional>

#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/controls/voltage/QupaVoltageTables.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {

class CQupaBIOSVIDVoltageControl : public CVoltageControl {
 public:
  // GetVDDC: answer the highest allowed VDDC.
  static constexpr uint32_t kMaxVDDCFlag = 0x200000;

  explicit CQupaBIOSVIDVoltageControl(CGraphicsDevice* device);

  double GetVDDC(uint32_t flags) override;
  int SetVDDC(double volts, uint32_t flags) override;
  double GetType4Voltage() override { return 0.0; }
  int SetType4Voltage(double) override { return StatusFail; }
  double GetMVDDC() override { return 0.0; }
  int SetMVDDC(double) override { return StatusFail; }
  double GetType3Voltage() override { return 0.0; }
  int SetType3Voltage(double) override { return StatusFail; }
  CVoltageControl* Clone() const override { return new CQupaBIOSVIDVoltageControl(*this); }
  // Volts, 0.0 when the video BIOS gives no maximum; the command's own
  // answer does not decide.
  virtual double GetMaxVDDC();

  // The VDDC the object's pins carry; 0.0 for no object, an I2C object or a
  // VID outside the map.
  double GetVoltageSetting(const QupaVoltageObject* object);
  // Writes the VID for the request to the object's pins.
  int SetVoltageSetting(const QupaVoltageObject* object, double volts);

 private:
  void BuildVidMap(const QupaVoltageObject& object);
  void TraceObject(const QupaVoltageObject& object);
  std::optional<uint32_t> MapVid(uint32_t target);
  std::optional<uint32_t> FormulaVid(const QupaVoltageObject& object, uint32_t target);

  bool useObjectTable_ = false;
  std::optional<QupaVoltageObject> vddc_;
  std::map<uint32_t, uint32_t> vidMap_;  // VID -> VDDC in mV
};

}  // namespace devlib
