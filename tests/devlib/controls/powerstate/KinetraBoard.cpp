#include "KinetraBoard.h"

#include <algorithm>

#include "../../devices/FamilyMachines.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/VoltageTables.h"

namespace kinetra_test {
namespace {

// The same I2C address is used for the BIOS voltage object and for the sim slave the constructor
// attaches.
constexpr uint8_t kRegulator = 0xC2;
// This is the byte offset of data table 15's 16-bit pointer: 4 bytes past the list start, then two
// bytes per entry.
constexpr uint32_t kTable15Entry = tools::BiosImageBuilder::kDataTableListOffset + 4 + 2 * 15;

// The register operand is a dword index, so the byte offset is divided by 4; offsets that are not
// multiples of 4 lose their low bits.
std::vector<uint8_t> Witness(uint32_t offset) {
  using namespace tools::qupa;
  return CommandTable(0, 4).Do(Op::Move, Reg(static_cast<uint16_t>(offset / 4)), PS(0)).End().Body();
}

std::vector<uint8_t> ReadBack(uint32_t offset) {
  using namespace tools::qupa;
  return CommandTable(0, 4).Do(Op::Move, PS(0), Reg(static_cast<uint16_t>(offset / 4))).End().Body();
}

// The object's register 0x21 matches the slave register the constructor presets to 0x4C, which is
// the 13th of these 20 VIDs (0x40 + 12).
tools::voltage::ObjectEntry Vddc() {
  tools::voltage::ObjectEntry object;
  object.type = 1;
  object.i2cLine = 1;
  object.i2cAddress = kRegulator;
  object.i2cRegister = 0x21;
  object.baseLevel = 800;
  object.step = 25;
  for (uint8_t i = 0; i < 20; ++i) object.vids.push_back(static_cast<uint8_t>(0x40 + i));
  return object;
}

}  // namespace

// Each of the three states uses the clock info of its own index, and the boot clock info is the
// first.
tools::qupa::KinetraTable ThreeStates() {
  return {.states = {{0, 0}, {1, 1}, {2, 2}},
          .clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000},
                         {.engineClock = 50000, .memoryClock = 60000, .vddc = 1100},
                         {.engineClock = 75000, .memoryClock = 90000, .vddc = 1200}},
          .nonClocks = {{.classification = 0x0008}, {.classification = 0x0005}, {.classification = 0x0105}},
          .bootClockInfo = 0};
}

std::vector<uint8_t> Image(const Bios& bios) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9400).BiosSize(0x10000);
  builder.CommandTable(10, Witness(kEngineWitness)).CommandTable(11, Witness(kMemoryWitness));
  builder.CommandTable(48, ReadBack(kEngineWitness)).CommandTable(47, ReadBack(kMemoryWitness));
  if (bios.setVoltage) builder.CommandTable(67, Witness(kVoltageWitness));
  if (bios.vddc) builder.DataTable(32, tools::voltage::ObjectInfoBody({Vddc()}));
  if (bios.referenceClock) builder.DataTable(4, tools::qupa::FirmwareInfoBody(*bios.referenceClock, 0, 0));
  if (bios.table) builder.DataTable(15, tools::qupa::KinetraTableBody(*bios.table), bios.format, bios.content);
  if (bios.leakage) {
    builder.DataTable(31, tools::qupa::LeakageProfilingBody(*bios.leakage), bios.leakageFormat, bios.leakageContent);
  }
  std::vector<uint8_t> image = builder.Build();
  if (bios.kinetraAt && bios.table) {
    // The pointer and the table's first two bytes, its size, are both read little-endian.
    const uint32_t from = image[kTable15Entry] | image[kTable15Entry + 1] << 8;
    const uint32_t size = image[from] | image[from + 1] << 8;
    std::vector<uint8_t> table(image.begin() + from, image.begin() + from + size);
    // The image is doubled with zeros. Only the low 16 bits of kinetraAt go into the pointer, and
    // the copy stops at the image end, so a table placed near 0x20000 is cut short. The old copy
    // stays where it was.
    image.resize(0x20000, 0);
    const uint32_t to = *bios.kinetraAt;
    for (uint32_t i = 0; i < size && to + i < image.size(); ++i) image[to + i] = table[i];
    image[kTable15Entry] = static_cast<uint8_t>(to);
    image[kTable15Entry + 1] = static_cast<uint8_t>(to >> 8);
  }
  // Patches are applied relative to wherever the pointer now leads, so they follow a moved table.
  if (bios.table) {
    const uint32_t at = image[kTable15Entry] | image[kTable15Entry + 1] << 8;
    for (const auto& [offset, bytes] : bios.tablePatches) {
      std::copy(bytes.begin(), bytes.end(), image.begin() + at + offset);
    }
  }
  return image;
}

// Each slot gets its own ROM file, bios<slot>.rom, together with its own I2C regulator slave whose
// register 0x21 starts at 0x4C.
KinetraBoard::KinetraBoard(const std::vector<Adapter>& adapters) {
  std::vector<devlib_test::BoardAdapter> entries;
  for (size_t slot = 0; slot < adapters.size(); ++slot) {
    const std::string rom = "bios" + std::to_string(slot) + ".rom";
    dir_.Write(rom, testing_support::AsText(Image(adapters[slot].bios)));
    std::string changes = testing_support::MergedText(
        adapters[slot].changes, R"({"rom_part": {"kind": "plain", "image": ")" + rom + "\"}}");
    changes = testing_support::MergedText(
        changes, devlib_test::I2CLines({{1, "[" + devlib_test::RegisterSlave(kRegulator, {{0x21, 0x4C}}) + "]"}}));
    entries.push_back({adapters[slot].family, adapters[slot].device, changes});
  }
  board_ = std::make_unique<devlib_test::ToolBoard>(entries, dir_.path().string());
  // Accesses made while the board was built are dropped before logging is enabled, so the first
  // Writes call sees only what the test causes.
  board_->machine().memory_log().Clear();
  board_->machine().memory_log().Enable(true);
}

// An address below the slot's base wraps to a large offset and matches nothing. The log is cleared
// on every call, so each call consumes all entries, including other slots' entries and unwatched
// ones.
std::vector<std::pair<uint32_t, uint32_t>> KinetraBoard::Writes(int slot, const std::vector<uint32_t>& watched) {
  sim::AccessLog& log = board_->machine().memory_log();
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const sim::Access& access : log.entries()) {
    if (access.kind != sim::Access::Kind::MemoryWrite) continue;
    const uint64_t offset = access.address - devlib_test::RegisterBase(slot);
    if (std::find(watched.begin(), watched.end(), offset) != watched.end()) {
      writes.emplace_back(static_cast<uint32_t>(offset), access.value);
    }
  }
  log.Clear();
  return writes;
}

// The RAM span is copied so that the result does not change with later sim activity.
std::vector<uint32_t> KinetraBoard::RlcRam(int slot) {
  auto& adapter = dynamic_cast<sim::Adapter&>(*board_->machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
  const std::span<const uint32_t> ram = dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).rlc().Ram();
  return {ram.begin(), ram.end()};
}

// Reg reads four bytes at the given offset in the adapter's register space at bus 1, devfn slot <<
// 3.
uint32_t KinetraBoard::Reg(int slot, uint32_t offset) {
  auto& adapter = dynamic_cast<sim::Adapter&>(*board_->machine().pci().Find(1, static_cast<uint8_t>(slot << 3)));
  return adapter.registers().Read(offset, 4);
}

}  // namespace kinetra_test
