/* The flat device interface: plain C functions whose names begin with Tool,
   each taking simple values and an adapter handle (a DeviceData pointer).
   ToolInitialize brings the device library up on the installed machine;
   ToolGetNextAdapter hands out the adapters' handles one by one; the
   device-level functions reach a handle's registers, PLL, memory controller
   and delay; the control functions call one operation of one of the
   device's controls. Implemented in ToolFrame.cpp, ToolDevice.cpp and
   ToolControl.cpp beside this header.

   A handle is valid until the process ends. Functions that take a handle
   make its device the current device and answer failure (their failure
   value, or nothing) for a null handle, before a successful ToolInitialize,
   for a handle whose device number lies outside the device list, and when
   the device lacks the control. An exception of an operation never leaves a
   function: its text goes to "TOOL.LOG" and the function fails. Unless said
   otherwise the failure value is 1 for int results and 0 for the others.

   Caller buffers: names kToolNameSize bytes (memory-controller register and
   group names, ROM information strings, clock-source names), channel maps
   kToolChannelMapSize, ToolInitialize's text 256, the power-state texts
   kToolTextSize; a text that does not fit is cut, with its NUL, and the
   function fails. A null text buffer, or a null pointer the operation always
   writes, fails; the memory-controller functions pass nulls on to the
   control, which refuses what it needs. Without an installed machine
   (devlib/machine/ToolMachine.h) every function answers its failure value:
   ToolInitialize 0 with "no machine installed". */
#ifndef VELMORAN_DEVLIB_DEVICES_TOOL_H
#define VELMORAN_DEVLIB_DEVICES_TOOL_H

#include <stdint.h>

#include "devlib/core/DeviceData.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kToolNameSize = 32,
  kToolChannelMapSize = 17,
  kToolTextSize = 16384
};

/* VoltageRailFlag: the rail a voltage function chooses. */
enum {
  kVoltageRailVDDC = 0x20,
  kVoltageRailMVDDC = 0x40,
  kVoltageRailType3 = 0x80,
  kVoltageRailType4 = 0x100,
  kVoltageRailVIDVDDC = 0x100000, /* VDDC through the VID voltage control */
  kVoltageRailVIDGet = 0x200000   /* the VID voltage control, reads only */
};

/* ToolSetFanPWMMode: this bit of the flags enables PWM programming. */
enum { kToolFanPWMEnable = 0x400 };

/* A post divider of the video decoder's PLL: the clock is the VCO without
   divEnable, else the VCO / (highLength + lowLength + 2). */
typedef struct ToolXPLLPostDivider {
  uint8_t divEnable;
  uint16_t highLength;
  uint16_t lowLength;
} ToolXPLLPostDivider;

/* Enumerates the adapters on the first call. 1 on success; 0 on failure,
   with the reason copied into errorText (when not null; room for 256
   characters) and printed as "pTool error : <reason>". Later calls return 1
   at once and restart the adapter walk. */
int ToolInitialize(char* errorText);
/* Restarts the adapter walk; 1. */
int ToolResetAdapterEnumeration(void);
/* The next adapter's handle, after preparing the adapter (posting its chip
   when needed); null after the last one, and the walk starts over. */
DeviceData* ToolGetNextAdapter(void);
/* 0: nothing logged, 1: errors, 2: and warnings and information, 3: and
   debug lines with time stamps, "TOOL.LOG" flushed after every line. Other
   values change nothing. */
void ToolSetLogLevel(int32_t level);
/* Bit 0: Quessa adapters enumerated later read their ROM with the alternate
   ROM control. Returns 0. */
int ToolSetOptions(uint32_t options);
/* Configuration dword of any PCI function at offset & 0xFC; 0 on success,
   1 on failure (a null value pointer included). */
int ToolReadPCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t* value);
int ToolWritePCIConfig(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset, uint32_t value);
/* The PCI device tree of the library (a CPCIDeviceManager), scanned on
   first use: 0 with it in *manager; 1 for a null handle or manager pointer
   (nothing stored), and 1 with null stored before ToolInitialize, for a
   device number outside the list or when the scan fails. */
