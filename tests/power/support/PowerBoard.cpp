/*
 * Builds one simulated machine for the power tests once per process: a BIOS image written to a
 * temp directory, a JSON board of many named adapter slots, and the tool library started over it.
 * Accessors reach a slot's device-library device, its simulated chip and I2C sensors, or its
 * register and config addresses. ScopedBios swaps a device's ROM image buffer for a scope, and
 * LogMark notes the tool log's size so that only later lines are read and matched.
 */
#include "power/support/PowerBoard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devlib/devices/FamilyMachines.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/DeviceList.h"
#include "devlib/devices/Tool.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace power_test {
namespace {

using nlohmann::json;

std::vector<uint8_t> BuildBios() {
  using namespace tools::qupa;
  // Command table 60 adds 5 to parameter slot 0 and writes fixed words into slots 1 and 4, so a
  // caller can see what the table left in its parameter block.
  const CommandTable dividers = CommandTable(0, 16)
                                    .Do(Op::Add, PS(0), Imm(5))
                                    .Do(Op::Move, PS(1), Imm(0x07012C02))
                                    .Do(Op::Move, PS(4), Imm(0xDEAD))
                                    .End();
  return tools::BiosImageBuilder()
      .DeviceId(0x9400)
      .BiosSize(0x8000)
      .DataTable(4, devlib_test::FirmwareInfoBody(2700, 50000, 90000))
      .DataTable(kEmptyDataTable, {0})
      .CommandTable(60, dividers.Body())
      .Build();
}

std::vector<uint8_t> EmptiedBios() {
  std::vector<uint8_t> image = BuildBios();
  // The data-table list holds a 16-bit offset per table after 4 bytes, so the entry sits at list +
  // 4 + 2 × index; its two little-endian bytes give the table's offset, and the table's first two
  // bytes are then zeroed.
  const uint32_t entry = tools::BiosImageBuilder::kDataTableListOffset + 4 + 2 * kEmptyDataTable;
  const uint32_t table = image[entry] | image[entry + 1] << 8;
  image[table] = image[table + 1] = 0;
  return image;
}

testing_support::TempDir& Dir() {
  static testing_support::TempDir dir;
  return dir;
}

// Eight hex digits with a 0x prefix, so 0x6080 becomes 0x00006080.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// One settling entry: the register offset, its value before and 0 after, with the key naming how
// the change is timed.
json Settle(const char* offset, const char* before, const char* key, int after) {
  return {{"offset", offset}, {"before", before}, {"after", "0"}, {key, after}};
}

// Both displays enabled; spare eFuse word 1 holds bit 3 (fuse 0xA8B).
json Tx10Board() {
  return {{"registers", {{"0x6080", "0x1"}, {"0x6880", "0x1"}}}, {"dpm", {{"spare_efuses", {{"1", "0x8"}}}}}};
}

json Tx10Faulty() {
  json board = Tx10Board();
  board["faults"] = {{"spll_never_locks", true}, {"rlc_silent", true}, {"efuse_never_done", true}};
  return board;
}

json Tx20Board(const json& faults = json::object()) {
  json registers = json::object();
  // JSON keys must be strings, so both offset and value are written in hex.
  for (const auto& [offset, value] : Tx20Registers()) registers[Hex(offset)] = Hex(value);
  return {{"registers", registers}, {"pad_levels", "0x80000"}, {"dpm", {{"activity_percent", 80}}}, {"faults", faults}};
}

json ThermalBoard(json board) {
  const json sensors = json::array(
      {{{"kind", "adt7473"}, {"address", "0x5C"}, {"temperature", 45.25}, {"max_rpm", {{"0", 3000}}},
        {"pwm_config", {{"0", "0x02"}}}},
       {{"kind", "lm63"}, {"address", "0x98"}, {"temperature", 25.375}, {"max_rpm", 4000}, {"pwm_config", "0x18"}},
       {{"kind", "lm64"}, {"address", "0x9C"}, {"temperature", 25.375}, {"max_rpm", 4000}, {"pwm_config", "0x18"}}});
  // The three sensors share the single line kSensorLine at distinct addresses.
  board["i2c_lines"] = json::array({{{"line", kSensorLine}, {"slaves", sensors}}});
  board["thermal"] = {{"temperature", 45}, {"max_rpm", 4000}};
  return board;
}

// Activity 50 %, a link at 2.5 of up to 5 GT/s whose partner supports gen 2.
json Tx1xBoard(bool faulty) {
  json board = {{"dpm", {{"activity_percent", 50}}},
                {"pcie_link", {{"port", {{"0xA4", "0x1800000"}}}}},
                {"capabilities", json::array({"pm", json{{"id", "pcie"}, {"max_speed", 2}, {"speed", 1}}})}};
  if (faulty) board["faults"] = {{"gen2_never_trains", true}, {"profile_stuck", true}};
  return board;
}

// Each FamilyAdapter names a family, a device ID and a slot; the JSON after it adds registers,
// capabilities, faults, BARs or settling rules to that adapter.
json Board() {
  using devlib_test::FamilyAdapter;
  return testing_support::MachineWith({
      FamilyAdapter("talmo", 0x9400, kBoard,
                    {{"rom_part", {{"kind", "plain"}, {"image", "board.rom"}}},
                     {"settling",
                      {Settle("0x8010", "0x80000000", "after_us", 500000),
                       Settle("0xE50", "0x3E00", "after_reads", 5)}}}),
      FamilyAdapter("talmo", 0x9401, kBusyGui,
                    {{"settling", {Settle("0x8010", "0x80000000", "after_us", 2000000)}}}),
      FamilyAdapter("talmo", 0x950F, kDuvol),
      FamilyAdapter("talmo", 0x9591, kRevision81),
      FamilyAdapter("talmo", 0x95C5, kRevision61),
      FamilyAdapter("talmo", 0x9610, kIntegrated),
      FamilyAdapter("talmo", 0x9400, kNarrowLink,
                    {{"capabilities", json::array({"pm", json{{"id", "pcie"}, {"max_width", 16}, {"width", 8}}})},
                     {"register_bar", 2},
                     {"bars",
                      {{{"index", 0}, {"kind", "mem32"}, {"size", "0x100000"}, {"address", "0xC6000000"}},
                       {{"index", 1}, {"kind", "mem32"}, {"size", "0x400000"}, {"prefetchable", true},
                        {"address", "0xC6400000"}},
                       {{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"}, {"address", Hex(RegisterBase(kNarrowLink))}},
                       {{"index", 4}, {"kind", "io"}, {"size", "0x100"}, {"address", "0xE600"}}}}}),
      FamilyAdapter("talmo", 0x9400, kFastLink,
                    {{"capabilities", json::array({"pm", json{{"id", "pcie"}, {"max_speed", 3}, {"speed", 3}}})}}),
      FamilyAdapter("talmo", 0x9400, kSelfLoop, {{"capabilities", json::array({"pm"})}, {"capability_list_fault", "self_loop"}}),
      FamilyAdapter("talmo", 0x9400, kCycle, {{"capabilities", json::array({"pm", "agp"})}, {"capability_list_fault", "cycle"}}),
      FamilyAdapter("talmo", 0x9400, kIntoHeader,
                    {{"capabilities", json::array({"pm"})}, {"capability_list_fault", "into_header"}}),
      FamilyAdapter("talmo", 0x9420, kTx10, Tx10Board()),
      FamilyAdapter("talmo", 0x9420, kTx10Faults, Tx10Faulty()),
      FamilyAdapter("talmo", 0x94C0, kTx1x,
                    ThermalBoard({{"pad_levels", "0x80000"}, {"registers", {{"0x808", "0xC8"}, {"0x80C", "0x1010"}}}})),
      FamilyAdapter("talmo", 0x9500, kTx1xB, Tx1xBoard(false)),
      FamilyAdapter("talmo", 0x9500, kTx1xFaults, Tx1xBoard(true)),
      FamilyAdapter("quessa", 0x9440, kTx20, Tx20Board()),
      FamilyAdapter("quessa", 0x9440, kTx20Silent, Tx20Board({{"smc_silent", true}})),
      FamilyAdapter("quessa", 0x9440, kTx20SilentAfter, Tx20Board({{"smc_silent_after", 1}})),
      FamilyAdapter("quessa", 0x9440, kTx20Refuses, Tx20Board({{"smc_refuses", true}})),
      FamilyAdapter("quessa", 0x9440, kTx20SramStuck, Tx20Board({{"smc_sram_stuck", true}})),
      // Past the bridge's I/O and prefetchable windows: the register BAR only.
      FamilyAdapter("quessa", 0x9440, kQuessa,
                    ThermalBoard({{"registers", {{"0x770", "0xC8"}, {"0x774", "0x1010"}}},
                                  {"bars",
                                   {{{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"},
                                     {"address", Hex(RegisterBase(kQuessa))}}}}})),
      // After the named slots: a dorvo, whose delays are the platform's own
      // waits (a Qupa chip's poll its clock counter).
      FamilyAdapter("dorvo", 0x7142, kSlots),
  });
}

struct Installed {
  Installed()
      : cwd((WriteImage(), Dir().path())), machine(Board(), Dir().path().string()) {
    ToolSetLogLevel(0);
    char error[256] = "";
    // The result is kept rather than asserted, because construction runs inside whichever caller
    // first needs the board.
    initialised = ToolInitialize(error) == 1;
  }
  static void WriteImage() {
    const std::vector<uint8_t> image = EmptiedBios();
    Dir().Write("board.rom", std::string(image.begin(), image.end()));
  }
  testing_support::ScopedCurrentDir cwd;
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

const std::map<uint32_t, uint32_t>& Tx20Registers() {
  static const std::map<uint32_t, uint32_t> registers = {
      {0x600, 0x9ABCDEFF}, {0x604, 0x0000F0F0}, {0x608, 0xEC000123},  // engine PLL (384-386)
      {0x624, 0xABC12345}, {0x628, 0x00000007}, {0x62C, 0x0F0F0F0F}, {0x630, 0x10000000},  // memory PLL (393-396)
      {0x634, 0x00001111}, {0x638, 0x02000000},                       // memory spread spectrum (397, 398)
      {0x648, 0x00000120}, {0x64C, 0x44444444},                       // memory words A and B (402, 403)
      {0x790, 0x0000ABC0}, {0x794, 0x05000000},                       // engine spread spectrum (484, 485)
      {0x2760, 0x00000010}, {0x2A08, 0x00000001},                     // 2520 bits 3-5 = 2, 2690 bits 0-1 = 1
  };
  return registers;
}

// Builds the board on first use.
sim::SimMachine& Machine() { return TheBoard().machine.machine(); }

namespace {

sim::ChipTalmo& Chip(Slot slot) {
  // The adapter sits on bus 1 at device number slot, function 0, so its devfn is slot << 3.
  auto& adapter = dynamic_cast<sim::Adapter&>(*Machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
  return dynamic_cast<sim::ChipTalmo&>(*adapter.chip());
}

}  // namespace

sim::I2CSlave* Sensor(Slot slot, uint8_t address) { return Chip(slot).ddc().Slave(kSensorLine, address); }

sim::InternalThermal& ChipSensor(Slot slot) { return *Chip(slot).thermal(); }

devlib::CGraphicsDevice& Device(Slot slot) {
  // Builds the board first so the device list exists.
  TheBoard();
  return devlib::GetDeviceList()->at(static_cast<size_t>(slot));
}

void Select(Slot slot) { ToolSelectAdapter(Device(slot).GetDeviceData()); }

uint32_t RegisterBase(Slot slot) { return devlib_test::RegisterBase(slot); }

// Bus 1 and device slot in the enhanced configuration layout, so slot 2 gives 0x100000 | 0x10000 =
// 0x110000.
uint32_t ConfigAddress(Slot slot) { return 1u << 20 | static_cast<uint32_t>(slot) << 15; }

ScopedBios::ScopedBios(Slot slot, const std::vector<uint8_t>& image) : slot_(slot) {
  uint8_t* buffer = Device(slot).GetRomImage();
  // The whole buffer is saved and zeroed, so an image shorter than the buffer leaves zeros after
  // its end and a longer one is cut at the buffer size.
  saved_.assign(buffer, buffer + devlib::CGraphicsDevice::kRomImageBufferSize);
  std::memset(buffer, 0, devlib::CGraphicsDevice::kRomImageBufferSize);
  std::memcpy(buffer, image.data(), std::min<size_t>(image.size(), devlib::CGraphicsDevice::kRomImageBufferSize));
}

// Restores the saved bytes; nested instances restore in reverse order of construction.
ScopedBios::~ScopedBios() { std::memcpy(Device(slot_).GetRomImage(), saved_.data(), saved_.size()); }

const std::vector<uint8_t>& BoardBios() {
  // Built once, and identical to the image written to board.rom.
  static const std::vector<uint8_t> image = EmptiedBios();
  return image;
}

LogMark::LogMark(int32_t level) {
  TheBoard();
  // Settings are pushed so the destructor can pop the previous log level back.
  devlib::CToolLog::Instance()->PushSettings();
  ToolSetLogLevel(level);
  // Flushed before measuring, so the recorded size covers everything written so far and Lines sees
  // only output that comes later.
  devlib::CToolLog::Instance()->Flush();
  const auto file = Dir().path() / "TOOL.LOG";
  size_ = std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
}

LogMark::~LogMark() { devlib::CToolLog::Instance()->PopSettings(); }

std::vector<std::string> LogMark::Lines() const {
  devlib::CToolLog::Instance()->Flush();
  std::ifstream file(Dir().path() / "TOOL.LOG", std::ios::binary);
  file.seekg(static_cast<std::streamoff>(size_));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    // Drops the 8-character level prefix and skips register access traces, so matches see only
    // messages.
    const size_t level = line.find("(Debug) ");
    std::string text = level == std::string::npos ? line : line.substr(level + 8);
    if (text.starts_with("ReadMMReg32 @ ") || text.starts_with("WriteMMReg32 @ ")) continue;
    lines.push_back(std::move(text));
  }
  return lines;
}

bool LogMark::Has(const std::string& line) const {
  for (const std::string& seen : Lines()) {
    // Only a whole-line match counts; a substring does not.
    if (seen == line) return true;
  }
  return false;
}

}  // namespace power_test
