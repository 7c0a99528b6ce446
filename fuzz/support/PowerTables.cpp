/*
 * Builds the video BIOS images for the power fuzz target. Body makes each table's contents for a
 * back end, and PowerTable prefixes them with the four-byte common header. ImageWithout hands
 * every table but one to the image builder, each body without its header and with that header's
 * two trailing bytes passed alongside, and adds command table 60. PowerBios keeps that base image
 * per back end and index, then copies the caller's raw table to a fixed offset and points the
 * table's list entry at it. The replacement therefore bypasses the builder and keeps whatever size
 * word the caller wrote.
 */
#include "support/PowerTables.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"
#include "tools/QupaDataTables.h"
#include "tools/VoltageTables.h"

namespace velmoran_fuzz {
namespace {

using namespace tools::qupa;

// The common header is a little-endian size word followed by two bytes that PowerTable sets and
// ImageWithout forwards to the builder.
constexpr uint32_t kHeader = 4;
// Where the replaced table goes: past what the builder puts in the image.
constexpr uint32_t kReplacedAt = 0xA000;

// Each power state holds this many clock bytes plus one more, so a state is 2 bytes long for Tx10
// and 4 bytes for the other back ends.
uint32_t ClocksPerState(PowerBackEnd backEnd) { return backEnd == PowerBackEnd::Tx10 ? 1 : 3; }

// A boot state and a performance state whose voltage comes from profile 1
// of table 31.
KinetraTable States(PowerBackEnd backEnd) {
  const uint32_t clocks = ClocksPerState(backEnd);
  KinetraTable table;
  // Every byte of state 0 is 0 and every byte of state 1 is 1, so each state refers to the entry
  // of the same number in clockInfos and in nonClocks.
  table.states = {std::vector<uint8_t>(clocks + 1, 0), std::vector<uint8_t>(clocks + 1, 1)};
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000, .vddc = 1000},
                      {.engineClock = 60000, .memoryClock = 80000, .vddc = 0xFF01}};
  // The first classification is 1 << 3 | 1, which is 9.
  table.nonClocks = {{.classification = 1 << 3 | 1}, {.classification = 5}};
  return table;
}

// Index 32 and any index outside the listed cases fall through to the default branch, the voltage
// object table with two objects of 9 and 3 VIDs.
std::vector<uint8_t> Body(PowerBackEnd backEnd, uint32_t index) {
  switch (index) {
    case 4:
      return FirmwareInfoBody(FirmwareInfo{});
    case 15:
      return KinetraTableBody(States(backEnd));
    case 26:
      return SpreadSpectrumBody({{.targetClock = 90000, .percentage = 25, .rate = 30, .clockId = 2},
                                 {.targetClock = 90000, .percentage = 10, .rate = 20, .clockId = 1, .mode = 1}});
    case 31:
      return AsicProfilingBody({{.id = 1, .fuses = {0x20, 0x21}, .entries = {{0, 1100}, {3, 1150}}}});
    default:
      return tools::voltage::ObjectInfoBody(
          {{.type = 1, .baseLevel = 900, .step = 25, .vids = std::vector<uint8_t>(9, 0)},
           {.type = 2, .controlId = 0x80, .baseLevel = 1000, .step = 50, .flag = 1, .vids = std::vector<uint8_t>(3, 0)}});
  }
}

// Reads a little-endian word, so at + 1 must lie inside the image.
uint16_t WordAt(const std::vector<uint8_t>& image, uint32_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

// The back end's BIOS with every table but `index`.
std::vector<uint8_t> ImageWithout(PowerBackEnd backEnd, uint32_t index) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(PowerDeviceId(backEnd)).BiosSize(0x10000);
  // The replaced index is skipped, so PowerBios is the only thing that fills its list entry.
  for (uint32_t each : kPowerTables) {
    if (each == index) continue;
    const std::vector<uint8_t> bytes = PowerTable(backEnd, each);
    // The body goes to the builder without its header, and header bytes 2 and 3 are passed
    // separately, so the builder writes its own header for the table.
    builder.DataTable(each, std::vector<uint8_t>(bytes.begin() + kHeader, bytes.end()), bytes[2], bytes[3]);
  }
  builder.CommandTable(60, CommandTable(0, 16)
                               .Do(Op::Add, PS(0), Imm(5))
                               .Do(Op::Move, PS(1), Imm(0x07012C02))
                               .End()
                               .Body());
  return builder.Build();
}

}  // namespace

// Tx20 breaks out of the switch, so Tx20 and any value outside the enum both get the last ID.
uint16_t PowerDeviceId(PowerBackEnd backEnd) {
  switch (backEnd) {
    case PowerBackEnd::Tx10:
      return 0x9420;
    case PowerBackEnd::Tx1x:
      return 0x94C0;
    case PowerBackEnd::Tx20:
      break;
  }
  return 0x9440;
}

std::vector<uint8_t> PowerTable(PowerBackEnd backEnd, uint32_t index) {
  std::vector<uint8_t> body = Body(backEnd, index);
  // The size word counts the header too, so a 20-byte body gives a size of 24, stored as the bytes
  // 0x18 and 0x00.
  const size_t size = body.size() + kHeader;
  // The last header byte is 4 for table 4 and 1 for every other table, and the byte before it is
  // always 1.
  const uint8_t content = index == 4 ? 4 : 1;
  body.insert(body.begin(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 1, content});
  return body;
}

std::vector<uint8_t> PowerBios(PowerBackEnd backEnd, uint32_t index, const std::vector<uint8_t>& table) {
  // The image without the replaced table, built once for each choice.
  static std::map<std::pair<PowerBackEnd, uint32_t>, std::vector<uint8_t>> images;
  // operator[] inserts an empty vector on the first lookup of a pair, so an empty base means that
  // pair's image has not been built yet.
  std::vector<uint8_t>& base = images[{backEnd, index}];
  if (base.empty()) base = ImageWithout(backEnd, index);
  std::vector<uint8_t> image = base;
  // The four header bytes are zeroed first, so a replacement shorter than the header leaves 0 in
  // the bytes it lacks.
  std::fill_n(image.begin() + kReplacedAt, kHeader, 0);
  std::copy_n(table.begin(), std::min(table.size(), kMaxPowerTable), image.begin() + kReplacedAt);
  // The word at 0x48 locates a structure, and the word at 0x20 inside it locates the data table
  // list. Past that list's 4-byte header, entry index is a 16-bit offset. For index 15, entry is
  // the list offset plus 4 plus 30.
  const uint32_t entry = WordAt(image, WordAt(image, 0x48) + 0x20) + kHeader + 2 * index;
  // The entry is stored little-endian and points at 0xA000, where the replacement was copied.
  image[entry] = static_cast<uint8_t>(kReplacedAt);
  image[entry + 1] = static_cast<uint8_t>(kReplacedAt >> 8);
  return image;
}

}  // namespace velmoran_fuzz
