/*
 * Builds one sim machine for the I2C and clock tests, with one adapter for each Slot, and brings
 * the library up over it with ToolInitialize on first use. Before the machine is installed, a
 * generated video BIOS image for the clock board is written to a temporary directory, so the board
 * can load it. The machine and its directory last to the end of the process. The public functions
 * give tests the machine, a slot's device from the library's device list, its adapter, its DDC
 * lines and the per-line bus traces.
 */
#include "I2CBoard.h"

#include <nlohmann/json.hpp>

#include "../../devices/FamilyMachines.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "sim/board/ChipDorvo.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace devlib_test {
namespace {

using nlohmann::json;

// Every line gets the same three slaves: a 24C02 EEPROM at 0xA0, a register-file device at 0x98
// preset at registers 0 and 1, and a slave at 0x70 that refuses.
json Slaves() {
  return json::array({{{"kind", "eeprom"}, {"part", "24C02"}, {"address", "0xA0"}},
                      {{"kind", "registers"}, {"address", "0x98"}, {"registers", {{"0x00", "0x4D"}, {"0x01", "0x5A"}}}},
                      {{"kind", "nak"}, {"address", "0x70"}}});
}

json Lines(std::initializer_list<uint32_t> with, std::initializer_list<uint32_t> without) {
  json lines = json::array();
  for (uint32_t line : with) lines.push_back({{"line", line}, {"slaves", Slaves()}});
  // Lines without pull-ups still carry the slaves, so the failures seen on them come from the
  // missing pull-ups alone.
  for (uint32_t line : without) lines.push_back({{"line", line}, {"pullups", false}, {"slaves", Slaves()}});
  return lines;
}

// Tables 10 and 11 set the clock registers from their parameter, 48 and 47
// read them; 10 also copies the display controller's control register.
// The firmware-information table: default engine 600.00 MHz, memory 900.00;
// maximum PLL outputs 1100.00 (engine) and 1200.00 (memory); minimum 123.45
// and 200.00; reference 27.00 MHz.
std::vector<uint8_t> ClockBios() {
  using namespace tools::qupa;
  // The table moves parameter 0 into the register's dword index (byte offset / 4); it is left open
  // so table 10 can add its copy before End, while get closes its own table.
  const auto set = [](uint32_t reg) { return CommandTable(0, 4).Do(Op::Move, Reg(static_cast<uint16_t>(reg / 4)), PS(0)); };
  const auto get = [](uint32_t reg) {
    return CommandTable(0, 4).Do(Op::Move, PS(0), Reg(static_cast<uint16_t>(reg / 4))).End().Body();
  };
  // put takes offsets counted from the table's start and stores at offset − 4, so the vector
  // covers offsets 4 to 0x53; the last field, two bytes at 82, fills its final bytes.
  std::vector<uint8_t> info(0x54 - 4, 0);
  const auto put = [&info](uint32_t at, uint32_t value, int bytes) {
    // Little-endian: 60000 (0xEA60) is stored as 60 EA 00 00.
    for (int i = 0; i < bytes; ++i) info[at - 4 + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(8, 60000, 4);
  put(12, 90000, 4);
  put(24, 110000, 4);
  put(28, 120000, 4);
  put(64, 12345, 2);
  put(70, 20000, 2);
  put(82, 2700, 2);
  return tools::BiosImageBuilder()
      .DeviceId(0x9402)
      .BiosSize(0x8000)
      .CommandTable(10, set(kEngineClockRegister)
                            .Do(Op::Move, Reg(kBlankWitness / 4), Reg(kD1CrtcControl / 4))
                            .End()
                            .Body())
      .CommandTable(11, set(kMemoryClockRegister).End().Body())
      .CommandTable(48, get(kEngineClockRegister))
      .CommandTable(47, get(kMemoryClockRegister))
      .DataTable(4, info)
      .Build();
}

testing_support::TempDir& ImageDir() {
  // A function-local static, created on first use, keeps the directory for as long as the machine
  // that loads from it.
  static testing_support::TempDir dir;
  return dir;
}

json Board() {
  auto fault = [](const char* name) {
    return json{{"i2c_lines", Lines({0, 3}, {})}, {"faults", {{name, true}}}};
  };
  return testing_support::MachineWith({
      FamilyAdapter("dorvo", 0x7142, kDorvo, {{"i2c_lines", Lines({0, 2}, {1})}}),
      FamilyAdapter("dorvo", 0x7143, kDorvoNoArbiter, {{"straps", 1}, {"i2c_lines", Lines({0}, {})}}),
      FamilyAdapter("dorvo", 0x7144, kDorvoGoStuck, fault("go_stuck")),
      FamilyAdapter("dorvo", 0x7145, kDorvoNoGrant, fault("no_grant")),
      FamilyAdapter("dorvo", 0x7146, kDorvoBusyStuck, fault("busy_stuck")),
      FamilyAdapter("talmo", 0x9400, kTalmo, {{"i2c_lines", Lines({0, 1, 2}, {})}}),
      FamilyAdapter("talmo", 0x9401, kTalmoGoStuck, fault("go_stuck")),
      FamilyAdapter("talmo", 0x9500, kZembra, {{"i2c_lines", Lines({0, 2, 3, 4}, {1})}}),
      FamilyAdapter("talmo", 0x9501, kZembraGoStuck, fault("go_stuck")),
      FamilyAdapter("quessa", 0x9440, kQuessa, {{"i2c_lines", Lines({0, 3, 6}, {})}}),
      FamilyAdapter("talmo", 0x9402, kClockBoard,
                    {{"rom_part", {{"kind", "plain"}, {"image", "clock.rom"}}},
                     {"registers", {{"0x1A00", "50000"}, {"0x1A04", "40000"}, {"0x6080", "0x1"}}}}),
  });
}

void WriteImage() {
  const std::vector<uint8_t> image = ClockBios();
  ImageDir().Write("clock.rom", std::string(image.begin(), image.end()));
}

struct Installed {
  // The comma operator writes the ROM image before Board() builds the description, so clock.rom
  // exists when the machine is installed; initialised records whether ToolInitialize returned 1.
  Installed() : machine((WriteImage(), Board()), ImageDir().path().string()) {
    char error[256] = "";
    initialised = ToolInitialize(error) == 1;
  }
  testing_support::InstalledMachine machine;
  bool initialised;
};

// Built on first use and kept to the end of the process: the library's
// devices live as long and reach the machine from their destructors.
Installed& TheBoard() {
  static Installed* installed = new Installed;
  return *installed;
}

}  // namespace

sim::SimMachine& Machine() { return TheBoard().machine.machine(); }

devlib::CGraphicsDevice& Device(Slot slot) {
  // Makes sure the machine is installed and initialised before ToolInitialize runs again.
  TheBoard();
  char error[256] = "";
  ToolInitialize(error);  // puts the device list back after tests that replace it
  return devlib::GetDeviceList()->at(static_cast<size_t>(slot));
}

sim::Adapter& AdapterOf(Slot slot) {
  // slot << 3 puts the slot into the device-number bits of the device/function byte, with function
  // 0.
  return dynamic_cast<sim::Adapter&>(*Machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
}

sim::DdcLines& Ddc(Slot slot) {
  sim::Chip* chip = AdapterOf(slot).chip();
  if (auto* dorvo = dynamic_cast<sim::ChipDorvo*>(chip)) return dorvo->ddc();
  // Any chip that is not a Dorvo is taken to be a Talmo chip; the reference cast throws
  // std::bad_cast otherwise.
  return dynamic_cast<sim::ChipTalmo&>(*chip).ddc();
}

std::string TakeTrace(Slot slot, uint32_t line) {
  sim::I2CByteBus& bus = Ddc(slot).Bus(line);
  std::string trace = bus.Trace();
  // The log is cleared after reading, so the next TakeTrace shows only later traffic on the line.
  bus.ClearLog();
  return trace;
}

}  // namespace devlib_test
