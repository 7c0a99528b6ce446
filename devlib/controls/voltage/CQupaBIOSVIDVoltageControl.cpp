/*
 * Controls VDDC through GPIO VID pins described by a voltage object in the ROM image's data
 * tables. The constructor keeps the VDDC GPIO object, if any, and builds a VID-to-millivolt map
 * from its entry list. Reading decodes the pins' VID through that map, or through the base and
 * step formula when the list is empty, and setting picks a VID the same way in reverse. A request
 * for the maximum VDDC goes through the set-voltage command table instead.
 */
#include "devlib/controls/voltage/CQupaBIOSVIDVoltageControl.h"

#include <algorithm>
#include <utility>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

constexpr const char* kOwner = "CQupaBIOSVIDVoltageControl";
// The formula path climbs at most this many steps.
constexpr uint32_t kMaxFormulaSteps = 32;
// The set-voltage parameter block that asks for the highest allowed VDDC:
// {6, 0, usVoltageLevel 0}; the level comes back in bits 16-31.
constexpr uint32_t kMaxVDDCRequest = 6;

// Adds the owner-name prefix and returns the stream for chaining; it does not flush.
std::ostream& Line(const char* text) { return LogStream() << kOwner << "::" << text; }

}  // namespace

CQupaBIOSVIDVoltageControl::CQupaBIOSVIDVoltageControl(CGraphicsDevice* device) : CVoltageControl(device) {
  const uint8_t* image = device->GetRomImage();
  std::ostream& log = LogStream();
  log << "qupa_comm_tbl_header->ucTableContentRevision = " << std::dec << int{QupaRomHeaderContentRevision(image)}
      << std::endl;
  log << "qupa_comm_tbl_header->ucTableFormatRevision = " << int{QupaRomHeaderFormatRevision(image)} << std::endl;
  // An offset of 0 means the table is absent, so neither its size nor any object is read.
  const uint32_t table = QupaDataTableOffset(image, kQupaVoltageObjectInfo);
  log << "voltage_object_info_ptr = 0x" << HexManipulator << table << std::endl;
  const uint16_t size = table == 0 ? 0 : QupaWord(image, table);
  if (table != 0) log << "VoltageObjectInfoSize = " << std::dec << size << std::endl;
  if (size != 0) {
    useObjectTable_ = true;
    log << "Object Info Table being used, pVoltageObjectInfo = 0x" << HexManipulator << table << std::endl;
    for (QupaVoltageObject& object : ReadQupaVoltageObjects(image, table)) {
      log << "ucVoltageType = " << std::dec << int{object.type} << std::endl;
      log << "pQupaVoltageObject->asControl.ucVoltageControlId  = 0x" << LogHex2 << int{object.controlId}
          << std::endl;
      // Each matching object replaces the one before it, so when there are several VDDC GPIO
      // objects the last one is kept.
      if (object.type == kQupaVoltageVDDC && object.IsGpio()) {
        vddc_ = std::move(object);
        hasVDDC = true;
      }
    }
  }
  if (vddc_) {
    TraceObject(*vddc_);
    BuildVidMap(*vddc_);
  }
  log << "CQupaBIOSVIDVoltageControl::CQupaBIOSVIDVoltageControl()" << std::endl;
  log << "UseQupaVoltageObjectTable = " << std::dec << useObjectTable_ << std::endl;
  log << "VDDCSupported = " << hasVDDC << std::endl;
  FlushLog();
}

