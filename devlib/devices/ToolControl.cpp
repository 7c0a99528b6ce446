// The control functions of the flat device interface: each calls one
// operation of one of the handle's device's controls, in the frame of
// ToolCall.h, one line a function.

#include <algorithm>
#include <cstring>
#include <string>

#include "devlib/controls/clock/CClockControl.h"
#include "devlib/controls/current/CCurrentControl.h"
#include "devlib/controls/display/CDisplayControl.h"
#include "devlib/controls/display/CVIPControl.h"
#include "devlib/controls/display/CVXCControl.h"
#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/controls/mc/CMcControl.h"
#include "devlib/controls/pcie/CPCIEControl.h"
#include "devlib/controls/pll/CVXCPLLControl.h"
#include "devlib/controls/powerstate/CKinetraControl.h"
#include "devlib/controls/rom/CRomControl.h"
#include "devlib/controls/thermal/CThermalControl.h"
#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/devices/Tool.h"
#include "devlib/devices/ToolCall.h"

using namespace devlib;
using devlib::tool::Forward;
using devlib::tool::ForwardChecked;
using devlib::tool::Full;
using devlib::tool::FullChecked;
using devlib::tool::OnControl;
using devlib::tool::OnDevice;

namespace {

// Each alias is a pointer to the CDevice getter of one control. Passed as the first template
// argument to Full, Forward, OnControl and their checked forms, it picks which of the handle's
// device's controls a call reaches.
constexpr auto Vip = &CDevice::GetVIPControl;
constexpr auto Pcie = &CDevice::GetPCIEControl;
constexpr auto Display = &CDevice::GetDisplayControl;
constexpr auto Rom = &CDevice::GetRomControl;
constexpr auto Mc = &CDevice::GetMcControl;
constexpr auto Clock = &CDevice::GetClockControl;
constexpr auto Kinetra = &CDevice::GetKinetraControl;
constexpr auto Xpll = &CDevice::GetVXCPLLControl;
constexpr auto Vxc = &CDevice::GetVXCControl;
constexpr auto Thermal = &CDevice::GetThermalControl;
constexpr auto Current = &CDevice::GetCurrentControl;
constexpr auto Voltage = &CDevice::GetVoltageControl;
constexpr auto VidVoltage = &CDevice::GetVIDVoltageControl;
constexpr auto I2C = &CDevice::GetI2CControl;

// Copies text with its NUL into a caller buffer of size bytes; a text that
// does not fit is cut and answers 1, else status.
int CopyOut(const std::string& text, char* out, size_t size, int status) {
  // At most size - 1 bytes are copied, so the NUL always fits and size must be at least 1. For
  // example, with size 64 a 70-character text copies 63 characters, writes the NUL at out[63] and
  // answers StatusFail, while a 63-character text fits whole and answers status.
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return text.size() < size ? status : StatusFail;
}

// Maps the caller's divider fields, in order, onto DIV_EN, HILEN and LOLEN. ToTool below maps them
// back the same way, so a round trip keeps all three values.
XPLLPostDivider FromTool(const ToolXPLLPostDivider& divider) {
  return {divider.divEnable, divider.highLength, divider.lowLength};
}

ToolXPLLPostDivider ToTool(const XPLLPostDivider& divider) { return {divider.DIV_EN, divider.HILEN, divider.LOLEN}; }

// A getter of the PLL control that fills a post divider.
template <typename Call>
int WithDivider(DeviceData* handle, ToolXPLLPostDivider* divider, Call&& call) {
  // A null divider fails before any control is looked up, because the caller's divider is both
  // read as input and written back.
  if (divider == nullptr) return StatusFail;
  return OnControl<Xpll>(handle, StatusFail, [&](CVXCPLLControl& pll) {
    // The getter starts from the caller's divider values, not from a zeroed divider.
    XPLLPostDivider value = FromTool(*divider);
    // The divider is copied back whatever status the getter answers, so after a failure the caller
    // sees whatever the getter left in value.
    const int status = call(pll, value);
    *divider = ToTool(value);
    return status;
  });
}

// A text of the Kinetra control, copied out when the call succeeds.
template <typename Call>
int KinetraText(DeviceData* handle, char* text, Call&& call) {
  // A null text fails before the Kinetra control is looked up.
  if (text == nullptr) return StatusFail;
  return OnControl<Kinetra>(handle, StatusFail, [&](CKinetraControl& control) {
    std::string out;
    // Only a StatusOk result copies the text out; any other result leaves text untouched and is
    // returned as it is. A text longer than kToolTextSize - 1 characters is cut and turns the
    // StatusOk into StatusFail.
    const int result = call(control, out);
    return result == StatusOk ? CopyOut(out, text, kToolTextSize, result) : result;
  });
}

// The voltage control's reading of the first rail of flags.
double ReadRail(CVoltageControl& voltage, uint32_t flags) {
  // Rails are tried in the order VDDC, MVDDC, Type3, Type4, so flags with several rail bits read
  // only the first; VDDC | MVDDC reads VDDC. Only the VDDC reading gets the flags passed on, and
  // flags with no rail bit read 0.0.
  if (flags & kVoltageRailVDDC) return voltage.GetVDDC(flags);
  if (flags & kVoltageRailMVDDC) return voltage.GetMVDDC();
  if (flags & kVoltageRailType3) return voltage.GetType3Voltage();
  if (flags & kVoltageRailType4) return voltage.GetType4Voltage();
  return 0.0;
}

// Sets the first rail of flags and reads it back; the set's status is not
// looked at.
double SetRail(CVoltageControl& voltage, double volts, uint32_t flags) {
  // The same priority as ReadRail, so the rail that is set is the rail read back. Flags with no
  // rail bit set nothing and come back as 0.0.
  if (flags & kVoltageRailVDDC) {
    voltage.SetVDDC(volts, flags);
  } else if (flags & kVoltageRailMVDDC) {
    voltage.SetMVDDC(volts);
  } else if (flags & kVoltageRailType3) {
    voltage.SetType3Voltage(volts);
  } else if (flags & kVoltageRailType4) {
    voltage.SetType4Voltage(volts);
  }
  return ReadRail(voltage, flags);
}

}  // namespace

