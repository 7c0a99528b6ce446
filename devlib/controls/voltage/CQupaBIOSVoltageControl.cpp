/*
 * Implements the video-BIOS voltage control. The constructor picks the object path or the per-rail
 * path once and fills rails_, and every getter and setter then dispatches through Get or Set on
 * useObjectTable_. Reads go to GetVoltageSetting, which works from GPIO VID pins or an I2C
 * regulator and either matches the object's VIDs or computes from base VID, step and base level,
 * or to GetRailSetting, which matches the regulator code against the table's codes. Writes go to
 * SetVoltageLevel or SetRailLevel, which locate the request's entry with LastEntryHolding where
 * the rail lists entries, then run the set-voltage command. An entry found by a search is kept in
 * the rail's RailState index.
 */
#include "devlib/controls/voltage/CQupaBIOSVoltageControl.h"

#include <utility>

#include "devlib/controls/i2c/CI2CControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

constexpr const char* kOwner = "CQupaBIOSVoltageControl";
// Byte that an unanswered I2C read leaves. It is also the code before any read, so a missing I2C
// control reads as no answer.
constexpr uint8_t kNoAnswer = 0xFF;
// Bit 5 of a VDDC regulator code is ignored, because both sides of every VDDC code comparison have
// it forced on.
constexpr uint8_t kBit5 = 0x20;
constexpr uint8_t kAllBits = 0xFF;
// Compare mask for the type-4 rail: every bit but bit 5, so codes that differ only there match.
constexpr uint8_t kType4Mask = 0xDF;
// ROM header content revisions that choose how SetRailLevel sends a request: by entry number (1)
// or by millivolts (2).
constexpr uint8_t kSetByIndex = 1;
constexpr uint8_t kSetByLevel = 2;

// The data-table index of each rail's per-rail table.
constexpr QupaDataTable kRailTables[] = {kQupaVDDCVoltage, kQupaMVDDCVoltage, kQupaType3Voltage, kQupaType4Voltage};

// Example: 875 mV gives 0.875 V.
double Volts(int64_t millivolts) { return static_cast<double>(millivolts) / 1000.0; }

// The last entry i of base + i·step whose interval [base + i·step,
// base + (i+1)·step) holds the request; none for an empty or missing request.
std::optional<uint32_t> LastEntryHolding(std::optional<uint32_t> millivolts, uint32_t count, uint32_t base,
                                         uint32_t step) {
  // The intervals are disjoint when step is above 0, so at most one i holds, and with step 0 every
  // interval is empty. Example: base 800, step 25, count 4, request 860 mV: 850 ≤ 860 < 875 gives
  // i = 2. A request of 900 mV lies past the last interval [875, 900) and gives none.
  std::optional<uint32_t> found;
  if (!millivolts) return found;
  for (uint32_t i = 0; i < count; ++i) {
    if (base + i * step <= *millivolts && *millivolts < base + (i + 1) * step) found = i;
  }
  return found;
}

void Trace(const char* text) { LogStream() << kOwner << "::" << text << std::endl; }

}  // namespace

// When table 32's offset is 0, nothing is read and every rail stays unsupported. A nonzero table
// whose size word is 0 sends the constructor to the per-rail tables instead. The diagnostics after
// the branch report the outcome.
CQupaBIOSVoltageControl::CQupaBIOSVoltageControl(CGraphicsDevice* device) : CVoltageControl(device) {
  const uint8_t* image = device->GetRomImage();
  std::ostream& log = LogStream();
  log << "qupa_comm_tbl_header->ucTableContentRevision = " << std::dec << int{QupaRomHeaderContentRevision(image)}
      << std::endl;
  log << "qupa_comm_tbl_header->ucTableFormatRevision = " << int{QupaRomHeaderFormatRevision(image)} << std::endl;
  const uint32_t table = QupaDataTableOffset(image, kQupaVoltageObjectInfo);
  log << "voltage_object_info_ptr = 0x" << HexManipulator << table << std::endl;
  FlushLog();
  if (table != 0) {
    const uint16_t size = QupaWord(image, table);
    log << "VoltageObjectInfoSize = " << std::dec << size << std::endl;
    FlushLog();
    if (size != 0) {
      ReadObjectTable(table);
    } else {
      ReadRailTables();
    }
  }
  log << "CQupaBIOSVoltageControl::CQupaBIOSVoltageControl()" << std::endl;
  log << "UseQupaVoltageObjectTable = " << std::dec << useObjectTable_ << std::endl;
  log << "VDDCSupported = " << hasVDDC << std::endl;
  FlushLog();
}