void CQupaBIOSVIDVoltageControl::TraceObject(const QupaVoltageObject& object) {
  std::ostream& log = LogStream();
  log << "ucVoltageType = 0x" << LogHex2 << int{object.type} << std::endl;
  log << "ucSize        = 0x" << LogHex2 << int{object.size} << std::endl;
  log << "asControl.ucVoltageControlId      = 0x" << LogHex2 << int{object.controlId} << std::endl;
  log << "asControl.ucVoltageControlOffset  = 0x" << LogHex2 << int{object.i2cRegister} << std::endl;
  log << "asControl.usGpioPin_AIndex        = 0x" << LogHex4 << object.gpioIndex << std::endl;
  log << "asControl.ucVoltageControlI2cLine = 0x" << LogHex2 << int{object.i2cLine} << std::endl;
  log << "asControl.ucVoltageControlAddress = 0x" << LogHex2 << int{object.i2cAddress} << std::endl;
  // Stops at the first shift not below kQupaRegisterBits, so only the leading shifts are traced.
  for (size_t i = 0; i < object.gpioShifts.size() && object.gpioShifts[i] < kQupaRegisterBits; ++i) {
    log << "asControl.ucGpioPinBitShift[" << std::dec << i << "] = 0x" << LogHex2 << int{object.gpioShifts[i]}
        << std::endl;
  }
  log << "asFormula.ucBaseVID               = 0x" << LogHex2 << int{object.baseVid} << std::endl;
  log << "asFormula.ucFlag                  = 0x" << LogHex2 << int{object.flag} << std::endl;
  log << "asFormula.ucNumOfVoltageEntries   = 0x" << LogHex2 << object.vids.size() << std::endl;
  log << "asFormula.usVoltageBaseLevel      = 0x" << LogHex4 << object.baseLevel << std::endl;
  log << "asFormula.usVoltageStep           = 0x" << LogHex4 << object.step << std::endl;
}

// Entry i stands for baseLevel + i × step millivolts. A VID equal to the one just before it is
// skipped, so the first entry of a run keeps its level, while a VID that recurs further on
// overwrites it. With base 800, step 25 and VIDs {0x10, 0x10, 0x11}, 0x10 maps to 800 and 0x11 to
// 850.
void CQupaBIOSVIDVoltageControl::BuildVidMap(const QupaVoltageObject& object) {
  for (size_t i = 0; i < object.vids.size(); ++i) {
    if (i > 0 && object.vids[i] == object.vids[i - 1]) continue;
    const uint32_t millivolts = object.baseLevel + static_cast<uint32_t>(i) * object.step;
    vidMap_[object.vids[i]] = millivolts;
    LogStream() << "CQupaBIOSVIDVoltageControl::VID mapping - VID = 0x" << LogHex2 << int{object.vids[i]}
                << ", voltage = " << std::dec << millivolts << std::endl;
  }
}

double CQupaBIOSVIDVoltageControl::GetVDDC(uint32_t flags) {
  Line("GetVDDC() - flags = 0x") << HexManipulator << flags << std::endl;
  FlushLog();
  if (!hasVDDC) return 0.0;
  // Only when hasVDDC is set does the maximum get read, and it comes from the command table rather
  // than from the GPIO object.
  if (flags & kMaxVDDCFlag) return GetMaxVDDC();
  return GetVoltageSetting(vddc_ ? &*vddc_ : nullptr);
}

// Fails without an object table or a VDDC object; the flags are ignored.
int CQupaBIOSVIDVoltageControl::SetVDDC(double volts, uint32_t) {
  if (!useObjectTable_ || !vddc_) return StatusFail;
  return SetVoltageSetting(&*vddc_, volts);
}

double CQupaBIOSVIDVoltageControl::GetVoltageSetting(const QupaVoltageObject* object) {
  if (object == nullptr) return 0.0;
  LogStream() << "pQupaVoltageObject->asControl.ucVoltageControlId == " << std::dec << int{object->controlId}
              << std::endl;
  if (!object->IsGpio()) return 0.0;
  Line("GetVoltageSetting() - getting VDDC via GPIO") << std::endl;
  const uint32_t vid = ReadQupaGpioVid(*device, *object, kOwner);
  // Without an entry list the VID is decoded by formula in signed arithmetic. Base VID 2, step 25,
  // base 800 mV and VID 6 give (6 - 2) × 25 + 800 = 900 mV, which is 0.9 V.
  if (object->vids.empty()) {
    return static_cast<double>((int64_t{vid} - object->baseVid) * object->step + object->baseLevel) / 1000.0;
  }
  const auto found = vidMap_.find(vid);
  // A VID the map does not hold reads as 0.0.
  if (found == vidMap_.end()) return 0.0;
  Line("GetVoltageSetting() - vid of 0x") << LogHex2 << vid << " found in the VID to VDDC map, it matches VDDC = "
                                          << std::dec << found->second << std::endl;
  FlushLog();
  return found->second / 1000.0;
}

