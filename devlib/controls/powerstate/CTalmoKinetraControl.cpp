/*
 * Builds the TX10 power-state control from the video BIOS image and applies its modes itself. The
 * constructor copies the power-state table into a shared CKinetraTable, fills the device's state
 * list with its VDDC values, and keeps a bounded view of the ASIC-profiling table. SetKTMode takes
 * clocks and voltage from a clock-info entry, the 3D state or the 2D state, replaces the 3D
 * voltage through GetLeakageVoltage, and records the applied mode in the scratch register that
 * GetKTMode reads back. DescribeKTMode prints either the table's state text or the profiling table
 * with a fresh eFuse read.
 */
#include "devlib/controls/powerstate/CTalmoKinetraControl.h"

#include <ios>
#include <sstream>
#include <stdexcept>

#include "devlib/controls/clock/CClockControl.h"
#include "devlib/controls/powerstate/KinetraTableText.h"
#include "devlib/controls/voltage/CVoltageControl.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceData.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

constexpr const char* kConstructFailed =
    "CTalmoKinetraControl::CTalmoKinetraControl() - failed to  construct kinetra table";

// eFuse registers.
constexpr uint32_t kFuseAddress = 0x110;
constexpr uint32_t kFuseReadBit = 0x4;
constexpr uint32_t kFuseStatus = 0x11C;
constexpr uint32_t kFuseDone = 0x80;
constexpr uint32_t kFuseData = 0x13C;
constexpr uint32_t kFusePolls = 1000;
constexpr uint32_t kDefaultFuseBase = 0xA80;

// Fields of the ASIC-profiling table.
constexpr uint32_t kProfFormat = 2;
constexpr uint32_t kProfContent = 3;
constexpr uint32_t kProfVoltageProfile = 4;
constexpr uint32_t kProfVoltageSize = 6;
constexpr uint32_t kProfFuseBase = 8;
constexpr uint32_t kProfFuseIds = 10;
constexpr uint32_t kProfRows = 26;
constexpr uint32_t kLeakageBits = 8;
constexpr uint32_t kLeakageRows = 16;
constexpr uint32_t kLastLeakageRow = 255;

// The clock-info entries of a discrete table the control copies.
constexpr uint32_t kClockInfoEntries = 16;

// A negative mode with a nonzero low half is the 3D state: -1 (0xFFFFFFFF) is 3D, while 0x80000000
// has a zero low half and falls to the 2D branch of SetKTMode.
bool Is3D(int32_t mode) { return mode < 0 && (mode & 0xFFFF) != 0; }

// Flushes after each line, so every trace reaches the log as soon as it is written.
void Trace(const std::string& text) {
  LogStream() << text << std::endl;
  FlushLog();
}

}  // namespace

CTalmoKinetraControl::CTalmoKinetraControl(CDevice* device) : device_(device) {
  uint8_t* image = device->GetRomImage();
  const uint8_t* table = GetQupaKinetraTable(image);
  if (table == nullptr) throw std::runtime_error(kConstructFailed);
  // The bytes from the table to the end of the image buffer, passed as the limit of the copy.
  const auto available = static_cast<uint32_t>(kQupaImageSize - (table - image));
  try {
    table_ = std::make_shared<CKinetraTable>(table, KinetraCopyLength(table, available, kClockInfoEntries));
  } catch (...) {
    table_.reset();
    // Empties the device's state list before the throw, so no states remain for a control that was
    // never built.
    device->GetStateList().clear();
    throw std::runtime_error(kConstructFailed);
  }
  table_->GetVDDCList(device->GetStateList());
  if (const uint8_t* profiling = GetAsicProfilingInfoTable(image)) {
    // The view ends with the image buffer, so any profiling read beyond it yields 0.
    profiling_ = KinetraBytes(profiling, static_cast<uint32_t>(kQupaImageSize - (profiling - image)));
  }
  int32_t index = 0;
  // Only a table with a state named "3D" sets the 3D capability; the index found is not used.
  if (table_->FindState("3D", &index) == StatusOk) {
    device->GetDeviceData()->capabilities |= kCapability3DPerformanceState;
  }
}

// Returns the raw scratch register, which holds the mode SetKTMode last applied in full.
int CTalmoKinetraControl::GetKTMode(int32_t* mode) {
  *mode = static_cast<int32_t>(device_->ReadReg32(scratch_));
  return StatusOk;
}