// Returns a reference so that the table readers can mark a rail. Every value but the first three,
// kType4 included, lands on hasType4.
bool& CQupaBIOSVoltageControl::Supported(Rail rail) {
  switch (rail) {
    case kVDDC:
      return hasVDDC;
    case kMVDDC:
      return hasMVDDC;
    case kType3:
      return hasType3;
    default:
      return hasType4;
  }
}

// Object types 1-4 map to rails 0-3 (type − 1, the inverse of TypeOf), and other types are
// skipped. Each kept object selects its I2C line (low two bits) as it is read. It replaces any
// earlier object of the same type, so the last one wins. useObjectTable_ is set even when no
// object is kept.
void CQupaBIOSVoltageControl::ReadObjectTable(uint32_t table) {
  useObjectTable_ = true;
  LogStream() << "Object Info Table being used" << std::endl;
  for (QupaVoltageObject& object : ReadQupaVoltageObjects(device->GetRomImage(), table)) {
    LogStream() << "ucVoltageType = " << static_cast<char>(object.type) << std::endl;
    if (object.type < kQupaVoltageVDDC || object.type > kQupaVoltageType4) continue;
    const auto rail = static_cast<Rail>(object.type - 1);
    if (CI2CControl* i2c = device->GetI2CControl()) i2c->SelectLine(object.i2cLine & 3u);
    rails_[rail].object = std::move(object);
    Supported(rail) = true;
  }
  FlushLog();
}

void CQupaBIOSVoltageControl::ReadRailTables() {
  for (size_t rail = kVDDC; rail < kRails; ++rail) {
    const uint32_t table = QupaDataTableOffset(device->GetRomImage(), kRailTables[rail]);
    if (table != 0) ReadRailTable(static_cast<Rail>(rail), table);
  }
}

// The rail is served when its regulator answers with the code of an entry;
// the last such entry is remembered.
void CQupaBIOSVoltageControl::ReadRailTable(Rail rail, uint32_t table) {
  // The index is reset first, so a missing table or a silent regulator leaves the rail
  // unsupported.
  RailState& state = rails_[rail];
  state.table = ReadQupaRailTable(device->GetRomImage(), table);
  state.index = kNoIndex;
  if (!state.table) return;
  const QupaRailTable& t = *state.table;
  uint8_t code = kNoAnswer;
  if (CI2CControl* i2c = device->GetI2CControl()) {
    i2c->SelectLine(t.i2cLine & 3u);
    i2c->ReadRegister(t.i2cAddress, t.i2cRegister, &code, 1);
  }
  const uint8_t ignored = rail == kVDDC ? kBit5 : 0;
  code |= ignored;
  // 0xFF counts as no answer, and for the type-4 rail 0 does too. Either leaves every entry
  // unmatched.
  const bool answered = code != kNoAnswer && !(rail == kType4 && code == 0);
  for (size_t k = 0; answered && k < t.codes.size(); ++k) {
    // There is no break, so the last matching entry is kept. The stored index is the position k ×
    // entrySize, e.g. entry 3 of 4-byte entries gives 12.
    if ((t.codes[k] | ignored) == code) state.index = static_cast<int>(k * t.entrySize);
  }
  Supported(rail) = state.index != kNoIndex;
}

// A write-then-read: the address and register go out with a start only, then one byte is read from
// the address with bit 0 set, ending with a stop. withStatus polls the I2C status after each step,
// and the poll's result is not used.
uint8_t CQupaBIOSVoltageControl::ReadRegulator(uint8_t line, uint8_t address, uint8_t reg, bool withStatus) {
  uint8_t code = kNoAnswer;
  CI2CControl* i2c = device->GetI2CControl();
  if (i2c == nullptr) return code;
  const uint8_t request[2] = {address, reg};
  i2c->SelectLine(line & 3u);
  i2c->Write(2, request, I2CModeStartOnly);
  if (withStatus) i2c->GetStatus();
  i2c->Read(static_cast<uint8_t>(address | 1), 1, &code, I2CModeStartStop);
  if (withStatus) i2c->GetStatus();
  return code;
}