int ToolGetPCIDeviceManager(DeviceData* handle, void** manager);
/* Does nothing; 1. */
int ToolDummy(void);

/* The handle of the current device; null while there is none. */
DeviceData* ToolGetCurrentDeviceData(void);
/* Makes the handle's device the current device. */
void ToolSelectAdapter(DeviceData* handle);
void ToolDelay(DeviceData* handle, uint32_t microseconds);
/* Registers by byte offset in the 64 KB register window. */
uint32_t ToolReadReg32(DeviceData* handle, uint32_t offset);
void ToolWriteReg32(DeviceData* handle, uint32_t offset, uint32_t value);
uint32_t ToolReadPLLReg32(DeviceData* handle, uint8_t index);
void ToolWritePLLReg32(DeviceData* handle, uint8_t index, uint32_t value);
uint32_t ToolReadMCReg32(DeviceData* handle, uint16_t index);
void ToolWriteMCReg32(DeviceData* handle, uint16_t index, uint32_t value);
uint64_t ToolGetRomImageAddress(DeviceData* handle);
uint16_t ToolGetDeviceID(DeviceData* handle);
uint64_t ToolGetAsicSerialNumber(DeviceData* handle);
uint16_t ToolGetSpareWord(DeviceData* handle);

/* VIP, PCI Express and display: 0 when the operation answered true, else 1. */
int ToolVIPRegWrite(DeviceData* handle, uint8_t device, uint16_t reg, uint32_t value);
int ToolVIPRegRead(DeviceData* handle, uint8_t device, uint16_t reg, uint32_t* value);
int ToolVIPInit(DeviceData* handle);
int ToolPCIESetInfo(DeviceData* handle, int32_t type, int32_t value);
int ToolPCIEGetInfo(DeviceData* handle, int32_t type, int32_t* value);
int ToolGetDisplayInfo(DeviceData* handle, int32_t type, int32_t* value);

/* ROM control: the control's status (0 success). */
int ToolRomOpen(DeviceData* handle, uint32_t kind, uint32_t pinSet);
int ToolRomGetInfoString(DeviceData* handle, uint32_t id, char* text);
int ToolRomGetInfo(DeviceData* handle, uint32_t id, int32_t* value);
int ToolRomRead(DeviceData* handle, uint32_t offset, uint32_t* length, uint8_t* buffer);
int ToolRomErase(DeviceData* handle, uint32_t offset, uint32_t* length);
int ToolRomWrite(DeviceData* handle, uint32_t offset, uint32_t* length, const uint8_t* buffer);
int ToolRomReservedOperation(DeviceData* handle, uint32_t a, uint32_t b);