bool CTalmoKinetraControl::SetVoltage(uint32_t millivolts) {
  CVoltageControl* voltage = device_->GetVoltageControl();
  if (voltage == nullptr || !voltage->HasVDDC()) {
    // A device without VDDC control counts as success, so SetKTMode still sets the clocks and
    // records the mode.
    Trace("CTalmoKinetraControl::SetKTMode - no VDDC control, voltage left as it is");
    return true;
  }
  // Millivolts to volts: 1150 mV passes 1.15.
  return voltage->SetVDDC(millivolts / 1000.0, 0) == StatusOk;
}

bool CTalmoKinetraControl::SetClocks(uint32_t engine, uint32_t memory) {
  int32_t engineOut = 0;
  int32_t memoryOut = 0;
  return device_->GetClockControl()->SetClocks(static_cast<int32_t>(engine), &engineOut,
                                               static_cast<int32_t>(memory), &memoryOut, 0) == StatusOk;
}

int CTalmoKinetraControl::SetKTMode(int32_t mode) {
  uint32_t engine = 0;
  uint32_t memory = 0;
  uint32_t vddc = 0;
  if (mode >= 0) {
    // A numbered mode is its low 16 bits: 0x40000003 applies clock-info entry 3.
    const auto n = static_cast<uint16_t>(mode & 0xFFFF);
    engine = table_->GetClockInfoEngineClock(n);
    memory = table_->GetClockInfoMemoryClock(n);
    vddc = table_->GetClockInfoVDDC(n);
  } else if (Is3D(mode)) {
    engine = table_->Get3DEngineClock();
    memory = table_->Get3DMemoryClock();
    vddc = table_->Get3DVDDC();
    // Only the 3D state gets the leakage voltage; numbered and 2D states keep the table's VDDC.
    if (HasLeakageTable()) vddc = GetLeakageVoltage(vddc);
  } else {
    engine = table_->Get2DEngineClock();
    memory = table_->Get2DMemoryClock();
    vddc = table_->Get2DVDDC();
  }
  // Any zero value fails the mode before a rail or register is touched.
  if (engine == 0 || memory == 0 || vddc == 0) return StatusFail;
  if (device_->GetClockControl() == nullptr) return StatusFail;

  // With &&, a first step that fails skips the second, and the mode is then not recorded.
  const bool applied = mode >= 0 || Is3D(mode) ? SetVoltage(vddc) && SetClocks(engine, memory)
                                               : SetClocks(engine, memory) && SetVoltage(vddc);
  if (!applied) return StatusFail;
  device_->WriteReg32(scratch_, static_cast<uint32_t>(mode));
  return StatusOk;
}

bool CTalmoKinetraControl::HasLeakageTable() const {
  const uint32_t format = profiling_.Byte(kProfFormat);
  const uint32_t content = profiling_.Byte(kProfContent);
  // Revision 2.0 gives false, 2.1 and 3.0 give true; without byte 0 in the view it is false.
  return profiling_.Holds(0, 1) && ((content != 0 && format > 1) || format > 2);
}

std::optional<uint32_t> CTalmoKinetraControl::ReadFuseWord(uint32_t address) {
  device_->WriteReg32(kFuseAddress, address);
  device_->WriteReg32(kFuseAddress, address | kFuseReadBit);
  for (uint32_t poll = 0; poll < kFusePolls; ++poll) {
    if (device_->ReadReg32(kFuseStatus) & kFuseDone) return device_->ReadReg32(kFuseData);
    device_->Delay(1);
  }
  Trace("CTalmoKinetraControl::ReadASICLeakageID - eFuse read did not finish");
  return std::nullopt;
}

