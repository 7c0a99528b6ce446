/*
 * Builds the TX17 voltage control. The constructor decides, by chip and board, whether VDDC is
 * driven through a VID setter and whether an ADS1112 converter measures the rails. The three
 * overrides use those parts when present and otherwise fall back to the video-BIOS control.
 * CDevRegAccess gives the VID setter the device's registers by dword index, tracing each access,
 * so access_ must be built before vid_.
 */
#include "devlib/controls/voltage/CZembraVoltageControl.h"

#include <ios>

#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

void TraceAccess(const char* operation, uint32_t index, uint32_t value) {
  // Logs the dword index, not the byte offset, in uppercase hex, then switches the stream back to
  // decimal.
  LogStream() << "CDevRegAcccess::" << operation << " : offset = 0x" << std::hex << std::uppercase << index
              << ", data = 0x" << value << std::dec << std::endl;
  FlushLog();
}

}  // namespace

uint32_t CZembraVoltageControl::CDevRegAccess::RegRead32(uint32_t index) {
  // Dword index to byte offset: index 0x40 reads offset 0x100.
  const uint32_t value = device_->ReadReg32(index * 4);
  TraceAccess("RegRead32", index, value);
  return value;
}

void CZembraVoltageControl::CDevRegAccess::RegWrite32(uint32_t index, uint32_t value) {
  // The write is traced before it happens, while a read is traced after it so that the value is
  // known.
  TraceAccess("RegWrite32", index, value);
  device_->WriteReg32(index * 4, value);
}

CZembraVoltageControl::CZembraVoltageControl(CGraphicsDevice* device)
    : CQupaBIOSVoltageControl(device), access_(device) {
  const CChipFamily family(device);
  // Only device IDs 0x9500 to 0x951F other than 0x950F go on; the rest keep the video-BIOS
  // behaviour alone.
  if (!family.IsTX17() || family.IsDuvolBoard()) return;
  LogStream() << "CZembraVoltageControl::CZembraVoltageControl(), ZARN detected" << std::endl;
  FlushLog();
  vid_ = std::make_unique<CVIDVoltTX17>(&access_);
  hasVDDC = true;
  try {
    auto converter = std::make_unique<CADS1112>(device->GetI2CControl(), kConverterLine);
    // A converter that does not answer is dropped, and hasMVDDC keeps the value the base class
    // gave it.
    if (converter->Detect()) {
      converter_ = std::move(converter);
      hasMVDDC = true;
    }
  } catch (...) {
    // Whatever the converter throws, the control goes on without it.
    converter_.reset();
  }
}

double CZembraVoltageControl::GetVDDC(uint32_t flags) {
  // Converter input 3 first, then the VID readback, then the video BIOS; flags reach only the
  // last.
  if (converter_) return converter_->ReadChannel3();
  if (vid_) return vid_->GetVolt();
  return CQupaBIOSVoltageControl::GetVDDC(flags);
}

int CZembraVoltageControl::SetVDDC(double volts, uint32_t flags) {
  // The VID setter's boolean becomes a device status.
  if (vid_) return vid_->SetVolt(volts) ? StatusOk : StatusFail;
  return CQupaBIOSVoltageControl::SetVDDC(volts, flags);
}

double CZembraVoltageControl::GetMVDDC() {
  if (converter_) return converter_->ReadChannel1();
  return CQupaBIOSVoltageControl::GetMVDDC();
}

}  // namespace devlib
