/*
 * Runs command tables of a device's video BIOS for a handle. Each wrapper packs its arguments into
 * a small dword block. Run passes the block and its length to ExecuteQupaCommandTable, which makes
 * the handle's device current, fetches its image and hands off to the interpreter. Every entry
 * point reports 1 for success and 0 otherwise.
 */
#include "devlib/core/QupaCommandTables.h"

#include "devlib/core/QupaImage.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"

namespace devlib {
namespace {

// Selector byte in bits 8-15 of the SetVoltage block: 6 for the by-index wrapper, 0 for the
// millivolt-level wrapper.
constexpr uint8_t kVoltageByIndex = 6;
constexpr uint8_t kVoltageByLevel = 0;

// The block is taken as an array reference, so N, the dword count, comes from its type.
// QupaRunCommandTable copies the block back after the run, so a table can leave results in it.
template <size_t N>
int16_t Run(DeviceData* handle, uint8_t table, uint32_t (&block)[N]) {
  QupaParserParams params{block, N, nullptr};
  return ExecuteQupaCommandTable(handle, &params, table);
}

// Runs a table on one zeroed dword and returns that dword as the clock; *clock is written only
// when the run succeeds.
int16_t GetClock(DeviceData* handle, uint8_t table, uint32_t* clock) {
  uint32_t block[1] = {0};
  if (Run(handle, table, block) == 0) return 0;
  *clock = block[0];
  return 1;
}

}  // namespace

const char* const QupaCommandTableNames[74] = {
    "ASIC_Init",
    "GetDisplaySurfaceSize",
    "ASIC_RegistersInit",
    "VRAM_BlockVenderDetection",
    "SetClocksRatio",
    "MemoryControllerInit",
    "GPIO_PinInit",
    "MemoryParamAdjust",
    "DVOEncoderControl",
    "GPIOPinControl",
    "SetEngineClock",
    "SetMemoryClock",
    "SetPixelClock",
    "DynamicClockGating",
    "ResetMemoryDLL",
    "ResetMemoryDevice",
    "MemoryPLLInit",
    "EnableMemorySelfRefresh",
    "AdjustMemoryController",
    "EnableASIC_StaticPwrMgt",
    "ASIC_StaticPwrMgtStatusChange",
    "DAC_LoadDetection",
    "TMDS2EncoderControl",
    "LCD1OutputControl",
    "DAC1EncoderControl",
    "DAC2EncoderControl",
    "DVOOutputControl",
    "CV1OutputControl",
    "SetCRTC_DPM_State",
    "TVEncoderControl",
    "TMDS1EncoderControl",
    "LVDSEncoderControl",
    "TV1OutputControl",
    "EnableScaler",
    "BlankCRTC",
    "EnableCRTC",
    "GetPixelClock",
    "EnableVGA_Render",
    "EnableVGA_Access",
    "SetCRTC_Timing",
    "SetCRTC_OverScan",
    "SetCRTC_Replication",
    "SelectCRTC_Source",
    "EnableGraphSurfaces",
    "UpdateCRTC_DoubleBufferRegisters",
    "LUT_AutoFill",
    "EnableHW_IconCursor",
    "GetMemoryClock",
    "GetEngineClock",
    "SetCRTC_UsingDTDTiming",
    "TVBootUpStdPinDetection",
    "DFP2OutputControl",
    "VRAM_BlockDetectionByStrap",
    "MemoryCleanUp",
    "ReadEDIDFromHWAssistedI2C",
    "WriteOneByteToHWAssistedI2C",
    "ReadHWAssistedI2CStatus",
    "SpeedFanControl",
    "PowerConnectorDetection",
    "MC_Synchronization",
    "ComputeMemoryEnginePLL",
    "MemoryRefreshConversion",
    "VRAM_GetCurrentInfoBlock",
    "DynamicMemorySettings",
    "MemoryTraining",
    "EnableLVDS_SS",
    "DFP1OutputControl",
    "SetVoltage",
    "CRT1OutputControl",
    "CRT2OutputControl",
    "SetupHWAssistedI2CStatus",
    "ClockSource",
    "MemoryDeviceInit",
    "EnableYUV",
};

int16_t ExecuteQupaCommandTable(DeviceData* handle, QupaParserParams* params, uint8_t index) {
  if (handle == nullptr || params == nullptr) return 0;
  try {
    // A handle whose number lies outside the list leaves the current device unchanged;
    // QupaDeviceImage then finds no device, and the call returns 0.
    if (CGraphicsDevice* device = DeviceOf(handle)) SetCurrentDevice(device);
    params->biosImage = QupaDeviceImage(handle);
    if (params->biosImage == nullptr) return 0;
    // Only kQupaStatusOk maps to 1; every other interpreter status gives 0.
    return QupaRunCommandTable(params, index) == kQupaStatusOk ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int16_t QupaAsicInit(DeviceData* handle, uint32_t engineClock, uint32_t memoryClock) {
  uint32_t block[2] = {engineClock, memoryClock};
  return Run(handle, kQupaAsicInit, block);
}

int16_t QupaSpeedFanControl(DeviceData* handle) {
  uint32_t block[2] = {0, 0};
  return Run(handle, kQupaSpeedFanControl, block);
}

int16_t QupaSetVoltageByIndex(DeviceData* handle, uint8_t voltageType, uint8_t index) {
  // Example: type 1, index 3 packs to 0x00030601, with the type in bits 0-7, selector 6 in bits
  // 8-15 and the index from bit 16.
  uint32_t block[1] = {voltageType | uint32_t{kVoltageByIndex} << 8 | uint32_t{index} << 16};
  return Run(handle, kQupaSetVoltage, block);
}

int16_t QupaSetVoltageLevel(DeviceData* handle, uint8_t voltageType, uint16_t millivolts) {
  // Example: type 1 at 1100 mV packs to 0x044C0001, since 1100 is 0x44C and the selector byte is
  // 0.
  uint32_t block[1] = {voltageType | uint32_t{kVoltageByLevel} << 8 | uint32_t{millivolts} << 16};
  return Run(handle, kQupaSetVoltage, block);
}

int16_t QupaSetEngineClock(DeviceData* handle, uint32_t clock) {
  uint32_t block[1] = {clock};
  return Run(handle, kQupaSetEngineClock, block);
}

int16_t QupaSetMemoryClock(DeviceData* handle, uint32_t clock) {
  uint32_t block[1] = {clock};
  return Run(handle, kQupaSetMemoryClock, block);
}

int16_t QupaGetEngineClock(DeviceData* handle, uint32_t* clock) { return GetClock(handle, kQupaGetEngineClock, clock); }
int16_t QupaGetMemoryClock(DeviceData* handle, uint32_t* clock) { return GetClock(handle, kQupaGetMemoryClock, clock); }

}  // namespace devlib