std::optional<uint8_t> CTalmoKinetraControl::ReadLeakageID() {
  // Without a profiling table the ID is 0, not a failed read.
  if (!profiling_.Holds(0, 1)) return 0;
  const uint32_t format = profiling_.Byte(kProfFormat);
  const uint32_t content = profiling_.Byte(kProfContent);
  // A table of revision 2.1 has leakage rows but reads with the default base.
  const bool ownBase = (content > 1 && format > 1) || format > 2;
  // Revisions 2.2 and later, and 3.0 and later, take the base from the word at offset 8; older
  // ones use 0xA80.
  const auto base = static_cast<int32_t>(ownBase ? profiling_.Word(kProfFuseBase) : kDefaultFuseBase);
  uint8_t id = 0;
  for (uint32_t bit = 0; bit < kLeakageBits; ++bit) {
    const uint32_t fuse = profiling_.Word(kProfFuseIds + 2 * bit);
    // Fuse 0xA80 + 70 with the default base is 32-bit word 2, so word is 8 and the eFuse address
    // 128, and fuse & 31 picks bit 6 of the data.
    const int32_t word = (static_cast<int32_t>(fuse) - base) / 32 * 4;
    const std::optional<uint32_t> data = ReadFuseWord(static_cast<uint32_t>(word * 16));
    if (!data) return std::nullopt;
    // The table's n-th fuse entry gives bit n of the ID.
    id |= static_cast<uint8_t>(((*data >> (fuse & 31)) & 1) << bit);
  }
  return id;
}

// A failed read shows as ID 0, the same as fuses that read 0.
uint8_t CTalmoKinetraControl::ReadASICLeakageID() { return ReadLeakageID().value_or(0); }

uint32_t CTalmoKinetraControl::GetLeakageVoltage(uint32_t defaultVddc) {
  if (!HasLeakageTable()) return defaultVddc;
  const std::optional<uint8_t> id = ReadLeakageID();
  if (!id) return defaultVddc;
  // Rows are 4 bytes from offset 26: the ID byte, then the voltage word at +2. Chip ID 5 with row
  // IDs 3, 7, 12 takes the second row's voltage.
  for (uint32_t row = 0; row < kLeakageRows; ++row) {
    const uint32_t at = kProfRows + 4 * row;
    if (profiling_.Byte(at) >= *id) return profiling_.Word(at + 2);
  }
  return defaultVddc;
}

std::string CTalmoKinetraControl::ProfilingText() {
  const KinetraBytes& p = profiling_;
  std::ostringstream text;
  text << "           -= ASIC Profiling Info =-" << std::endl;
  text << "                Table Rev = " << p.Byte(kProfFormat) << "." << p.Byte(kProfContent) << std::endl;
  text << "               Table Size = " << p.Word(0) << std::endl;
  text << " Voltage Table Profile ID = " << p.Byte(kProfVoltageProfile) << std::endl;
  text << "       Voltage Table Size = " << p.Word(kProfVoltageSize) << std::endl;
  for (uint32_t row = 0; row < kLeakageRows; ++row) {
    const uint32_t at = kProfRows + 4 * row;
    text << "           Leakage ID [" << row << "] = " << p.Byte(at) << std::endl;
    text << "              Voltage [" << row << "] = " << p.Word(at + 2) * 0.001 << " V" << std::endl;
    // A row with ID 255 is printed and ends the list; without one all 16 rows are printed.
    if (p.Byte(at) == kLastLeakageRow) break;
  }
  for (uint32_t bit = 0; bit < kLeakageBits; ++bit) {
    text << "              Fuse ID (" << bit << ") = " << p.Word(kProfFuseIds + 2 * bit) << std::endl;
  }
  text << std::endl;
  // uint32_t{} prints the ID as a number, not a character.
  text << " Leakage ID from ASIC = " << uint32_t{ReadASICLeakageID()} << std::endl;
  // Each ID step is 0.125 A, so ID 16 shows 2 A; this reads the eFuses a second time.
  text << " ASIC Leakage current = " << ReadASICLeakageID() * 0.125 << " A" << std::endl;
  return text.str();
}

// Bit 30 asks for the profiling text in the numbered modes only: every 3D
// and 2D mode has it set as well.
int CTalmoKinetraControl::DescribeKTMode(std::string& text, int32_t mode, int32_t verbose) {
  // Negative modes and modes without bit 30 get the table's own state text.
  if (mode < 0 || !(mode & kProfilingMode)) return table_->DescribeState(text, mode, verbose);
  if (!profiling_.Holds(0, 1)) return StatusFail;
  text = ProfilingText();
  return StatusOk;
}

std::ostream* CTalmoKinetraControl::DumpKinetraTable(std::ostream& os) {
  if (!table_) return nullptr;
  return &devlib::DumpKinetraTable(os, *table_);
}

}  // namespace devlib
