#pragma once
// The voltage control that works from the device's video BIOS alone. The
// constructor reads the voltage object info table (data table 32) or, when
// that table's size is 0, the per-rail voltage tables (25 VDDC, 26 MVDDC, 29
// type-3 rail, 31 type-4 rail), and decides once which rails it serves.
// Rails are read from their regulator over I2C or from GPIO VID pins and
// set through the set-voltage command table (67): by millivolts on the
// object path and, on the per-rail path, by millivolts or by entry number
// as the ROM header's content revision (2 or 1) says.
//
// Requests are compared in whole millivolts: the request rounded to the
// millivolt ((volts + 0.0005) × 1000, integer part), entry i covering
// [base + i·step, base + (i+1)·step). A request outside 0 to 65.535 V or
// outside every entry, an image without table 67 (StatusNotSupported), a
// failing command and, on the per-rail path, a content revision other than
// 1 and 2 are answered without success. A rail is only read or set from a
// table the image holds, whatever a derived control reports for it. Owned
// by the device; the tables are copied out of its image at construction.

#include <array>
#include <cstdint>
#include <optional>

#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/controls/voltage/QupaVoltageTables.h"

namespace devlib {

class CQupaBIOSVoltageControl : public CVoltageControl {
 public:
  // Remembered entry of a rail: none.
  static constexpr int kNoIndex = 255;

  explicit CQupaBIOSVoltageControl(CGraphicsDevice* device);

  double GetVDDC(uint32_t flags) override;
  int SetVDDC(double volts, uint32_t flags) override;
  double GetType4Voltage() override;
  int SetType4Voltage(double volts) override;
  double GetMVDDC() override;
  int SetMVDDC(double volts) override;
  double GetType3Voltage() override;
  int SetType3Voltage(double volts) override;
  CVoltageControl* Clone() const override { return new CQupaBIOSVoltageControl(*this); }

 private:
  enum Rail : size_t { kVDDC, kMVDDC, kType3, kType4, kRails };

  struct RailState {
    int index = kNoIndex;  // the entry the last search found: object entry i, per-rail position k × size
    std::optional<QupaVoltageObject> object;
    std::optional<QupaRailTable> table;
  };

  static uint8_t TypeOf(Rail rail) { return static_cast<uint8_t>(rail + 1); }
  bool& Supported(Rail rail);

  void ReadObjectTable(uint32_t table);
  void ReadRailTables();
  void ReadRailTable(Rail rail, uint32_t table);

  double Get(Rail rail, uint8_t mask);
  int Set(Rail rail, double volts);
  double GetVoltageSetting(const QupaVoltageObject& object, int* index, uint8_t mask);
  double GetRailSetting(Rail rail);
  int SetVoltageLevel(const QupaVoltageObject& object, int* index, double volts, uint8_t type);
  int SetRailLevel(Rail rail, double volts);
  bool HasSetVoltageTable();

  // The regulator register's byte, 0xFF when nothing answers.
  uint8_t ReadRegulator(uint8_t line, uint8_t address, uint8_t reg, bool withStatus);

  bool useObjectTable_ = false;
  std::array<RailState, kRails> rails_{};
};

}  // namespace devlib