// GPIO objects read the VID pins. Without VIDs the voltage is (vid − baseVid) × step + base, e.g.
// vid 5, base VID 2, step 25, base 800 gives 875 mV, 0.875 V. With VIDs, the first entry carrying
// the pins' VID gives base + i × step. No match gives 0.0, and this branch never touches the
// index.
double CQupaBIOSVoltageControl::GetVoltageSetting(const QupaVoltageObject& object, int* index, uint8_t mask) {
  std::ostream& log = LogStream();
  const uint32_t base = object.baseLevel;
  if (object.IsGpio()) {
    Trace("GetVoltageSetting() - getting VDDC via GPIO");
    const uint32_t vid = ReadQupaGpioVid(*device, object, kOwner);
    if (object.vids.empty()) {
      return Volts((int64_t{vid} - object.baseVid) * object.step + base);
    }
    for (uint32_t i = 0; i < object.vids.size(); ++i) {
      const uint32_t millivolts = base + i * object.step;
      log << kOwner << "::GetVoltageSetting() - voltage = " << std::dec << millivolts << std::endl;
      if (object.vids[i] == vid) return Volts(millivolts);
    }
    return 0.0;
  }
  // I2C objects read the regulator with status polling, and no answer gives 0.0.
  const uint8_t code = ReadRegulator(object.i2cLine, object.i2cAddress, object.i2cRegister, true);
  if (code == kNoAnswer) return 0.0;
  if (object.vids.empty()) {
    log << "VDDC supported " << std::endl;
    log << "Voltage Control address = 0x" << LogHex2 << int{object.i2cAddress} << std::endl;
    log << "Voltage Control offset = 0x" << LogHex2 << int{object.i2cRegister} << std::endl;
    log << "VDDC val = " << std::dec << int{code} << std::endl;
    log << "VDDC VoltageBaseLevel = " << base << std::endl;
    log << "VDDC Num Voltage Entries = " << object.vids.size() << std::endl;
    log << "VDDC VoltageStep = " << object.step << std::endl;
    log << "VDDC BaseVID = " << int{object.baseVid} << std::endl;
    FlushLog();
    // A nonzero flag halves the step. Example: code 10, base VID 2, step 25 halved to 12.5, base
    // 800 gives 8 × 12.5 + 800 = 900 mV, 0.9 V.
    const double step = object.flag != 0 ? object.step * 0.5 : object.step;
    return ((code - object.baseVid) * step + base) / 1000.0;
  }
  for (uint32_t i = 0; i < object.vids.size(); ++i) {
    // Codes are compared under mask, so the type-4 rail ignores bit 5. The first match stores i as
    // the index.
    if ((code & mask) == (object.vids[i] & mask)) {
      *index = static_cast<int>(i);
      return Volts(base + i * object.step);
    }
  }
  return 0.0;
}

// Precondition: the rail's table exists, which Get checks. Here a type-4 answer of 0 is not
// rejected, and the first matching code wins.
double CQupaBIOSVoltageControl::GetRailSetting(Rail rail) {
  RailState& state = rails_[rail];
  const QupaRailTable& t = *state.table;
  const uint8_t ignored = rail == kVDDC ? kBit5 : 0;
  const uint8_t code = ReadRegulator(t.i2cLine, t.i2cAddress, t.i2cRegister, false) | ignored;
  if (code == kNoAnswer) return 0.0;
  for (uint32_t k = 0; k < t.codes.size(); ++k) {
    if ((t.codes[k] | ignored) == code) {
      state.index = static_cast<int>(k * t.entrySize);
      return Volts(t.Millivolts(k));
    }
  }
  return 0.0;
}

double CQupaBIOSVoltageControl::Get(Rail rail, uint8_t mask) {
  RailState& state = rails_[rail];
  // On the object path the supported flag is not consulted; only the presence of an object
  // decides. mask reaches only the I2C comparison.
  if (useObjectTable_) return state.object ? GetVoltageSetting(*state.object, &state.index, mask) : 0.0;
  return Supported(rail) && state.table ? GetRailSetting(rail) : 0.0;
}

// Both setters answer StatusNotSupported when the image lacks table 67. The check runs after the
// request's entry has been located and stored.
bool CQupaBIOSVoltageControl::HasSetVoltageTable() {
  return QupaCommandTableOffset(device->GetRomImage(), kQupaSetVoltage) != 0;
}