extern "C" {

int ToolVIPRegWrite(DeviceData* h, uint8_t device, uint16_t reg, uint32_t value) {
  // device and reg are widened to uint32_t before being forwarded, so RegWrite gets their
  // zero-extended 8- and 16-bit values.
  return Full<Vip, &CVIPControl::RegWrite>(h, uint32_t{device}, uint32_t{reg}, value);
}
int ToolVIPRegRead(DeviceData* h, uint8_t device, uint16_t reg, uint32_t* value) {
  // The read value reaches the caller through the value pointer.
  return FullChecked<Vip, &CVIPControl::RegRead>(h, uint32_t{device}, uint32_t{reg}, value);
}
int ToolVIPInit(DeviceData* h) { return Full<Vip, &CVIPControl::Init>(h); }
int ToolPCIESetInfo(DeviceData* h, int32_t type, int32_t value) {
  // type reaches SetInfo through a plain cast to PCIEInfoType, with no range check in this
  // function.
  return Full<Pcie, &CPCIEControl::SetInfo>(h, static_cast<PCIEInfoType>(type), value);
}
int ToolPCIEGetInfo(DeviceData* h, int32_t type, int32_t* value) {
  return FullChecked<Pcie, &CPCIEControl::GetInfo>(h, static_cast<PCIEInfoType>(type), value);
}
int ToolGetDisplayInfo(DeviceData* h, int32_t type, int32_t* value) {
  // The int32_t type is cast to uint32_t, so a negative type reaches GetDisplayInfo as a large
  // unsigned value.
  return FullChecked<Display, &CDisplayControl::GetDisplayInfo>(h, static_cast<uint32_t>(type), value);
}

// The value after the handle is the fallback result, of the function's own return type (1 here).
// The remaining arguments go to Open in the order given.
int ToolRomOpen(DeviceData* h, uint32_t kind, uint32_t pinSet) { return Forward<Rom, &CRomControl::Open>(h, 1, kind, pinSet); }
int ToolRomGetInfoString(DeviceData* h, uint32_t id, char* text) {
  if (text == nullptr) return StatusFail;
  return OnControl<Rom>(h, StatusFail, [&](CRomControl& rom) {
    // name has twice kToolNameSize bytes for GetInfoString to write into, but at most
    // kToolNameSize - 1 characters of it reach text.
    char name[kToolNameSize * 2] = "";
    const int status = rom.GetInfoString(id, name);
    // GetInfoString's status is passed through when the name fits. A longer name is cut and
    // answers StatusFail whatever GetInfoString returned.
    return CopyOut(name, text, kToolNameSize, status);
  });
}
int ToolRomGetInfo(DeviceData* h, uint32_t id, int32_t* value) {
  return ForwardChecked<Rom, &CRomControl::GetInfo>(h, id, value);
}
int ToolRomRead(DeviceData* h, uint32_t offset, uint32_t* length, uint8_t* buffer) {
  // length is a pointer, so Read can report back through it as well as take it in. offset and
  // buffer go through unchanged.
  return ForwardChecked<Rom, &CRomControl::Read>(h, offset, length, buffer);
}
int ToolRomErase(DeviceData* h, uint32_t offset, uint32_t* length) {
  return ForwardChecked<Rom, &CRomControl::Erase>(h, offset, length);
}
int ToolRomWrite(DeviceData* h, uint32_t offset, uint32_t* length, const uint8_t* buffer) {
  return ForwardChecked<Rom, &CRomControl::Write>(h, offset, length, buffer);
}
int ToolRomReservedOperation(DeviceData* h, uint32_t a, uint32_t b) {
  // a and b go to ReservedOperation unchanged, with 1 as the fallback result.
  return Forward<Rom, &CRomControl::ReservedOperation>(h, 1, a, b);
}

int ToolMcSetVref(DeviceData* h, int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) {
  // Every Mc function passes its arguments to the CMcControl method of the same name in the same
  // order, with 1 as the fallback result.
  return Forward<Mc, &CMcControl::SetVref>(h, 1, external, dqLevel, dqOffset, qsLevel, qsOffset);
}
int ToolMcPrintACTiming(DeviceData* h) { return Forward<Mc, &CMcControl::PrintACTiming>(h, 1); }
int ToolMcPrintSettings(DeviceData* h) { return Forward<Mc, &CMcControl::PrintSettings>(h, 1); }
int ToolMcPrintHelp(DeviceData* h) { return Forward<Mc, &CMcControl::PrintHelp>(h, 1); }
int ToolMcResetAsicDLL(DeviceData* h) { return Forward<Mc, &CMcControl::ResetAsicDLL>(h, 1); }
int ToolMcSyncMCClock(DeviceData* h) { return Forward<Mc, &CMcControl::SyncMCClock>(h, 1); }
int ToolMcSetConfig(DeviceData* h, uint32_t item, unsigned value) {
  // item is cast to McConfigItem with no range check here.
  return Forward<Mc, &CMcControl::SetConfig>(h, 1, static_cast<McConfigItem>(item), value);
}
int ToolMcGetConfig(DeviceData* h, uint32_t item, int* value) {
  // Unlike SetConfig, the value comes back through a pointer to int.
  return Forward<Mc, &CMcControl::GetConfig>(h, 1, static_cast<McConfigItem>(item), value);
}
int ToolMcGetGroupOffset(DeviceData* h, const char* name, unsigned* offset) {
  // GetGroupOffset maps a name to an offset, and GetGroupName maps an offset to a name, with the
  // caller's buffer handed on as it is.
  return Forward<Mc, &CMcControl::GetGroupOffset>(h, 1, name, offset);
}
int ToolMcGetGroupName(DeviceData* h, unsigned offset, char* name) {
  return Forward<Mc, &CMcControl::GetGroupName>(h, 1, offset, name);
}
int ToolMcWriteRegisterGroup(DeviceData* h, unsigned offset, unsigned value, unsigned* offsets, unsigned* count) {
  // offset and value go in by value, while offsets and count are passed as pointers to
  // WriteRegisterGroup.
  return Forward<Mc, &CMcControl::WriteRegisterGroup>(h, 1, offset, value, offsets, count);
}
int ToolMcReadRegisterGroup(DeviceData* h, unsigned offset, unsigned* offsets, int* values, unsigned* count) {
  return Forward<Mc, &CMcControl::ReadRegisterGroup>(h, 1, offset, offsets, values, count);
}
int ToolMcWriteRegisters(DeviceData* h, unsigned* offsets, int* values, unsigned* count) {
  return Forward<Mc, &CMcControl::WriteRegisters>(h, 1, offsets, values, count);
}
int ToolMcReadRegisters(DeviceData* h, unsigned* offsets, int* values, unsigned* count) {
  // The three pointers go to ReadRegisters unchanged, and values receives what it reads.
  return Forward<Mc, &CMcControl::ReadRegisters>(h, 1, offsets, values, count);
}
int ToolMcGetRegisterList(DeviceData* h, unsigned* offsets, unsigned* count) {
  return Forward<Mc, &CMcControl::GetRegisterList>(h, 1, offsets, count);
}
int ToolMcGetRegisterOffset(DeviceData* h, const char* name, unsigned* offset) {
  return Forward<Mc, &CMcControl::GetRegisterOffset>(h, 1, name, offset);
}
int ToolMcGetRegisterName(DeviceData* h, unsigned offset, char* name) {
  return Forward<Mc, &CMcControl::GetRegisterName>(h, 1, offset, name);
}
int ToolMcWriteRegister(DeviceData* h, unsigned offset, unsigned value) {
  return Forward<Mc, &CMcControl::WriteRegister>(h, 1, offset, value);
}
int ToolMcReadRegister(DeviceData* h, unsigned offset, int* value) {
  return Forward<Mc, &CMcControl::ReadRegister>(h, 1, offset, value);
}
int ToolMcDecodeTermCode(DeviceData* h, unsigned code, int* p, int* n) {
  // DecodeTermCode and DecodeDriveCode split one code into two results, p and n, each written
  // through its pointer.
  return Forward<Mc, &CMcControl::DecodeTermCode>(h, 1, code, p, n);
}
int ToolMcDecodeDriveCode(DeviceData* h, unsigned code, int* p, int* n) {
  return Forward<Mc, &CMcControl::DecodeDriveCode>(h, 1, code, p, n);
}
int ToolMcSetTermination(DeviceData* h, unsigned* dq, unsigned* qs) {
  return Forward<Mc, &CMcControl::SetTermination>(h, 1, dq, qs);
}
int ToolMcGetTermination(DeviceData* h, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetTermination>(h, 1, dq, qs);
}
int ToolMcSetBufferStrength(DeviceData* h, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  // The Set forms take unsigned pointers and the Get forms take int pointers, one pointer for each
  // of clk, add, cmd, dq and qs.
  return Forward<Mc, &CMcControl::SetBufferStrength>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcGetBufferStrength(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetBufferStrength>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcSetDriverImpedance(DeviceData* h, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  return Forward<Mc, &CMcControl::SetDriverImpedance>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcGetDriverImpedance(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetDriverImpedance>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcSetDriverDuty(DeviceData* h, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  return Forward<Mc, &CMcControl::SetDriverDuty>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcGetDriverDuty(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetDriverDuty>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcSetReceiverDuty(DeviceData* h, unsigned* dq, unsigned* qs) {
  return Forward<Mc, &CMcControl::SetReceiverDuty>(h, 1, dq, qs);
}
int ToolMcGetReceiverDuty(DeviceData* h, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetReceiverDuty>(h, 1, dq, qs);
}
int ToolMcSetAutoCal(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  // Unlike the other setters here, SetAutoCal takes int pointers, the same type as its getter.
  return Forward<Mc, &CMcControl::SetAutoCal>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcGetAutoCal(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetAutoCal>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcSetWriteDelay(DeviceData* h, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) {
  return Forward<Mc, &CMcControl::SetWriteDelay>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcGetWriteDelay(DeviceData* h, int* clk, int* add, int* cmd, int* dq, int* qs) {
  return Forward<Mc, &CMcControl::GetWriteDelay>(h, 1, clk, add, cmd, dq, qs);
}
int ToolMcSetReadAdjust(DeviceData* h, unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4) {
  // The four adjust values go through as pointers, unsigned for the setter and int for the getter.
  return Forward<Mc, &CMcControl::SetReadAdjust>(h, 1, a1, a2, a3, a4);
}
int ToolMcGetReadAdjust(DeviceData* h, int* a1, int* a2, int* a3, int* a4) {
  return Forward<Mc, &CMcControl::GetReadAdjust>(h, 1, a1, a2, a3, a4);
}
int ToolMcSetChannelMap(DeviceData* h, const char* map) { return Forward<Mc, &CMcControl::SetChannelMap>(h, 1, map); }
// The map text goes to the control through the caller's buffer.
int ToolMcGetChannelMap(DeviceData* h, char* map) { return Forward<Mc, &CMcControl::GetChannelMap>(h, 1, map); }

int ToolGetCGPerfMonitorData(DeviceData* h, int32_t channel, int32_t* value) {
  // The channel and the output pointer go to GetCGPerfMonitorData unchanged.
  return ForwardChecked<Clock, &CClockControl::GetCGPerfMonitorData>(h, channel, value);
}
int ToolSetCGPerfMonitorControl(DeviceData* h, int32_t type, int32_t value) {
  return Forward<Clock, &CClockControl::SetCGPerfMonitorControl>(h, 1, type, value);
}
int ToolGetDefaultClocks(DeviceData* h, int32_t* engine, int32_t* memory) {
  // The engine and memory defaults come back through the two pointers.
  return ForwardChecked<Clock, &CClockControl::GetDefaultClocks>(h, engine, memory);
}
int ToolClockReserved5(DeviceData* h, int32_t a, int32_t b) { return Forward<Clock, &CClockControl::Reserved5>(h, 1, a, b); }
int ToolClockReserved4(DeviceData* h, int32_t a, int32_t b) { return Forward<Clock, &CClockControl::Reserved4>(h, 1, a, b); }
int ToolGetClocks(DeviceData* h, int32_t* engine, int32_t* memory, uint32_t flags) {
  // flags goes last to GetClocks, after the two output pointers.
  return ForwardChecked<Clock, &CClockControl::GetClocks>(h, engine, memory, flags);
}
int ToolSetClocks(DeviceData* h, int32_t engine, int32_t* engineOut, int32_t memory, int32_t* memoryOut,
                  uint32_t flags) {
  // Both output pointers are checked before the device is looked up, so a null one fails without a
  // log line.
  if (engineOut == nullptr || memoryOut == nullptr) return StatusFail;
  return OnDevice(h, StatusFail, [&](CGraphicsDevice& device) {
    // The request is logged before the clock control is looked up, so it appears even when the
    // device has no clock control. The device ID is printed in hex, and the stream is set back to
    // decimal after it.
    LogStream() << "** SetClocks(), eng = " << std::dec << engine << ", mem = " << memory << ", Handle = " << h->index
                << ", DeviceID = " << std::hex << h->deviceId << std::dec << ", ID string = " << h->idString
                << std::endl;
    // Flushed at once, so the line is in the log before the clocks change.
    FlushLog();
    CClockControl* clock = device.GetClockControl();
    // A device without a clock control answers StatusFail. Otherwise SetClocks' own status comes
    // back.
    return clock ? clock->SetClocks(engine, engineOut, memory, memoryOut, flags) : StatusFail;
  });
}
const char* ToolGetAdapterInfoText(DeviceData* h) {
  // The fallback here is a null const char*, so a caller must handle a null text when the clock
  // control cannot be reached.
  return Forward<Clock, &CClockControl::GetAdapterInfoText>(h, static_cast<const char*>(nullptr));
}
const char* ToolGetClockInfoText(DeviceData* h) {
  return Forward<Clock, &CClockControl::GetClockInfoText>(h, static_cast<const char*>(nullptr));
}

int ToolGetClockSourceInfo(DeviceData* h, char* name, uint16_t index, int32_t* frequency) {
  if (name == nullptr || frequency == nullptr) return StatusFail;
  return OnDevice(h, StatusFail, [&](CGraphicsDevice& device) {
    std::string text;
    // GetClockSourceInfo answering false fails without touching name.
    if (!device.GetClockSourceInfo(text, index, frequency)) return StatusFail;
    // A source name longer than kToolNameSize - 1 characters is cut and answers StatusFail, even
    // though the query itself succeeded.
    return CopyOut(text, name, kToolNameSize, StatusOk);
  });
}
uint8_t ToolGetMeasuredClocks(DeviceData* h, int32_t* engine, int32_t* memory, int32_t) {
  // The fourth argument is unnamed and ignored. Null outputs answer 0, the same value as a failed
  // measurement.
  if (engine == nullptr || memory == nullptr) return 0;
  return OnDevice(h, uint8_t{0}, [&](CGraphicsDevice& device) {
    // The device's answer is narrowed to uint8_t.
    return static_cast<uint8_t>(device.GetMeasuredClocks(engine, memory));
  });
}
uint8_t ToolCanMeasureClocks(DeviceData* h) {
  return OnDevice(h, uint8_t{0}, [](CGraphicsDevice& device) { return static_cast<uint8_t>(device.CanMeasureClocks()); });
}

// The lambda runs only when OnControl reaches a Kinetra control, and then answers 0. Otherwise the
// fallback 1 comes back, so 0 means the control is present.
int ToolHasKinetraControl(DeviceData* h) { return OnControl<Kinetra>(h, 1, [](CKinetraControl&) { return 0; }); }
// state goes to ForceDPMState as given.
int ToolForceDPMState(DeviceData* h, int32_t state) { return Forward<Kinetra, &CKinetraControl::ForceDPMState>(h, 1, state); }
int ToolFindKinetraState(DeviceData* h, int32_t* index, const char* name) {
  // The argument order is swapped for FindState: the name first, then the index pointer.
  return ForwardChecked<Kinetra, &CKinetraControl::FindState>(h, name, index);
}
int ToolPrintKinetraStatus(DeviceData* h, char* text, int32_t, int32_t) {
  // The two trailing int32_t arguments are ignored, and only the status text is produced.
  return KinetraText(h, text, [](CKinetraControl& control, std::string& status) { return control.PrintStatus(status); });
}
int ToolDescribeKTMode(DeviceData* h, char* text, int32_t mode, int32_t verbose) {
  // mode and verbose are captured by reference and passed after the text.
  return KinetraText(h, text, [&](CKinetraControl& control, std::string& description) {
    return control.DescribeKTMode(description, mode, verbose);
  });
}
int ToolGetKTMode(DeviceData* h, int32_t* mode) {
  return ForwardChecked<Kinetra, &CKinetraControl::GetKTMode>(h, mode);
}
int ToolSetKTMode(DeviceData* h, int32_t mode) { return Forward<Kinetra, &CKinetraControl::SetKTMode>(h, 1, mode); }

int ToolGetVXCState(DeviceData* h, int32_t* state) {
  if (state == nullptr) return StatusFail;
  return OnControl<Vxc>(h, StatusFail, [&](CVXCControl& vxc) {
    // Without a VXC present the call fails and state is left as it was.
    if (!vxc.IsVXCPresent()) return StatusFail;
    *state = vxc.IsVXCActive() ? 2 : 1;
    return StatusOk;
  });
}
int ToolGetVXCClockMode(DeviceData* h, uint32_t* mode) {
  // The mode comes back through the pointer.
  return ForwardChecked<Xpll, &CVXCPLLControl::GetClockMode>(h, mode);
}
int ToolSetVXCClockMode(DeviceData* h, uint32_t mode) { return Forward<Xpll, &CVXCPLLControl::SetClockMode>(h, 1, mode); }
int ToolGetVXCClocks(DeviceData* h, int32_t* vclk, int32_t* dclk) {
  return ForwardChecked<Xpll, &CVXCPLLControl::GetClocks>(h, vclk, dclk);
}
int ToolSetVXCClocks(DeviceData* h, int32_t vclk, int32_t* vclkOut, int32_t dclk, int32_t* dclkOut, uint32_t flags) {
  // The requested vclk and dclk go in by value, and what was set comes back through vclkOut and
  // dclkOut.
  return ForwardChecked<Xpll, &CVXCPLLControl::SetClocks>(h, vclk, vclkOut, dclk, dclkOut, flags);
}
int ToolGetVCLKPostDivider(DeviceData* h, ToolXPLLPostDivider* divider) {
  // The post-divider getters go through WithDivider, so the caller's struct is both the input and
  // the output.
  return WithDivider(h, divider, [](CVXCPLLControl& pll, XPLLPostDivider& d) { return pll.GetVCLKPostDivider(&d); });
}
int ToolSetVCLKPostDivider(DeviceData* h, ToolXPLLPostDivider divider) {
  // A divider passed by value is converted with FromTool before the call.
  return Forward<Xpll, &CVXCPLLControl::SetVCLKPostDivider>(h, 1, FromTool(divider));
}
int ToolGetDCLKPostDivider(DeviceData* h, ToolXPLLPostDivider* divider) {
  return WithDivider(h, divider, [](CVXCPLLControl& pll, XPLLPostDivider& d) { return pll.GetDCLKPostDivider(&d); });
}
int ToolSetDCLKPostDivider(DeviceData* h, ToolXPLLPostDivider divider) {
  return Forward<Xpll, &CVXCPLLControl::SetDCLKPostDivider>(h, 1, FromTool(divider));
}
// flags goes unchanged to SetMaxVCO.
int ToolSetXPLLUpdateFlags(DeviceData* h, uint32_t flags) { return Forward<Xpll, &CVXCPLLControl::SetMaxVCO>(h, 1, flags); }
// flags goes unchanged to UpdateXPLL.
int ToolUpdateXPLL(DeviceData* h, uint32_t flags) { return Forward<Xpll, &CVXCPLLControl::UpdateXPLL>(h, 1, flags); }
int ToolGetVCO(DeviceData* h, uint32_t* vco) {
  return ForwardChecked<Xpll, &CVXCPLLControl::GetVCO>(h, vco);
}
int ToolSetVCO(DeviceData* h, uint32_t vco) { return Forward<Xpll, &CVXCPLLControl::SetVCO>(h, 1, vco); }
int ToolGetVCLK(DeviceData* h, uint32_t* clock, ToolXPLLPostDivider* divider) {
  // clock is checked here, and divider is checked by WithDivider, so both must be non-null.
  if (clock == nullptr) return StatusFail;
  // GetVCLK fills clock directly and fills the divider through the copy that WithDivider writes
  // back.
  return WithDivider(h, divider, [&](CVXCPLLControl& pll, XPLLPostDivider& d) { return pll.GetVCLK(clock, &d); });
}
int ToolSetVCLK(DeviceData* h, uint32_t clock, ToolXPLLPostDivider divider, uint32_t flags) {
  // The divider is converted with FromTool, and clock and flags pass through unchanged.
  return Forward<Xpll, &CVXCPLLControl::SetVCLK>(h, 1, clock, FromTool(divider), flags);
}
int ToolGetDCLK(DeviceData* h, uint32_t* clock, ToolXPLLPostDivider* divider) {
  if (clock == nullptr) return StatusFail;
  // Built the same way as ToolGetVCLK, but for DCLK.
  return WithDivider(h, divider, [&](CVXCPLLControl& pll, XPLLPostDivider& d) { return pll.GetDCLK(clock, &d); });
}
int ToolSetDCLK(DeviceData* h, uint32_t clock, ToolXPLLPostDivider divider, uint32_t flags) {
  return Forward<Xpll, &CVXCPLLControl::SetDCLK>(h, 1, clock, FromTool(divider), flags);
}

long double ToolGetTemperature(DeviceData* h) {
  // The fallback 0.0L is also what a real reading of zero would give.
  return Forward<Thermal, &CThermalControl::GetRemoteTemperature>(h, 0.0L);
}
long double ToolGetCurrent(DeviceData* h, uint8_t rail) {
  // rail selects the current to read and goes to GetCurrent as given.
  return Forward<Current, &CCurrentControl::GetCurrent>(h, 0.0L, rail);
}
int32_t ToolGetFanSpeedRPM(DeviceData* h) { return Forward<Thermal, &CThermalControl::GetFanSpeedRPM>(h, 0); }
// The void wrappers discard Forward's result, so the fallback here only fixes its type.
void ToolSetFanPWM(DeviceData* h, uint8_t value) { Forward<Thermal, &CThermalControl::SetFanPWM>(h, 0u, value); }
uint8_t ToolGetFanPWM(DeviceData* h) { return Forward<Thermal, &CThermalControl::GetFanPWM>(h, uint8_t{0}); }
void ToolSetFanPWMMode(DeviceData* h, uint32_t flags) {
  // Only the kToolFanPWMEnable bit of flags matters. Any other bits are ignored.
  Forward<Thermal, &CThermalControl::SetFanPWMMode>(h, false, (flags & kToolFanPWMEnable) != 0);
}
// The fallback 0 stands for the mode when there is no thermal control.
int ToolGetFanPWMMode(DeviceData* h) { return Forward<Thermal, &CThermalControl::GetFanPWMMode>(h, 0); }

long double ToolSetVoltage(DeviceData* h, double volts, uint32_t flags) {
  // The VID bit routes to the VID voltage control and always the VDDC rail, whatever other rail
  // bits are set. The reading taken after the set is what comes back, or 0.0L when there is no VID
  // control.
  if (flags & kVoltageRailVIDVDDC) {
    return OnControl<VidVoltage>(h, 0.0L, [&](CVoltageControl& vid) -> long double {
      vid.SetVDDC(volts, flags);
      return vid.GetVDDC(flags);
    });
  }
  // Without the VID bit, SetRail picks the rail, and its read-back is the answer.
  return OnControl<Voltage>(h, 0.0L, [&](CVoltageControl& voltage) -> long double { return SetRail(voltage, volts, flags); });
}
long double ToolGetVoltage(DeviceData* h, uint32_t flags) {
  // Either VID bit selects the VID control's VDDC for reading. kVoltageRailVIDGet changes only
  // this read path.
  if (flags & (kVoltageRailVIDVDDC | kVoltageRailVIDGet)) {
    return OnControl<VidVoltage>(h, 0.0L, [&](CVoltageControl& vid) -> long double { return vid.GetVDDC(flags); });
  }
  return OnControl<Voltage>(h, 0.0L, [&](CVoltageControl& voltage) -> long double { return ReadRail(voltage, flags); });
}

// GetStatus' answer comes back as it is, with 1 as the fallback.
int ToolI2CGetStatus(DeviceData* h) { return Forward<I2C, &CI2CControl::GetStatus>(h, 1); }
int ToolI2CRead(DeviceData* h, uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) {
  // count is an int16_t and goes to Read as given, together with the address, buffer and mode.
  return ForwardChecked<I2C, &CI2CControl::Read>(h, address, count, buffer, mode);
}
int ToolI2CWrite(DeviceData* h, int16_t count, const uint8_t* data, int32_t mode) {
  return ForwardChecked<I2C, &CI2CControl::Write>(h, count, data, mode);
}
int ToolI2CSelectLine(DeviceData* h, uint8_t line) {
  return OnControl<I2C>(h, StatusFail, [&](CI2CControl& i2c) {
    i2c.SelectLine(line);
    // The selection is checked by reading the line back. The answer is 0 when the control reports
    // the requested line, I2CNoValidLine when it kept another line, and StatusFail when there is
    // no I2C control.
    return i2c.GetCurrentLine() == line ? 0 : static_cast<int>(I2CNoValidLine);
  });
}

}  // extern "C"
