#pragma once
// One sim machine for the device-library host's tests, installed for the
// whole test program and brought up once through ToolInitialize with the
// tool log off (level 0), in a temporary directory of its own ("TOOL.LOG" is
// written there while a LogMark raises the log): talmo adapters in fixed
// slots, the first with a built video BIOS and busy bits that settle.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devlib/core/CGraphicsDevice.h"
#include "sim/engines/InternalThermal.h"
#include "sim/i2c/I2CSlave.h"
#include "sim/machine/SimMachine.h"

namespace power_test {

enum Slot : int {
  kBoard = 0,      // 0x9400 with the video BIOS below; GUI busy 0.5 s after a write to 0x8010, MC busy
                   // (0xE50 bits 9-13) for the first four reads after a write
  kBusyGui,        // 0x9401: GUI busy 2 s after a write to 0x8010
  kDuvol,          // 0x950F
  kRevision81,     // 0x9591
  kRevision61,     // 0x95C5
  kIntegrated,     // 0x9610
  kNarrowLink,     // 0x9400: PCI Express x8 of x16 at 2.5 GT/s; a 32-bit BAR at 0x10, a prefetchable one at 0x14
  kFastLink,       // 0x9400: PCI Express at 8 GT/s (speed code 3)
  kSelfLoop,       // 0x9400: capability list "pm" pointing to itself
  kCycle,          // 0x9400: capability list "pm", "agp" pointing back to "pm"
  kIntoHeader,     // 0x9400: capability list "pm" pointing into the header
  kTx10,           // 0x9420 (TX10, not registered): displays 1 and 2 enabled, spare eFuse word 1 = 0x8
  kTx10Faults,     // kTx10 with the faults spll_never_locks, rlc_silent and efuse_never_done
  kTx1x,           // 0x94C0 (TX1x, revision 0): pad 19 high and pad 17 low on the board; the thermal
                   // board below
  kTx1xB,          // 0x9500 (TX1x, revision 41): activity 50 %, PCI Express up to 5 GT/s with a
                   // gen-2 partner (port 0xA4 bits 23-24)
  kTx1xFaults,     // kTx1xB with the faults gen2_never_trains and profile_stuck
  kTx20,           // quessa 0x9440 (TX20) with its SMC: PLL registers set (Tx20Registers()), pad 19 high and pad 0
                   // low, activity 80 %
  kTx20Silent,     // kTx20 with the fault smc_silent
  kTx20SilentAfter,  // kTx20 with the fault smc_silent_after 1
  kTx20Refuses,    // kTx20 with the fault smc_refuses
  kTx20SramStuck,  // kTx20 with the fault smc_sram_stuck
  kQuessa,         // 0x9440 (Quessa): the thermal board below
  kSlots,
};

// The thermal board of kTx1x and kQuessa. On I2C line 1 an ADT7473 (kAdt7473; remote 1 at 45.25
// degrees, a 3000 RPM fan on PWM output 1 in automatic mode by remote 1), an LM63 (kLm63) and an
// LM64 (kLm64), both at 25.375 degrees with a 4000 RPM fan on the PWM output, 2 pulses a
// revolution, in automatic mode. The chip's sensor: 45 degrees, full-scale duty 200, fan mode 2
// with value 0x10 at power-on, a 4000 RPM fan of 2 pulses.
constexpr uint32_t kSensorLine = 1;
enum SensorAddress : uint8_t {
  kAdt7473 = 0x5C,
  kLm63 = 0x98,
  kLm64 = 0x9C,
};

// The board's video BIOS: data table 4 (firmware information), data table
// 9 of size 0, command table 60 (adds 5 to the clock in parameter dword 0,
// writes the dividers 0x07012C02 into dword 1 and 0xDEAD into dword 4).
constexpr uint32_t kEmptyDataTable = 9;

// The power-on values of the TX20 slots' registers, by byte offset.
const std::map<uint32_t, uint32_t>& Tx20Registers();

sim::SimMachine& Machine();
// The slave at an address of the slot's I2C line, and the slot chip's own
// thermal sensor.
sim::I2CSlave* Sensor(Slot slot, uint8_t address);
sim::InternalThermal& ChipSensor(Slot slot);
devlib::CGraphicsDevice& Device(Slot slot);
// Makes the slot's device the library's current device.
void Select(Slot slot);
// The slot adapter's place in the bus configuration log (bus << 20 | devfn << 12).
uint32_t ConfigAddress(Slot slot);

// Puts a video BIOS into the slot's device as if the device had read it
// from its ROM (its image buffer, which the call-outs and the command-table
// interpreter read); the image the device held comes back when it goes.
class ScopedBios {
 public:
  ScopedBios(Slot slot, const std::vector<uint8_t>& image);
  ~ScopedBios();
  ScopedBios(const ScopedBios&) = delete;
  ScopedBios& operator=(const ScopedBios&) = delete;

 private:
  Slot slot_;
  std::vector<uint8_t> saved_;
};
uint32_t RegisterBase(Slot slot);
// The video BIOS as built.
const std::vector<uint8_t>& BoardBios();

// The tool log at a level (3: every line, written through at once) from the
// mark on, back to the level it had when the mark goes: a test reading the
// log places its mark just before the calls it checks. Lines() is the text
// of the Debug lines "TOOL.LOG" got since the mark, one per line, without
// time stamp and level, leaving out the device's own register access lines.
class LogMark {
 public:
  explicit LogMark(int32_t level = 3);
  ~LogMark();
  LogMark(const LogMark&) = delete;
  LogMark& operator=(const LogMark&) = delete;
  std::vector<std::string> Lines() const;
  bool Has(const std::string& line) const;

 private:
  uintmax_t size_;
};

}  // namespace power_test