/* Memory controller: the control's status (0 success). */
int ToolMcSetVref(DeviceData* handle, int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset);
int ToolMcPrintACTiming(DeviceData* handle);
int ToolMcPrintSettings(DeviceData* handle);
int ToolMcPrintHelp(DeviceData* handle);
int ToolMcResetAsicDLL(DeviceData* handle);
int ToolMcSyncMCClock(DeviceData* handle);
int ToolMcSetConfig(DeviceData* handle, uint32_t item, unsigned value);
int ToolMcGetConfig(DeviceData* handle, uint32_t item, int* value);
int ToolMcGetGroupOffset(DeviceData* handle, const char* name, unsigned* offset);
int ToolMcGetGroupName(DeviceData* handle, unsigned offset, char* name);
int ToolMcWriteRegisterGroup(DeviceData* handle, unsigned offset, unsigned value, unsigned* offsets, unsigned* count);
int ToolMcReadRegisterGroup(DeviceData* handle, unsigned offset, unsigned* offsets, int* values, unsigned* count);
int ToolMcWriteRegisters(DeviceData* handle, unsigned* offsets, int* values, unsigned* count);
int ToolMcReadRegisters(DeviceData* handle, unsigned* offsets, int* values, unsigned* count);
int ToolMcGetRegisterList(DeviceData* handle, unsigned* offsets, unsigned* count);
int ToolMcGetRegisterOffset(DeviceData* handle, const char* name, unsigned* offset);
int ToolMcGetRegisterName(DeviceData* handle, unsigned offset, char* name);
int ToolMcWriteRegister(DeviceData* handle, unsigned offset, unsigned value);
int ToolMcReadRegister(DeviceData* handle, unsigned offset, int* value);
int ToolMcDecodeTermCode(DeviceData* handle, unsigned code, int* p, int* n);
int ToolMcDecodeDriveCode(DeviceData* handle, unsigned code, int* p, int* n);
int ToolMcSetTermination(DeviceData* handle, unsigned* dq, unsigned* qs);
int ToolMcGetTermination(DeviceData* handle, int* dq, int* qs);
int ToolMcSetBufferStrength(DeviceData* handle, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs);
int ToolMcGetBufferStrength(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcSetDriverImpedance(DeviceData* handle, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs);
int ToolMcGetDriverImpedance(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcSetDriverDuty(DeviceData* handle, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs);
int ToolMcGetDriverDuty(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcSetReceiverDuty(DeviceData* handle, unsigned* dq, unsigned* qs);
int ToolMcGetReceiverDuty(DeviceData* handle, int* dq, int* qs);
int ToolMcSetAutoCal(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcGetAutoCal(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcSetWriteDelay(DeviceData* handle, unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs);
int ToolMcGetWriteDelay(DeviceData* handle, int* clk, int* add, int* cmd, int* dq, int* qs);
int ToolMcSetReadAdjust(DeviceData* handle, unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4);
int ToolMcGetReadAdjust(DeviceData* handle, int* a1, int* a2, int* a3, int* a4);
int ToolMcSetChannelMap(DeviceData* handle, const char* map);
int ToolMcGetChannelMap(DeviceData* handle, char* map);

/* Clock control: its status. ToolSetClocks traces the request to
   "TOOL.LOG" first. */
int ToolGetCGPerfMonitorData(DeviceData* handle, int32_t channel, int32_t* value);
int ToolSetCGPerfMonitorControl(DeviceData* handle, int32_t type, int32_t value);
int ToolGetDefaultClocks(DeviceData* handle, int32_t* engine, int32_t* memory);
int ToolClockReserved5(DeviceData* handle, int32_t a, int32_t b);
int ToolClockReserved4(DeviceData* handle, int32_t a, int32_t b);
int ToolGetClocks(DeviceData* handle, int32_t* engine, int32_t* memory, uint32_t flags);
int ToolSetClocks(DeviceData* handle, int32_t engine, int32_t* engineOut, int32_t memory, int32_t* memoryOut,
                  uint32_t flags);
/* Null when there is no text. */
const char* ToolGetAdapterInfoText(DeviceData* handle);
const char* ToolGetClockInfoText(DeviceData* handle);

/* The device's clock measurement. ToolGetClockSourceInfo: the source's name
   (padded to 27 characters, in kToolNameSize bytes) and frequency in 10 kHz
   units, 0 on success, 1 for an index past the sources. ToolGetMeasuredClocks
   and ToolCanMeasureClocks answer 1 for yes, 0 for no; the third argument
   of ToolGetMeasuredClocks is not used. */
int ToolGetClockSourceInfo(DeviceData* handle, char* name, uint16_t index, int32_t* frequency);
uint8_t ToolGetMeasuredClocks(DeviceData* handle, int32_t* engine, int32_t* memory, int32_t unused);
uint8_t ToolCanMeasureClocks(DeviceData* handle);

/* Power-state control: its status. */
int ToolHasKinetraControl(DeviceData* handle); /* 0 when the device has one */
int ToolForceDPMState(DeviceData* handle, int32_t state);
int ToolFindKinetraState(DeviceData* handle, int32_t* index, const char* name);
int ToolPrintKinetraStatus(DeviceData* handle, char* text, int32_t unused1, int32_t unused2);
int ToolDescribeKTMode(DeviceData* handle, char* text, int32_t mode, int32_t verbose);
int ToolGetKTMode(DeviceData* handle, int32_t* mode);
int ToolSetKTMode(DeviceData* handle, int32_t mode);

/* Video decoder and its PLL: the control's status. ToolGetVXCState: 0 with
   *state 2 while the decoder runs, 1 while it is idle; 1 without a decoder. */
int ToolGetVXCState(DeviceData* handle, int32_t* state);
int ToolGetVXCClockMode(DeviceData* handle, uint32_t* mode);
int ToolSetVXCClockMode(DeviceData* handle, uint32_t mode);
int ToolGetVXCClocks(DeviceData* handle, int32_t* vclk, int32_t* dclk);
int ToolSetVXCClocks(DeviceData* handle, int32_t vclk, int32_t* vclkOut, int32_t dclk, int32_t* dclkOut,
                     uint32_t flags);
int ToolGetVCLKPostDivider(DeviceData* handle, ToolXPLLPostDivider* divider);
int ToolSetVCLKPostDivider(DeviceData* handle, ToolXPLLPostDivider divider);
int ToolGetDCLKPostDivider(DeviceData* handle, ToolXPLLPostDivider* divider);
int ToolSetDCLKPostDivider(DeviceData* handle, ToolXPLLPostDivider divider);
int ToolSetXPLLUpdateFlags(DeviceData* handle, uint32_t flags);
int ToolUpdateXPLL(DeviceData* handle, uint32_t flags);
int ToolGetVCO(DeviceData* handle, uint32_t* vco);
int ToolSetVCO(DeviceData* handle, uint32_t vco);
int ToolGetVCLK(DeviceData* handle, uint32_t* clock, ToolXPLLPostDivider* divider);
int ToolSetVCLK(DeviceData* handle, uint32_t clock, ToolXPLLPostDivider divider, uint32_t flags);
int ToolGetDCLK(DeviceData* handle, uint32_t* clock, ToolXPLLPostDivider* divider);
int ToolSetDCLK(DeviceData* handle, uint32_t clock, ToolXPLLPostDivider divider, uint32_t flags);

/* Thermal and current: 0 (0.0) on failure. */
long double ToolGetTemperature(DeviceData* handle);
long double ToolGetCurrent(DeviceData* handle, uint8_t rail);
int32_t ToolGetFanSpeedRPM(DeviceData* handle);
void ToolSetFanPWM(DeviceData* handle, uint8_t value);
uint8_t ToolGetFanPWM(DeviceData* handle);
void ToolSetFanPWMMode(DeviceData* handle, uint32_t flags);
int ToolGetFanPWMMode(DeviceData* handle);

/* Voltages in volts through the rail the VoltageRailFlag bits choose:
   kVoltageRailVIDVDDC the VID voltage control's VDDC (kVoltageRailVIDGet as
   well for reads), else the first of VDDC, MVDDC, type-3 and type-4 rail
   whose bit is set. ToolSetVoltage answers the rail read back after the set;
   both answer 0.0 when no rail is chosen or its control is missing. */
long double ToolSetVoltage(DeviceData* handle, double volts, uint32_t flags);
long double ToolGetVoltage(DeviceData* handle, uint32_t flags);

/* The I2C control: the control's status (0 success, 8 no valid line, 0x10 a
   count the transfer cannot carry); 1 for a missing handle, device or
   control, or a null buffer. */
int ToolI2CGetStatus(DeviceData* handle);
int ToolI2CRead(DeviceData* handle, uint8_t address, int16_t count, uint8_t* buffer, int32_t mode);
int ToolI2CWrite(DeviceData* handle, int16_t count, const uint8_t* data, int32_t mode);
int ToolI2CSelectLine(DeviceData* handle, uint8_t line);

#ifdef __cplusplus
}
#endif

#endif
