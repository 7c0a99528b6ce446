#pragma once
// One sim machine for the I2C and clock control tests, installed for the
// whole test program and brought up once through ToolInitialize: adapters of
// the three families in fixed slots, with slaves on their DDC lines and the
// engine faults the tests need. The device of a slot is the slot's entry of
// the library's device list.

#include <cstdint>

#include "devlib/core/CGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/engines/DdcLines.h"
#include "sim/machine/SimMachine.h"

namespace devlib_test {

enum Slot : int {
  kDorvo = 0,          // lines 0, 1 (line 1 without pull-ups), arbitration used
  kDorvoNoArbiter,     // straps bit 0: no arbitration
  kDorvoGoStuck,
  kDorvoNoGrant,
  kDorvoBusyStuck,
  kTalmo,              // TX10
  kTalmoGoStuck,
  kZembra,             // 0x9500: lines 0, 2, 3, 4 kept; line 1 without pull-ups
  kZembraGoStuck,
  kQuessa,
  kClockBoard,         // talmo 0x9402 whose video BIOS has the clock tables (below)
  kSlots,
};

constexpr uint8_t kEeprom = 0xA0;
constexpr uint8_t kSensor = 0x98;   // register-file slave
constexpr uint8_t kRefuser = 0x70;  // acknowledges its address, refuses data
constexpr uint8_t kNobody = 0x40;   // no slave

sim::SimMachine& Machine();
devlib::CGraphicsDevice& Device(Slot slot);
sim::Adapter& AdapterOf(Slot slot);
sim::DdcLines& Ddc(Slot slot);
// The clock board's registers: the engine and memory clocks the command
// tables set and read, and where the engine-clock table copies the first
// display controller's control register while it runs.
constexpr uint32_t kEngineClockRegister = 0x1A00;
constexpr uint32_t kMemoryClockRegister = 0x1A04;
constexpr uint32_t kBlankWitness = 0x1A08;
constexpr uint32_t kD1CrtcControl = 0x6080;

// The bus trace of a line, cleared.
std::string TakeTrace(Slot slot, uint32_t line);

}  // namespace devlib_test
