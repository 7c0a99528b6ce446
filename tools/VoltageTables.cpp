/*
 * Turns plain descriptions of voltage objects, per-rail voltage tables and command-table behaviour
 * into the byte bodies that follow a table's common header. ObjectInfoBody concatenates the output
 * of ObjectBytes for each object. RailTableBody writes a fixed header and then the entries. The
 * two command-table builders emit a program through CommandTable. The functions share no state,
 * and the optional overrides change only the count or size byte they name, never how many bytes
 * are produced.
 */
#include "tools/VoltageTables.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/QupaAssembler.h"

namespace tools::voltage {
namespace {

// The shift bytes fill object offsets 8 to 16; offset 17 stays zero before baseLevel at 18.
constexpr size_t kShiftBytes = 9;
// The rail header ends at table offset 15, so the body's fixed part is 15 - 4 = 11 bytes.
constexpr uint32_t kRailHeaderSize = 15;
constexpr uint32_t kCommonHeaderSize = 4;
// This is the parameter dword value that asks command table 67 for the highest allowed VDDC.
constexpr uint32_t kMaxVDDCRequest = 6;

// Stores the value little-endian, low byte first.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> ObjectBytes(const ObjectEntry& object) {
  if (object.gpioShifts.size() > kShiftBytes) throw std::invalid_argument("more than 9 GPIO bit shifts");
  if (object.vids.size() > 0xFF) throw std::invalid_argument("more than 255 VID entries");
  std::vector<uint8_t> bytes(kObjectFixedSize + object.vids.size(), 0);
  bytes[0] = object.type;
  // An explicit size is written as given. ObjectInfoBody still places the next object right after
  // this object's real bytes.
  bytes[1] = object.size.value_or(static_cast<uint8_t>(bytes.size()));
  bytes[2] = object.controlId;
  bytes[3] = object.i2cLine;
  bytes[4] = object.i2cAddress;
  bytes[5] = object.i2cRegister;
  Put16(bytes, 6, object.gpioIndex);
  // Unused shift slots become 0xFF; with two shifts, bytes 8 and 9 hold them and bytes 10 to 16
  // are 0xFF.
  for (size_t i = 0; i < kShiftBytes; ++i) bytes[8 + i] = i < object.gpioShifts.size() ? object.gpioShifts[i] : 0xFF;
  Put16(bytes, 18, object.baseLevel);
  Put16(bytes, 20, object.step);
  bytes[22] = object.entryCount.value_or(static_cast<uint8_t>(object.vids.size()));
  bytes[23] = object.flag;
  bytes[24] = object.baseVid;
  std::copy(object.vids.begin(), object.vids.end(), bytes.begin() + kObjectFixedSize);
  return bytes;
}

std::vector<uint8_t> ObjectInfoBody(const std::vector<ObjectEntry>& objects) {
  std::vector<uint8_t> body;
  for (const ObjectEntry& object : objects) {
    const std::vector<uint8_t> bytes = ObjectBytes(object);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  return body;
}

std::vector<uint8_t> RailTableBody(const RailTable& rail) {
  if (rail.codes.size() > 0xFF) throw std::invalid_argument("more than 255 entries");
  std::vector<uint8_t> body(kRailHeaderSize - kCommonHeaderSize, 0);
  // Converts a table offset to a body index, for example offset 8 to index 4; offsets 6, 7 and 11
  // stay zero.
  const auto at = [](uint32_t offset) { return offset - kCommonHeaderSize; };
  Put16(body, at(4), rail.baseLevel);
  body[at(8)] = rail.count.value_or(static_cast<uint8_t>(rail.codes.size()));
  body[at(9)] = rail.entrySize;
  body[at(10)] = rail.step;
  body[at(12)] = rail.i2cLine;
  body[at(13)] = rail.i2cAddress;
  body[at(14)] = rail.i2cRegister;
  for (uint8_t code : rail.codes) {
    // With an entry size of 0 no entries are written, while the count byte still reports the
    // number of codes.
    if (rail.entrySize == 0) break;
    body.push_back(code);
    // Each entry is its code plus entrySize - 1 fill bytes; entrySize 3 with fill 0 turns code
    // 0x10 into 10 00 00.
    body.insert(body.end(), rail.entrySize - 1u, rail.fill);
  }
  return body;
}

std::vector<uint8_t> SetVoltageTableBody(uint16_t witnessIndex, uint16_t maxMillivolts) {
  using namespace tools::qupa;
  // Copies the parameter dword to the witness register, then replaces bits 16-31 with
  // maxMillivolts only when the dword equals 6.
  return CommandTable(0, 4)
      .Do(Op::Move, Reg(witnessIndex), PS(0))
      .Do(Op::Compare, PS(0), Imm(kMaxVDDCRequest))
      .Jump(Cond::NotEqual, "done")
      .Do(Op::Move, PS(0), Imm(maxMillivolts), Src::Word0, Dst::Bit16)
      .Label("done")
      .End()
      .Body();
}

std::vector<uint8_t> GpioVoltageTableBody(const std::vector<GpioVoltage>& voltages, uint16_t witnessIndex) {
  using namespace tools::qupa;
  constexpr uint32_t kGpioValue = 1;
  constexpr uint32_t kGpioMask = 2;
  CommandTable table(4, 4);
  // Dispatches on the mode byte: modes 1 and 2 jump to their labels, and any other mode falls
  // through to the witness write and ends.
  table.Switch(PS(0), Src::Byte8, {{kGpioValue, "value"}, {kGpioMask, "mask"}})
      .Do(Op::Move, Reg(witnessIndex), PS(0))
      .End();
  for (const char* mode : {"value", "mask"}) {
    // Loads the 16-bit level from bits 16-31 into the work slot for the comparisons.
    table.Label(mode).Do(Op::Move, WS(0), PS(0), Src::Word16);
    for (size_t i = 0; i < voltages.size(); ++i) {
      table.Do(Op::Compare, WS(0), Imm(voltages[i].millivolts))
          .Jump(Cond::Equal, std::string(mode) + std::to_string(i));
    }
    // A level matching no voltage leaves an answer of 0.
    table.Clear(PS(0)).End();
    for (size_t i = 0; i < voltages.size(); ++i) {
      const uint32_t answer = std::string_view(mode) == "value" ? voltages[i].value : voltages[i].mask;
      // Labels join mode and index (for example "mask1"), so the two passes never collide.
      table.Label(std::string(mode) + std::to_string(i)).Do(Op::Move, PS(0), Imm(answer)).End();
    }
  }
  return table.Body();
}

}  // namespace tools::voltage