// Picks the highest mapped level not above the target, or the lowest level when every level is
// above it, then the VID holding that level; when several hold it, the last key visited wins. With
// {0x10: 800, 0x11: 850, 0x12: 900}, 870 mV gives 0x11 and 700 mV gives 0x10.
std::optional<uint32_t> CQupaBIOSVIDVoltageControl::MapVid(uint32_t target) {
  Line("SetVoltageSetting() - using VID to VOLT map") << std::endl;
  std::optional<uint32_t> match;
  uint32_t highest = 0;
  uint32_t lowest = UINT32_MAX;
  for (const auto& [vid, millivolts] : vidMap_) {
    Line("SetVoltageSetting() - p.first  = ") << std::dec << vid << std::endl;
    Line("SetVoltageSetting() - p.second  = ") << std::dec << millivolts << std::endl;
    if (millivolts <= target && (!match || millivolts > *match)) match = millivolts;
    highest = std::max(highest, millivolts);
    lowest = std::min(lowest, millivolts);
  }
  if (!match) match = lowest;
  Line("SetVoltageSetting() - Matching Volt = ") << *match << std::endl;
  Line("SetVoltageSetting() - Max Volt = ") << highest << std::endl;
  Line("SetVoltageSetting() - Min Volt = ") << lowest << std::endl;
  std::optional<uint32_t> vid;
  for (const auto& [key, millivolts] : vidMap_) {
    if (millivolts == *match) vid = key;
  }
  return vid;
}

std::optional<uint32_t> CQupaBIOSVIDVoltageControl::FormulaVid(const QupaVoltageObject& object, uint32_t target) {
  uint32_t n = 0;
  // Counts steps until baseLevel + n × step reaches the target, rounding up where the map path
  // rounds down. Base 800, step 25 and 860 mV give n = 3 (875 mV), so the VID is baseVid + 3. A
  // target at or below the base gives baseVid. A step of 0 never climbs and ends in nullopt after
  // 32 tries.
  for (uint32_t level = object.baseLevel; level < target; level = n * object.step + object.baseLevel) {
    if (++n > kMaxFormulaSteps) {
      Line("SetVoltageSetting() - more than 32 steps up to the target") << std::endl;
      return std::nullopt;
    }
  }
  return n + object.baseVid;
}

int CQupaBIOSVIDVoltageControl::SetVoltageSetting(const QupaVoltageObject* object, double volts) {
  if (object == nullptr || !object->IsGpio()) return StatusFail;
  Line("SetVoltageSetting() - setting VDDC via GPIO") << std::endl;
  const std::optional<uint32_t> target = QupaRequestMillivolts(volts);
  if (!target) {
    Line("SetVoltageSetting() - request out of range") << std::endl;
    FlushLog();
    return StatusFail;
  }
  Line("SetVoltageSetting() - target Voltage = ") << std::dec << *target << std::endl;
  // The map is filled only from the entry list, so this choice mirrors the read path's choice
  // between map and formula.
  const std::optional<uint32_t> vid = vidMap_.empty() ? FormulaVid(*object, *target) : MapVid(*target);
  FlushLog();
  if (!vid) return StatusFail;
  // Only a VID found above is written.
  return WriteQupaGpioVid(*device, *object, *vid, kOwner) ? StatusOk : StatusFail;
}

double CQupaBIOSVIDVoltageControl::GetMaxVDDC() {
  Line("GetMaxVDDC()") << std::endl;
  Line("GetMaxVDDC() - QUPABIOS command table rev = ") << std::dec
                                                        << int{QupaRomHeaderContentRevision(device->GetRomImage())}
                                                        << std::endl;
  // The single parameter word carries the request in and comes back holding the level in its upper
  // 16 bits.
  uint32_t block[1] = {kMaxVDDCRequest};
  Line("GetMaxVDDC() - calling command table") << std::endl;
  Line("GetMaxVDDC() - SetVoltage index into master table = ") << int{kQupaSetVoltage} << std::endl;
  FlushLog();
  QupaParserParams params{block, 1, nullptr};
  // The command table's result is only traced; success is judged by the returned level.
  const int16_t result = ExecuteQupaCommandTable(device->GetDeviceData(), &params, kQupaSetVoltage);
  const uint32_t level = block[0] >> 16;
  Line("GetMaxVDDC() - result = ") << result << std::endl;
  Line("GetMaxVDDC() - usVoltageLevel = ") << level << std::endl;
  FlushLog();
  // A returned level of 0 answers 0.0. Any other level is millivolts turned into volts: 1200 gives
  // 1.2 V.
  if (level == 0) return 0.0;
  Line("GetMaxVDDC() - successful, max_vddc = ") << level << std::endl;
  return level / 1000.0;
}

}  // namespace devlib
