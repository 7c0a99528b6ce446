#pragma once
// Running command tables of a device's video BIOS: ExecuteQupaCommandTable
// (make the handle's device current, run the table on the image it read)
// and the wrappers the library uses, each with its parameter block, plus the
// names of the 74 command tables by index.

#include <cstdint>

#include "devlib/core/DeviceData.h"
#include "devlib/core/QupaInterpreter.h"

namespace devlib {

// Command-table list indexes the wrappers run.
enum QupaCommandTable : uint8_t {
  kQupaAsicInit = 0,
  kQupaSetEngineClock = 10,
  kQupaSetMemoryClock = 11,
  kQupaGetMemoryClock = 47,
  kQupaGetEngineClock = 48,
  kQupaSpeedFanControl = 57,
  kQupaSetVoltage = 67,
};

// "ASIC_Init" ... "EnableYUV", index 0 first.
extern const char* const QupaCommandTableNames[74];

// What one run may write to "TOOL.LOG"; the rest is dropped and counted.
constexpr uint64_t kQupaLogCapBytes = 1 << 20;

// Runs table `index` of the handle's image (its zero-filled buffer when the
// device read none) with params->parameterSpace. 1 when the run ended with
// status 0 (an absent table included), 0 on every failure, an exception
// from a device operation included. Null handle or record: 0. A run that
// ends with another status leaves one line on the log's Debug stream:
//   Command table 0 ended with status 0x89
// (after the cap's note, when the run's log was capped).
int16_t ExecuteQupaCommandTable(DeviceData* handle, QupaParserParams* params, uint8_t index);

// The wrappers: 1 on success, 0 on failure. Clocks in 10 kHz units.
int16_t QupaAsicInit(DeviceData* handle, uint32_t engineClock, uint32_t memoryClock);
int16_t QupaSpeedFanControl(DeviceData* handle);
int16_t QupaSetVoltageByIndex(DeviceData* handle, uint8_t voltageType, uint8_t index);
int16_t QupaSetVoltageLevel(DeviceData* handle, uint8_t voltageType, uint16_t millivolts);
int16_t QupaSetEngineClock(DeviceData* handle, uint32_t clock);
int16_t QupaSetMemoryClock(DeviceData* handle, uint32_t clock);
// On success the table's first parameter dword goes to *clock; on failure
// *clock is left alone.
int16_t QupaGetEngineClock(DeviceData* handle, uint32_t* clock);
int16_t QupaGetMemoryClock(DeviceData* handle, uint32_t* clock);

}  // namespace devlib
