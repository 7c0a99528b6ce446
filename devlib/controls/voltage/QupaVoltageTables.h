#pragma once
// The voltage tables of a device's video BIOS as the voltage controls read
// them, copied out of the image once: the voltage objects of the voltage
// object info table (data table 32) and the per-rail voltage tables (data
// tables 25, 26, 29 and 31); the VID that the GPIO pins of an object carry;
// and a request in volts as the millivolts the tables and the set-voltage
// command table count in.
//
// The image is outside input. An object whose 26-byte fixed part or VID
// entries reach past its table's size is dropped and ends the walk; a
// per-rail table keeps the entries that lie inside the image buffer.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace devlib {

class CDevice;

// Voltage types of the tables and of the set-voltage command table.
enum QupaVoltageType : uint8_t {
  kQupaVoltageVDDC = 1,
  kQupaVoltageMVDDC = 2,
  kQupaVoltageType3 = 3,
  kQupaVoltageType4 = 4,
};

// A regulator driven through GPIO VID pins; any other control id sits on I2C.
constexpr uint8_t kQupaGpioControlId = 0x80;
// A VID has at most this many pins; a shift byte that names no bit of the
// 32-bit GPIO register (0xFF in a well-formed table) ends the list.
constexpr int kQupaVidPins = 8;
constexpr uint8_t kQupaRegisterBits = 32;

struct QupaVoltageObject {
  uint32_t offset = 0;  // image offset of the object
  uint8_t type = 0;     // ucVoltageType
  uint8_t size = 0;     // ucSize: distance to the next object, 0 for the last
  uint8_t controlId = 0;
  uint8_t i2cLine = 0;
  uint8_t i2cAddress = 0;
  uint8_t i2cRegister = 0;          // asControl.ucVoltageControlOffset
  uint16_t gpioIndex = 0;           // dword index of the GPIO register
  std::array<uint8_t, 9> gpioShifts{};
  uint16_t baseLevel = 0;           // mV
  uint16_t step = 0;                // mV (half mV in the I2C formula with flag set)
  uint8_t flag = 0;
  uint8_t baseVid = 0;
  std::vector<uint8_t> vids;        // the VID entries; entry i is baseLevel + i × step mV

  bool IsGpio() const { return controlId == kQupaGpioControlId; }
  // The register bit of each VID bit, in order: the shift bytes up to the
  // first that names no bit of a 32-bit register (0xFF and 32 to 254 end
  // the list), at most kQupaVidPins.
  std::vector<uint8_t> Pins() const;
};

// The objects of the voltage object info table at the image offset, in
// table order; empty when the table's size is 0.
std::vector<QupaVoltageObject> ReadQupaVoltageObjects(const uint8_t* image, uint32_t table);

// A per-rail voltage table.
struct QupaRailTable {
  uint16_t baseLevel = 0;  // 50 mV units
  uint8_t count = 0;
  uint8_t entrySize = 0;
  uint8_t step = 0;        // mV
  uint8_t i2cLine = 0;
  uint8_t i2cAddress = 0;
  uint8_t i2cRegister = 0;
  std::vector<uint8_t> codes;  // the first byte of each entry

  // Millivolts of entry k.
  uint32_t Millivolts(uint32_t k) const { return baseLevel * 50u + k * step; }
};

// The per-rail table at the image offset; none when its 15-byte header does
// not lie inside the image buffer.
std::optional<QupaRailTable> ReadQupaRailTable(const uint8_t* image, uint32_t table);

// The VID the object's pins carry in its GPIO register, and a VID written to
// them (the register's other bits kept). owner names the control in the
// traces. A VID that does not fit the pins is not written: false.
uint32_t ReadQupaGpioVid(CDevice& device, const QupaVoltageObject& object, const char* owner);
bool WriteQupaGpioVid(CDevice& device, const QupaVoltageObject& object, uint32_t vid, const char* owner);

// The request rounded to the millivolt as the tables count: the integer part
// of (volts + 0.0005) × 1000; none outside 0 to 65535 mV, which the
// set-voltage command table cannot carry.
std::optional<uint32_t> QupaRequestMillivolts(double volts);

// The content revision of the image's ROM header (0 without a header): 2
// sets voltages by level, 1 by table index.
uint8_t QupaRomHeaderContentRevision(const uint8_t* image);
uint8_t QupaRomHeaderFormatRevision(const uint8_t* image);

}  // namespace devlib