// With VIDs, the request's entry is located and stored (kNoIndex when none), and a request outside
// every entry fails before the range and table checks. Without VIDs only the range check applies
// and the index is left as it was. The command receives millivolts, not the entry, and counts as
// done only when it answers 1.
int CQupaBIOSVoltageControl::SetVoltageLevel(const QupaVoltageObject& object, int* index, double volts,
                                             uint8_t type) {
  const std::optional<uint32_t> millivolts = QupaRequestMillivolts(volts);
  if (!object.vids.empty()) {
    const auto entry = LastEntryHolding(millivolts, static_cast<uint32_t>(object.vids.size()), object.baseLevel,
                                        object.step);
    *index = entry ? static_cast<int>(*entry) : kNoIndex;
    if (!entry) return StatusFail;
  }
  if (!millivolts) return StatusFail;
  if (!HasSetVoltageTable()) return StatusNotSupported;
  const int16_t sent = QupaSetVoltageLevel(device->GetDeviceData(), type, static_cast<uint16_t>(*millivolts));
  return sent == 1 ? StatusOk : StatusFail;
}

int CQupaBIOSVoltageControl::SetRailLevel(Rail rail, double volts) {
  RailState& state = rails_[rail];
  const QupaRailTable& t = *state.table;
  const std::optional<uint32_t> millivolts = QupaRequestMillivolts(volts);
  // Entry 0's millivolts serve as the base. Example: entry 0 at 900 mV and step 25 put 940 mV in
  // [925, 950), which is entry 1.
  const auto entry = LastEntryHolding(millivolts, static_cast<uint32_t>(t.codes.size()), t.Millivolts(0), t.step);
  state.index = entry ? static_cast<int>(*entry * t.entrySize) : kNoIndex;
  if (!entry) return StatusFail;
  if (!HasSetVoltageTable()) return StatusNotSupported;
  DeviceData* handle = device->GetDeviceData();
  // Revision 2 sends millivolts. Revision 1 sends the entry number, not the k × entrySize index.
  // Any other revision fails after the index has been stored.
  switch (QupaRomHeaderContentRevision(device->GetRomImage())) {
    case kSetByLevel:
      return QupaSetVoltageLevel(handle, TypeOf(rail), static_cast<uint16_t>(*millivolts)) == 1 ? StatusOk
                                                                                                  : StatusFail;
    case kSetByIndex:
      return QupaSetVoltageByIndex(handle, TypeOf(rail), static_cast<uint8_t>(*entry)) == 1 ? StatusOk
                                                                                             : StatusFail;
    default:
      Trace("SetVoltage() - no set-voltage form for this content revision");
      FlushLog();
      return StatusFail;
  }
}

// The command's type is the rail number + 1, e.g. VDDC gives 1 and the type-4 rail gives 4.
int CQupaBIOSVoltageControl::Set(Rail rail, double volts) {
  RailState& state = rails_[rail];
  if (useObjectTable_) {
    return state.object ? SetVoltageLevel(*state.object, &state.index, volts, TypeOf(rail)) : StatusFail;
  }
  return Supported(rail) && state.table ? SetRailLevel(rail, volts) : StatusFail;
}

// Only GetVDDC checks the supported flag before dispatching. The type-4 getter passes kType4Mask,
// so bit 5 of its regulator code is ignored.
double CQupaBIOSVoltageControl::GetVDDC(uint32_t) { return hasVDDC ? Get(kVDDC, kAllBits) : 0.0; }
int CQupaBIOSVoltageControl::SetVDDC(double volts, uint32_t) { return Set(kVDDC, volts); }
double CQupaBIOSVoltageControl::GetMVDDC() { return Get(kMVDDC, kAllBits); }
int CQupaBIOSVoltageControl::SetMVDDC(double volts) { return Set(kMVDDC, volts); }
double CQupaBIOSVoltageControl::GetType3Voltage() { return Get(kType3, kAllBits); }
int CQupaBIOSVoltageControl::SetType3Voltage(double volts) { return Set(kType3, volts); }
double CQupaBIOSVoltageControl::GetType4Voltage() { return Get(kType4, kType4Mask); }
int CQupaBIOSVoltageControl::SetType4Voltage(double volts) { return Set(kType4, volts); }

}  // namespace devlib
