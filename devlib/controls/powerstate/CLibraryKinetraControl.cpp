/*
 * Switches power states through the power-management library and prints DPM status from the
 * registers. The constructor imports the video BIOS's table and creates an unstarted shared
 * Library. Every library-backed call first goes through InitializeHardwareManager, which may load
 * the RLC microcode and start the library. SetKTMode copies each library entry into its own buffer
 * and picks one with TargetEntry. SwitchTo then resets the clocks to the boot defaults, restarts
 * DPM and moves from entry 0 to the target. It records the target in the scratch register that
 * GetKTMode reads back, and it adjusts the PCIe lanes. PrintStatus works without the library.
 */
#include "devlib/controls/powerstate/CLibraryKinetraControl.h"

#include <cstddef>
#include <ios>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "devlib/controls/clock/CClockControl.h"
#include "devlib/controls/powerstate/CKinetraTableTN20.h"
#include "devlib/controls/powerstate/KinetraTableText.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceData.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/core/QupaImage.h"
#include "power/core/KHM_EntryPoints.h"
#include "power/KT_Instance.h"

namespace devlib {
namespace {

constexpr uint32_t kRlcRunning = 0x1;
constexpr uint32_t kInterruptBit1 = 1u << 1;
// These interrupt bits are cleared while the microcode loads; only these two are set again
// afterwards.
constexpr uint32_t kInterruptBits19And20 = 1u << 19 | 1u << 20;
constexpr uint32_t kDpmEnabled = 0x1;
constexpr uint32_t k3DPerformanceFlag = 1u << 7;
// A target whose internalFlags equal exactly this value has DPM disabled once the switch
// completes.
constexpr uint32_t kPlainBootFlags = 1;
// The TN20 and discrete constants are passed to KinetraCopyLength as the entry figure and differ:
// 16 here, 20 for TN20.
constexpr uint32_t kDiscreteClockEntries = 16;
constexpr uint32_t kTN20ClockEntries = 20;

// LevelName indexes this table, so level 0 is LOW and level 3 is CTXSW.
constexpr const char* kLevelNames[] = {"LOW", "MEDIUM", "HIGH", "CTXSW"};
constexpr uint32_t kSclkSteps = 20;
constexpr uint32_t kMemoryLevels = 4;
constexpr uint32_t kVidLevels = 4;

struct GlobalControlRow {
  const char* label;
  bool inverted;  // "OFF" when the bit is set
};
// The order must match Family::globalControls, which supplies the register bit for each row.
constexpr GlobalControlRow kGlobalControlLabels[CLibraryKinetraControl::kGlobalControlRows] = {
    {"                        ACPI : ", false}, {"          Thermal Protection : ", true},
    {"                   GEN2 PCIE : ", false}, {"Dynamic Spread Spectrum Ctrl : ", false},
    {"       Back bias DPM control : ", false}, {"                    QVP SCLK : ", false},
    {"                   IDCT SCLK : ", false}, {"       SCLK Power Management : ", true},
    {"       MCLK Power Management : ", true},  {"    Voltage Power Management : ", false},
    {"           Dynamic GFX clock : ", false},
};

struct StatusLine {
  const char* label;
  bool named;  // the field is a level, printed by name
};
// The order must match Family::statusFields. Named lines pass the extracted field to LevelName.
constexpr StatusLine kStatusLabels[CLibraryKinetraControl::kStatusFields] = {
    {"         CURRENT STATE : ", true},  {"          TARGET STATE : ", true},  {"       DPM ENTRY STATE : ", true},
    {"    CURRENT SCLK INDEX : ", false}, {"    CURRENT MCLK INDEX : ", false}, {"     CURRENT VID INDEX : ", false},
    {"      CURRENT ACTIVITY : ", false},
};

// 8-byte aligned, zero-filled storage of at least `bytes` bytes.
std::unique_ptr<uint64_t[]> Storage(size_t bytes) {
  // The byte count is rounded up to whole uint64_t words, so 13 bytes gives 2 words (16 bytes).
  // make_unique<T[]> value-initializes, so every byte starts at zero.
  return std::make_unique<uint64_t[]>((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
}

// The buffer's start is viewed as a KT_PowerState. The caller must size it to cover at least the
// fields read through it.
KT_PowerState* StateOf(const std::unique_ptr<uint64_t[]>& storage) {
  return reinterpret_cast<KT_PowerState*>(storage.get());
}

// Returns the state's hardware part, which SetKTMode sizes with KHM_GetPowerStateSize. This is
// what the KHM calls receive.
const void* HardwareOf(const std::unique_ptr<uint64_t[]>& storage) { return StateOf(storage)->hardware; }

}  // namespace

// The library instance the copies of a control share: started at most once
// at a time, stopped by the last owner.
class CLibraryKinetraControl::Library {
 public:
  // The instance storage is sized by the library and zero-filled before the library sees it.
  Library() : storage_(Storage(KT_GetInstanceSize())) {}
  ~Library() {
    // Only a start that succeeded is undone. A failed or already-undone start leaves nothing to
    // release.
    if (started_) KT_UnInitialize(instance());
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  KT_Instance* instance() { return reinterpret_cast<KT_Instance*>(storage_.get()); }
  KHM_HwMgr* hwMgr() { return instance()->hwMgr; }
  bool started() const { return started_; }
  // KT_Initialize's result. A start without a hardware manager is undone.
  uint8_t Start() {
    // There are three outcomes. OK with an active instance and a hardware manager marks the
    // library started. OK without them is uninitialized again, so the next call starts fresh. A
    // failure is left as is. The raw result is returned either way.
    const uint8_t r = KT_Initialize(instance(), 0);
    if (r == KT_Result_OK && instance()->active == 1 && instance()->hwMgr != nullptr) {
      started_ = true;
    } else if (r == KT_Result_OK) {
      KT_UnInitialize(instance());
    }
    return r;
  }

 private:
  std::unique_ptr<uint64_t[]> storage_;
  bool started_ = false;
};

CLibraryKinetraControl::CLibraryKinetraControl(CDevice* device, const Family& family)
    : device_(device), family_(&family) {
  // With the name "X", the prefix is "X::X() - ".
  const std::string prefix = std::string(family.name) + "::" + family.name + "() - ";
  Trace(prefix + "obtain kinetra table");
  uint8_t* image = device->GetRomImage();
  const uint8_t* table = GetQupaKinetraTable(image);
  if (table == nullptr) {
    Trace(prefix + "cannot locate kinetra table");
    throw std::runtime_error(prefix + "cannot locate kinetra table");
  }
  const bool tn20 = CChipFamily(device).IsTN20();
  // This counts the bytes from the table to the end of the ROM image, which caps what
  // KinetraCopyLength may copy.
  const auto available = static_cast<uint32_t>(kQupaImageSize - (table - image));
  const uint32_t length = KinetraCopyLength(table, available, tn20 ? kTN20ClockEntries : kDiscreteClockEntries);
  Trace(prefix + "building kinetra table");
  try {
    if (tn20) {
      table_ = std::make_shared<CKinetraTableTN20>(table, length);
    } else {
      table_ = std::make_shared<CKinetraTable>(table, length);
    }
  } catch (...) {
    table_.reset();
    device->GetStateList().clear();
    throw std::runtime_error(prefix + "failed to  construct kinetra table");
  }
  // The device's state list is filled from the imported table's VDDC values only after the table
  // was built.
  table_->GetVDDCList(device->GetStateList());
  library_ = std::make_shared<Library>();
  Trace(prefix + "loading RLC ucode");
  // The load is unforced, so an RLC that already runs is left alone. Other families load in
  // InitializeHardwareManager instead.
  if (family.loadsAtConstruction) LoadRLCMicrocode(false);
  int32_t index = 0;
  // The device advertises the 3D performance capability only when the BIOS table has a state named
  // "3D".
  if (table_->FindState("3D", &index) == StatusOk) {
    device->GetDeviceData()->capabilities |= kCapability3DPerformanceState;
  }
}

void CLibraryKinetraControl::Trace(const std::string& text) const {
  LogStream() << text << std::endl;
  FlushLog();
}

bool CLibraryKinetraControl::InitializeHardwareManager() {
  // The microcode check runs on every call, before any start attempt.
  if (!family_->loadsAtConstruction) LoadRLCMicrocode(false);
  if (!library_->started()) {
    const uint8_t r = library_->Start();
    Trace(std::string(family_->name) + "::InitializeHardwareManager() - KT_Initialize() = " +
          static_cast<char>(r));
  }
  // A failed start returns false here, and the next call tries again.
  return library_->started();
}

int CLibraryKinetraControl::LoadRLCMicrocode(bool force) {
  // Every path returns 1, including this early exit when the RLC already runs and force is false.
  if ((device_->ReadReg32(kRlcControl) & kRlcRunning) != 0 && !force) return 1;
  // The RLC is stopped and interrupt bits 1, 19 and 20 are masked before the microcode words are
  // written.
  device_->WriteReg32(kRlcControl, 0);
  const uint32_t interrupts = device_->ReadReg32(kCpInterruptControl) & ~(kInterruptBit1 | kInterruptBits19And20);
  device_->WriteReg32(kCpInterruptControl, interrupts);
  device_->WriteReg32(kRlcUcodeAddress, 0);
  for (uint32_t i = 0; i < family_->microcode.size(); ++i) {
    // Each word is written at its own index, setting the address before the data. The address is
    // reset to 0 before the RLC is started again.
    device_->WriteReg32(kRlcUcodeAddress, i);
    device_->WriteReg32(kRlcUcodeData, family_->microcode[i]);
  }
  device_->WriteReg32(kRlcUcodeAddress, 0);
  device_->WriteReg32(kRlcControl, kRlcRunning);
  // Only bits 19 and 20 are re-enabled; bit 1 stays cleared.
  device_->WriteReg32(kCpInterruptControl, interrupts | kInterruptBits19And20);
  std::ostringstream status;
  // The family's RLC status register is traced and then cleared after each load.
  status << "CG_RLC_GFX_STATUS = 0x" << std::hex << device_->ReadReg32(family_->rlcStatus);
  Trace(status.str());
  device_->WriteReg32(family_->rlcStatus, 0);
  return 1;
}

int CLibraryKinetraControl::GetKTMode(int32_t* mode) {
  if (!InitializeHardwareManager()) return StatusFail;
  *mode = static_cast<int32_t>(device_->ReadReg32(scratch_));
  return StatusOk;
}

int CLibraryKinetraControl::DescribeKTMode(std::string& text, int32_t mode, int32_t verbose) {
  if (!InitializeHardwareManager()) return StatusFail;
  // The whole BIOS table is dumped to the log on every call, before the state is described.
  DumpKinetraTable(LogStream());
  FlushLog();
  return table_->DescribeState(text, mode, verbose);
}

std::ostream* CLibraryKinetraControl::DumpKinetraTable(std::ostream& os) {
  if (!table_) return nullptr;
  return &devlib::DumpKinetraTable(os, *table_);
}

const char* CLibraryKinetraControl::LevelName(uint32_t level) {
  // For example, 2 gives "HIGH" and 7 gives "UNKNOWN".
  return level < std::size(kLevelNames) ? kLevelNames[level] : "UNKNOWN";
}

uint32_t CLibraryKinetraControl::GetDPMLevelVID(uint32_t profile) {
  // Level i is read at lowVid - 4i. For a lowVid of 0x678, level 1 reads 0x674.
  const uint32_t v = device_->ReadReg32(family_->lowVid - 4 * profile);
  const uint32_t mask = device_->ReadReg32(family_->vidEnable);
  uint32_t vid = 0;
  uint32_t out = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    // Only the bits that the enable mask selects are kept, packed from bit 0. With mask 0b1010 and
    // a value of 0b1000, bit 1 gives 0 and bit 3 gives 1, so the VID is 2.
    if ((mask >> bit & 1) != 0) vid |= (v >> bit & 1) << out++;
  }
  return vid;
}

int CLibraryKinetraControl::PrintStatus(std::string& out) {
  std::ostringstream text;
  if ((device_->ReadReg32(family_->dpmControl) & kDpmEnabled) == 0) {
    text << "        Power Management Disabled." << std::endl;
    out = text.str();
    return StatusOk;
  }
  text << std::endl << "          [Global Power Management Control]" << std::endl << std::endl;
  for (size_t i = 0; i < kGlobalControlRows; ++i) {
    const RegisterBit source = family_->globalControls[i];
    const bool set = (device_->ReadReg32(source.reg) >> source.bit & 1) != 0;
    // An inverted row reads ON when its bit is clear. For example, a set thermal-protection bit
    // prints OFF.
    text << kGlobalControlLabels[i].label << (set != kGlobalControlLabels[i].inverted ? "ON" : "OFF") << std::endl;
  }
  text << std::endl;
  PrintDpmLevels(text);
  const uint32_t status = device_->ReadReg32(family_->dpmStatus);
  text << "        [CURRENT STATUS]" << std::endl << std::endl;
  for (size_t i = 0; i < kStatusFields; ++i) {
    const StatusField field = family_->statusFields[i];
    // A zero mask omits the line entirely.
    if (field.mask == 0) continue;
    // For example, with shift 4 and mask 0xF, a status of 0x25 yields 2, which prints as HIGH.
    const uint32_t value = status >> field.shift & field.mask;
    text << kStatusLabels[i].label;
    if (kStatusLabels[i].named) {
      text << LevelName(value);
    } else {
      text << value;
    }
    text << std::endl;
  }
  text << std::endl;
  for (uint32_t i = 0; i < kSclkSteps; ++i) {
    text << "          SCLK [" << i << "] = " << StepEngineClock(i) << " Mhz : ";
    DescribeStep(i, text);
    text << std::endl;
  }
  text << std::endl;
  for (uint32_t i = 0; i < kMemoryLevels; ++i) {
    text << "          MCLK [" << i << "] = " << LevelMemoryClock(i) << " Mhz" << std::endl;
  }
  text << std::endl;
  for (uint32_t i = 0; i < kVidLevels; ++i) text << "          VID [" << i << "] = " << GetDPMLevelVID(i) << std::endl;
  text << std::endl;
  out = text.str();
  return StatusOk;
}

int32_t CLibraryKinetraControl::TargetEntry(int32_t mode, std::span<const std::unique_ptr<uint64_t[]>> states) const {
  const std::string name = family_->name;
  // Only the low 16 bits select. A mode of 0x10003 picks entry 3. A mode of -1 has a nonzero low
  // half and searches for 3D. INT_MIN has a zero low half and searches for 2D.
  const int32_t k = mode & 0xFFFF;
  if (mode >= 0) {
    if (static_cast<size_t>(k) >= states.size()) return -1;
    Trace(name + "::SetKTMode() KT mode = " + std::to_string(k) + " is valid !!");
    return k;
  }
  // The first matching entry in library order wins. The 2D search matches only when the BIOS table
  // has a 2D state, comparing each entry's BIOS index to it.
  for (size_t i = 0; i < states.size(); ++i) {
    const KT_PowerState& state = *StateOf(states[i]);
    if (k != 0 && (state.internalFlags & k3DPerformanceFlag) != 0) {
      Trace(name + "::SetKTMode() 3D Performance Mode found = " + std::to_string(i));
      return static_cast<int32_t>(i);
    }
    if (k == 0 && table_->Has2DState() && state.entryIndex == table_->Get2DClockState()) {
      Trace(name + "::SetKTMode() 2D Mode found = " + std::to_string(i));
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool CLibraryKinetraControl::RestartDpm(const void* first) {
  KHM_HwMgr* hwMgr = library_->hwMgr();
  // With DPM already enabled, it is disabled and enabled again. Only the enable's result decides
  // the return value; the disable's result and the GPIO pad values before and after it are only
  // traced.
  if ((device_->ReadReg32(family_->dpmControl) & kDpmEnabled) != 0) {
    std::ostringstream pads;
    Trace("KHM_DisableDynamicStateManagement : ");
    pads << "GPIOPAD_Y = 0x" << std::hex << device_->ReadReg32(kGpioPadY);
    Trace(pads.str());
    const KT_Result r = KHM_DisableDynamicStateManagement(hwMgr, first);
    pads.str("");
    pads << "GPIOPAD_Y = 0x" << std::hex << device_->ReadReg32(kGpioPadY);
    Trace(pads.str());
    Trace("KHM_DisableDynamicStateManagement : " + std::to_string(r));
    return KHM_EnableDynamicStateManagement(hwMgr, first) == KT_Result_OK;
  }
  const KT_Result r = KHM_EnableDynamicStateManagement(hwMgr, first);
  Trace("KHM_EnableDynamicStateManagement : " + std::to_string(r));
  return r == KT_Result_OK;
}

bool CLibraryKinetraControl::SetLanes(const void* target) {
  KHM_HwMgr* hwMgr = library_->hwMgr();
  // The bus parameters are only traced. The decision compares the current lane width with the
  // target's pcieLanes and skips the set call when they are equal.
  KHM_BusParameters bus{};
  const KT_Result r = KHM_GetBusParameters(hwMgr, &bus);
  Trace("KHM_GetBusParameters() result = " + std::to_string(r));
  Trace("KHM_GetBusParameters() current bus lanes = " + std::to_string(bus.currentLanes));
  Trace("KHM_GetBusParameters() current bus speed = " + std::to_string(bus.busSpeed));
  Trace("KHM_GetBusParameters() maximum bus lanes = " + std::to_string(bus.maximumLanes));
  const uint32_t current = KHM_GetPCIeLaneWidth(hwMgr);
  Trace("KHM_GetPCIeLaneWidth() current lanes = " + std::to_string(current));
  const uint32_t wanted = static_cast<const KT_PowerState*>(target)->pcieLanes;
  Trace("KHM_GetPCIeLaneWidth() target lanes = " + std::to_string(wanted));
  if (current == wanted) return true;
  const KT_Result set = KHM_SetPCIeLaneWidth(hwMgr, wanted);
  Trace("KHM_SetPCIeLaneWidth() result = " + std::to_string(set));
  Trace("KHM_GetPCIeLaneWidth() new bus lanes = " + std::to_string(KHM_GetPCIeLaneWidth(hwMgr)));
  if (set == KT_Result_OK) return true;
  Trace("KHM_GetPCIeLaneWidth() : returned failure.");
  return false;
}

int CLibraryKinetraControl::SwitchTo(std::span<const std::unique_ptr<uint64_t[]>> states, uint32_t target) {
  const std::string name = family_->name;
  KHM_HwMgr* hwMgr = library_->hwMgr();
  int32_t engine = 0;
  int32_t memory = 0;
  int32_t engineOut = 0;
  int32_t memoryOut = 0;
  CClockControl* clock = device_->GetClockControl();
  clock->GetDefaultClocks(&engine, &memory);
  Trace("Setting clocks to default boot state clocks");
  // The clocks go back to the boot defaults before DPM is restarted from entry 0. Entry 0 also
  // serves as the "from" state for every call below.
  clock->SetClocks(engine, &engineOut, memory, &memoryOut, 0);
  const bool ready = RestartDpm(HardwareOf(states[0]));
  Trace("CURRENT KT MODE = 0");
  // A failed restart returns before any power state is set, so the scratch register keeps its old
  // mode.
  if (!ready) {
    Trace("FERRUN_ERROR : " + name + "::SetKTMode - not ready to set new KT mode!!");
    return StatusFail;
  }
  int result = StatusFail;
  Trace("KHM_SetPowerState : from = 0, to = " + std::to_string(target));
  const KT_Result r = KHM_SetPowerState(hwMgr, HardwareOf(states[0]), HardwareOf(states[target]));
  Trace("KHM_SetPowerState : result = " + std::to_string(r));
  if (r == KT_Result_OK) {
    device_->WriteReg32(scratch_, target);
    result = StatusOk;
  } else {
    Trace("FERRUN_ERROR : " + name + "::SetKTMode - error during setting new KT mode!!");
  }
  // The lanes are adjusted even when the state change failed. A lane failure turns the result into
  // a failure but undoes nothing.
  if (!SetLanes(StateOf(states[target]))) result = StatusFail;
  if (StateOf(states[target])->internalFlags == kPlainBootFlags) {
    Trace("Disable DPM : KHM_DisableDynamicStateManagement ");
    const KT_Result off = KHM_DisableDynamicStateManagement(hwMgr, HardwareOf(states[0]));
    Trace("Disable DPM : KHM_DisableDynamicStateManagement = " + std::to_string(off));
    if (off != KT_Result_OK) {
      Trace("KHM_DisableDynamicStateManagement() : KHM call returned failure.");
      result = StatusFail;
    }
  }
  return result;
}

int CLibraryKinetraControl::SetKTMode(int32_t mode) {
  if (!InitializeHardwareManager()) return StatusFail;
  KHM_HwMgr* hwMgr = library_->hwMgr();
  const uint32_t n = KHM_GetNumberOfKinetraTableEntries(hwMgr);
  Trace("No of KT entries = " + std::to_string(n));
  // Each buffer holds the KT_PowerState fields up to hardware plus the library's power-state size.
  const size_t stateBytes = offsetof(KT_PowerState, hardware) + KHM_GetPowerStateSize(hwMgr);
  std::vector<std::unique_ptr<uint64_t[]>> states;
  for (uint32_t i = 0; i < n; ++i) {
    states.push_back(Storage(stateBytes));
    KT_PowerState* state = StateOf(states.back());
    KHM_GetKinetraTableEntry(hwMgr, i, state);
    std::ostringstream entry;
    entry << "Entry = " << std::dec << i << ", classification = 0x" << std::hex << state->internalFlags
          << ", id = 0x" << state->reserved[0] << ", bios index = " << std::dec << state->entryIndex;
    Trace(entry.str());
  }
  // A target exists only when at least one entry was read, so SwitchTo's use of entry 0 always has
  // an entry.
  const int32_t target = TargetEntry(mode, states);
  if (target < 0) return StatusFail;
  // The clock control is checked after selection but before any register or clock changes.
  if (device_->GetClockControl() == nullptr) {
    Trace(std::string(family_->name) + "::SetKTMode - no clock control");
    return StatusFail;
  }
  return SwitchTo(states, static_cast<uint32_t>(target));
}

}  // namespace devlib
