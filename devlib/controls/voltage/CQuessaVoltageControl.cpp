#include "devlib/controls/voltage/CQuessaVoltageControl.h"

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {

// Turns a dword index into a byte offset: index 5 is byte offset 20.
uint32_t CQuessaVoltageControl::CDevRegAccess::RegRead32(uint32_t index) { return device_->ReadReg32(index * 4); }

void CQuessaVoltageControl::CDevRegAccess::RegWrite32(uint32_t index, uint32_t value) {
  device_->WriteReg32(index * 4, value);
}

CQuessaVoltageControl::CQuessaVoltageControl(CGraphicsDevice* device) : CVoltageControl(device), access_(device) {
  if (device->GetDeviceID() != kVIDDevice) return;
  LogStream() << "CQuessaVoltageControl::CQuessaVoltageControl() - VDDC change via VID available" << std::endl;
  FlushLog();
  vid_ = std::make_unique<CVIDVoltTX20>(&access_);
  hasVDDC = true;
  // hasVDDC is already set, so the VID path stays in place even when the converter is absent or
  // when its construction or Detect throws.
  try {
    auto converter = std::make_unique<CADS1112>(device->GetI2CControl(), kConverterLine);
    if (converter->Detect()) {
      converter_ = std::move(converter);
      hasMVDDC = true;
    }
  } catch (...) {
    // Whatever the converter throws, the control goes on without it.
    converter_.reset();
  }
}

// The converter's reading is preferred; the VID setter's own value is used only when there is no
// converter.
double CQuessaVoltageControl::GetVDDC(uint32_t) {
  if (converter_) {
    LogStream() << "CQuessaVoltageControl::GetVDDC() - reading VDDC from ADS1112" << std::endl;
    FlushLog();
    return converter_->ReadChannel3();
  }
  if (vid_) return vid_->GetVolt();
  return 0.0;
}

int CQuessaVoltageControl::SetVDDC(double volts, uint32_t) {
  return vid_ && vid_->SetVolt(volts) ? StatusOk : StatusFail;
}

double CQuessaVoltageControl::GetMVDDC() { return converter_ ? converter_->ReadChannel1() : 0.0; }

int CQuessaVoltageControl::SetType4Voltage(double) { return StatusFail; }
int CQuessaVoltageControl::SetMVDDC(double) { return StatusFail; }
int CQuessaVoltageControl::SetType3Voltage(double) { return StatusFail; }

}  // namespace devlib
