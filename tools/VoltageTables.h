#pragma once
// Bodies of the video BIOS's voltage tables for BiosImageBuilder::DataTable
// and CommandTable (what follows each table's 4-byte common header): the
// voltage object info table (data table 32) with every field of its
// objects and their VID entries, the per-rail voltage tables (data tables
// 25, 26, 29 and 31), and a set-voltage command table (67) as a video BIOS
// would have one. Offsets below count from a table's or object's first
// byte, common header included. docs/bios-image-builder.md has the layouts.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tools::voltage {

// A voltage object: 26 bytes and its VID entries.
struct ObjectEntry {
  uint8_t type = 1;                   // +0: 1 VDDC, 2 MVDDC, 3, 4
  std::optional<uint8_t> size = {};   // +1 ucSize; default 26 + the entries
  uint8_t controlId = 0;              // +2: 0x80 GPIO pins, else I2C
  uint8_t i2cLine = 0;                // +3
  uint8_t i2cAddress = 0;             // +4: 8-bit write address
  uint8_t i2cRegister = 0;            // +5
  uint16_t gpioIndex = 0;             // +6: dword index of the GPIO register
  std::vector<uint8_t> gpioShifts = {};  // +8: up to 9 bit positions; the rest 0xFF
  uint16_t baseLevel = 0;             // +18: mV
  uint16_t step = 0;                  // +20: mV
  std::optional<uint8_t> entryCount = {};  // +22; default vids.size() (the body holds vids only)
  uint8_t flag = 0;                   // +23
  uint8_t baseVid = 0;                // +24
  std::vector<uint8_t> vids = {};     // +26: the VID of entry i
};

constexpr uint32_t kObjectFixedSize = 26;

// One object's bytes.
std::vector<uint8_t> ObjectBytes(const ObjectEntry& object);
// Data table 32: the objects back to back from offset 4 (each after the
// previous one's bytes, whatever its ucSize says).
std::vector<uint8_t> ObjectInfoBody(const std::vector<ObjectEntry>& objects);

// A per-rail voltage table: the header to offset 15, then the entries.
struct RailTable {
  uint16_t baseLevel = 0;             // +4: 50 mV units
  std::optional<uint8_t> count = {};  // +8; default codes.size()
  uint8_t entrySize = 1;              // +9
  uint8_t step = 0;                   // +10: mV
  uint8_t i2cLine = 0;                // +12
  uint8_t i2cAddress = 0;             // +13
  uint8_t i2cRegister = 0;            // +14
  std::vector<uint8_t> codes = {};    // the first byte of each entry
  uint8_t fill = 0;                   // the other bytes of each entry
};

std::vector<uint8_t> RailTableBody(const RailTable& rail);

// Command table 67: writes its parameter dword to the register at the
// dword index (where a test sees what it was asked), and answers the
// request for the highest allowed VDDC, parameter dword 6 ({6, 0, 0}), with
// maxMillivolts in bits 16-31 (usVoltageLevel).
std::vector<uint8_t> SetVoltageTableBody(uint16_t witnessIndex, uint16_t maxMillivolts);

// The GPIO pattern of one voltage of a GPIO-controlled rail.
struct GpioVoltage {
  uint16_t millivolts = 0;
  uint32_t value = 0;  // the pins' levels
  uint32_t mask = 0;   // the pins the rail uses
};

// Command table 67 of a GPIO-controlled rail. Its parameter dword is
// {type, mode, level (16 bits)}: mode 1 answers the GPIO value of the
// voltage of that level in the whole dword, mode 2 its GPIO mask (0 for a
// level not in the list); mode 0 (set the level) writes the parameter
// dword to the register at the dword index.
std::vector<uint8_t> GpioVoltageTableBody(const std::vector<GpioVoltage>& voltages, uint16_t witnessIndex);

}  // namespace tools::voltage
