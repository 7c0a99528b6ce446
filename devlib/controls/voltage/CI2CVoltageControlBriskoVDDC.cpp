/*
 * Reads and sets the code-table regulators. Four constant tables, each paired with a write address
 * and a voltage register, drive one implementation, and each variant constructor only picks its
 * row. Detect must answer true before GetVolt or SetVolt do anything. GetVolt reads the voltage
 * register's code and looks it up in the table. SetVolt turns the request into the code of the
 * nearest row at or below it and writes it in one three-byte transaction. Each transfer first
 * selects the regulator's line and counts a failure from either the transfer or the I2C control's
 * status.
 */
#include "devlib/controls/voltage/CI2CVoltageControlBriskoVDDC.h"

#include <cmath>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"

namespace devlib {
namespace {

constexpr const char* kName = "CI2CVoltageControlBriskoVDDC";
constexpr uint8_t kSignatureRegister = 0;
constexpr uint8_t kSignature = 0xFF;

// Rows must stay in ascending voltage. VoltToHex walks them from the end and takes the first row
// not above the request, so a row out of order would be skipped or chosen wrongly.
constexpr I2CVoltageEntry kBriskoVDDC[] = {
    {0x9E, 0.879}, {0x9D, 0.889}, {0x9C, 0.899}, {0x9B, 0.909}, {0x9A, 0.919}, {0x99, 0.929}, {0x98, 0.940},
    {0x97, 0.951}, {0x96, 0.961}, {0x95, 0.972}, {0x94, 0.982}, {0x93, 0.992}, {0x92, 1.002}, {0x91, 1.013},
    {0x90, 1.023}, {0x8F, 1.034}, {0x8E, 1.044}, {0x8D, 1.055}, {0x8C, 1.065}, {0x8B, 1.076}, {0x8A, 1.086},
    {0x89, 1.096}, {0x88, 1.106}, {0x87, 1.116}, {0x86, 1.127}, {0x85, 1.137}, {0x84, 1.147}, {0x83, 1.158},
    {0x82, 1.167}, {0x81, 1.178}, {0x00, 1.187}, {0x01, 1.198}, {0x02, 1.207}, {0x03, 1.217}, {0x04, 1.227},
    {0x05, 1.237}, {0x06, 1.248},
};

constexpr I2CVoltageEntry kBriskoMVDDC[] = {
    {0x88, 1.594}, {0x87, 1.635}, {0x86, 1.674}, {0x85, 1.715}, {0x84, 1.756}, {0x83, 1.796}, {0x82, 1.837},
    {0x81, 1.878}, {0x00, 1.919}, {0x01, 1.958}, {0x02, 1.999}, {0x03, 2.039}, {0x04, 2.080}, {0x05, 2.120},
};

// 0x00 lies only 6 mV above 0x81 and 0x88 42 mV above 0x89, as the board
// design has them.
constexpr I2CVoltageEntry kGrendoVDDC[] = {
    {0x90, 0.854}, {0x8F, 0.879}, {0x8E, 0.904}, {0x8D, 0.929}, {0x8C, 0.954}, {0x8B, 0.978}, {0x8A, 1.003},
    {0x89, 1.028}, {0x88, 1.070}, {0x87, 1.095}, {0x86, 1.120}, {0x85, 1.145}, {0x84, 1.170}, {0x83, 1.195},
    {0x82, 1.220}, {0x81, 1.245}, {0x00, 1.251}, {0x01, 1.295}, {0x02, 1.320},
};

constexpr I2CVoltageEntry kGrendoMVDDC[] = {
    {0x88, 1.622}, {0x87, 1.647}, {0x86, 1.671}, {0x85, 1.695}, {0x84, 1.719}, {0x83, 1.743},
    {0x82, 1.768}, {0x81, 1.792}, {0x00, 1.816}, {0x01, 1.840}, {0x02, 1.864}, {0x03, 1.889},
    {0x04, 1.913}, {0x05, 1.937}, {0x06, 1.961}, {0x07, 1.985}, {0x08, 2.010},
};

// Fields are address, voltage register and table. The two MVDDC entries share address and
// register, so Detect reads the same bytes for both and only the table used to decode the code
// differs.
constexpr CodeTableRegulator kBriskoVDDCRegulator = {0x90, 0xF8, kBriskoVDDC};
constexpr CodeTableRegulator kBriskoMVDDCRegulator = {0xA0, 0xF9, kBriskoMVDDC};
constexpr CodeTableRegulator kGrendoVDDCRegulator = {0xA0, 0xF8, kGrendoVDDC};
constexpr CodeTableRegulator kGrendoMVDDCRegulator = {0xA0, 0xF9, kGrendoMVDDC};

}  // namespace

CI2CVoltageControlBriskoVDDC::CI2CVoltageControlBriskoVDDC(CI2CControl* i2c)
    : CI2CVoltageControlBriskoVDDC(i2c, kBriskoVDDCRegulator) {}

// The span refers to the file's constexpr arrays, which last for the whole program, so the
// regulator holds no copy of its table.
CI2CVoltageControlBriskoVDDC::CI2CVoltageControlBriskoVDDC(CI2CControl* i2c, const CodeTableRegulator& regulator)
    : CI2CVoltageControl(i2c),
      address_(regulator.address),
      voltageRegister_(regulator.voltageRegister),
      table_(regulator.table) {}

CI2CVoltageControlBriskoMVDDC::CI2CVoltageControlBriskoMVDDC(CI2CControl* i2c)
    : CI2CVoltageControlBriskoVDDC(i2c, kBriskoMVDDCRegulator) {}

CI2CVoltageControlGrendoVDDC::CI2CVoltageControlGrendoVDDC(CI2CControl* i2c)
    : CI2CVoltageControlBriskoVDDC(i2c, kGrendoVDDCRegulator) {}

CI2CVoltageControlGrendoMVDDC::CI2CVoltageControlGrendoMVDDC(CI2CControl* i2c)
    : CI2CVoltageControlBriskoVDDC(i2c, kGrendoMVDDCRegulator) {}

// The line is selected before each read because it is state of the I2C control, not of this
// object. A nonzero value from either the read or GetStatus makes the result nonzero.
uint32_t CI2CVoltageControlBriskoVDDC::ReadRegister(uint8_t reg, uint8_t* value) {
  i2c->SelectLine(line_);
  const uint32_t status = i2c->ReadRegister(address_, reg, value, 1);
  return status | i2c->GetStatus();
}

void CI2CVoltageControlBriskoVDDC::TraceRead(const char* operation, uint8_t reg, uint32_t status, uint8_t value) {
  LogStream() << kName << "::" << operation << "() = " << ", ADDR = 0x" << LogHex2 << unsigned{address_}
              << ", Reg Offset = 0x" << LogHex2 << unsigned{reg} << ", status = " << std::dec << status
              << ", buf[0] = 0x" << LogHex2 << unsigned{value} << std::dec;
}

// Two reads decide. Register 0 must equal kSignature and the voltage register must differ from it.
// Any failed read answers false and leaves detected_ unset, so later GetVolt and SetVolt calls
// fail.
bool CI2CVoltageControlBriskoVDDC::Detect() {
  uint8_t value = 0;
  uint32_t status = ReadRegister(kSignatureRegister, &value);
  TraceRead("Detect", kSignatureRegister, status, value);
  LogStream() << std::endl;
  FlushLog();
  if (status != 0 || value != kSignature) return false;
  status = ReadRegister(voltageRegister_, &value);
  TraceRead("Detect", voltageRegister_, status, value);
  LogStream() << std::endl;
  FlushLog();
  if (status != 0 || value == kSignature) return false;
  detected_ = true;
  return true;
}

// A code missing from the table is traced with volts 0.0 and answers false. Code 0x00 on the
// Brisko VDDC table answers 1.187 and true.
bool CI2CVoltageControlBriskoVDDC::GetVolt(double* volts) {
  if (!detected_) return false;
  uint8_t value = 0;
  const uint32_t status = ReadRegister(voltageRegister_, &value);
  if (status != 0) {
    TraceRead("GetVolt", voltageRegister_, status, value);
    LogStream() << std::endl;
    FlushLog();
    return false;
  }
  bool found = false;
  *volts = HexToVolt(value, &found);
  TraceRead("GetVolt", voltageRegister_, status, value);
  LogStream() << ", Volt = " << *volts << std::endl;
  FlushLog();
  return found;
}

// Linear scan from the lowest row, tracing every row it compares. The first row holding the code
// wins.
double CI2CVoltageControlBriskoVDDC::HexToVolt(uint8_t code, bool* found) const {
  for (const I2CVoltageEntry& row : table_) {
    LogStream() << kName << "::HexToVolt() = 0x" << LogHex2 << unsigned{code} << ", hex 0x" << LogHex2
                << unsigned{row.code} << std::dec << ", volt = " << row.volts << std::endl;
    FlushLog();
    if (row.code == code) {
      *found = true;
      return row.volts;
    }
  }
  *found = false;
  return 0.0;
}

uint8_t CI2CVoltageControlBriskoVDDC::VoltToHex(double volts) const {
  // On the Brisko VDDC table, 1.000 V passes the rows from 1.248 down to 1.002, then stops at
  // 0.992, which is not above the request, so 0x93 is chosen. A request of 1.5 V takes the top
  // row, 0x06.
  for (auto row = table_.rbegin(); row != table_.rend(); ++row) {
    if (row->volts <= volts) return row->code;
  }
  // Reached only when every row lies above the request: 0.5 V gives 0x9E (0.879 V).
  return table_.front().code;
}

// Nothing is read back, so success means only that the write and the I2C status reported no error.
// A NaN would fail every comparison in VoltToHex and land on the lowest row, which the check below
// prevents.
bool CI2CVoltageControlBriskoVDDC::SetVolt(double volts) {
  // A request that is not a number has no row; nothing is sent.
  if (!detected_ || std::isnan(volts)) return false;
  const uint8_t code = VoltToHex(volts);
  LogStream() << "setVolt = " << volts << ", code = 0x" << LogHex2 << unsigned{code} << std::dec << std::endl;
  FlushLog();
  i2c->SelectLine(line_);
  // Write takes raw bytes, so the address leads, followed by the register and the code, all
  // between one start and one stop.
  const uint8_t bytes[] = {address_, voltageRegister_, code};
  const uint32_t status = i2c->Write(3, bytes, I2CModeStartStop) | i2c->GetStatus();
  return status == 0;
}

}  // namespace devlib
