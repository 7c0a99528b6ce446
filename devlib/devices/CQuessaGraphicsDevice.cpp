/*
 * Builds and runs the Quessa device, whose shared Qupa steps reach the chip's registers by dword
 * index. The constructor reads the video BIOS first, because the reference clock and posting both
 * come from that image. It then attaches the controls row by row and records the serial number and
 * straps. Controls are chosen by makers that prefer a responding board part and fall back to a
 * family or converter control. Clock measurement drives the PLL test counter and scales its count
 * by a fixed reference.
 */
#include "devlib/devices/CQuessaGraphicsDevice.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "devlib/controls/clock/CQuessaClockControl.h"
#include "devlib/controls/current/CADS1112CurrentControl.h"
#include "devlib/controls/current/CI2CCurrentControl.h"
#include "devlib/controls/display/CDisplayControl.h"
#include "devlib/controls/mc/CLorvinMcControl.h"
#include "devlib/controls/pcie/CPCIEControlFamilies.h"
#include "devlib/controls/mc/CQuessaMcControl.h"
#include "devlib/controls/pll/CQuessaVXCPLLControl.h"
#include "devlib/controls/powerstate/CQuessaKinetraControl.h"
#include "devlib/controls/rom/CTalmoRomControl.h"
#include "devlib/controls/display/CVXCControl.h"
#include "devlib/controls/i2c/CZembraI2CControl.h"
#include "devlib/controls/thermal/CI2CThermalControl.h"
#include "devlib/controls/voltage/CHardwareVoltageControl.h"
#include "devlib/controls/voltage/CQupaBIOSVIDVoltageControl.h"
#include "devlib/controls/voltage/CQuessaVoltageControl.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/devices/ControlCapabilities.h"
#include "devlib/devices/ControlRows.h"
#include "devlib/devices/QupaDeviceSteps.h"

namespace devlib {
namespace {

// Indexed by clock source number: 13 entries, matching kClockSources. GetMeasuredClocks reads
// index 2 for the engine and index 4 for the memory clock.
constexpr const char* kClockSourceNames[CQuessaGraphicsDevice::kClockSources] = {
    "PCIE reference clock (BCLK)", "SPLL output (clock root)", "Leaf SCLK (from CG)", "Leaf from toplevel H tree",
    "Core MCLK, channel A", "Crystal clock (XTALIN)", "TEST SCLK", "Display PLL output (PIXCLK)",
    "Core MCLK, channel B", "VCLK (VXC PLL)", "DCLK (VXC PLL)", "Core MCLK, channel C", "Core MCLK, channel D",
};

// The same register roles as the Talmo table, but given in dword indexes because Quessa's
// ReadChipReg32 goes through ReadRegByIndex32.
constexpr QupaChipRegisters kRegisters = {
    .pcieIndex = CQuessaGraphicsDevice::kPcieIndex,
    .pcieData = CQuessaGraphicsDevice::kPcieData,
    .displays = {CQuessaGraphicsDevice::kD1CrtcControl, CQuessaGraphicsDevice::kD2CrtcControl,
                 CQuessaGraphicsDevice::kVgaRenderControl},
    .displayBlank = CQuessaGraphicsDevice::kDisplayBlank,
    .grbmStatus = CQuessaGraphicsDevice::kGrbmStatus,
    .srbmStatus = CQuessaGraphicsDevice::kSrbmStatus,
    .gpuClockLsb = CQuessaGraphicsDevice::kGpuClockLsb,
    .gpuClockMsb = CQuessaGraphicsDevice::kGpuClockMsb,
    .gpuClockCapture = CQuessaGraphicsDevice::kGpuClockCapture,
    .spllFuncCntl = CQuessaGraphicsDevice::kSpllFuncCntl,
    .spllUnposted = CQuessaGraphicsDevice::kSpllUnposted,
};

// MeasureClock scales by this fixed value, not by the device's reference clock. It equals
// kDefaultReferenceClock, which is 100 MHz in 10 kHz units.
constexpr uint32_t kMeasureReference = 10000;

// Process-wide and starting at 0, so constructions use the plain ROM control path until
// SetRomReadFlag changes it. Devices that are already built are not affected.
uint8_t g_romReadFlag = 0;

// Chip groups of the control rows.
bool IsTX20(const CChipFamily& family) { return family.IsTX20(); }
// IsTX20 and IsNotTX20 are exact complements, so exactly one of the two MC rows builds a control.
bool IsNotTX20(const CChipFamily& family) { return !family.IsTX20(); }

constexpr int32_t kConverterLine = 1;

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

std::unique_ptr<CClockControl> MakeClockControl(CGraphicsDevice& device) {
  auto control = std::make_unique<CQuessaClockControl>(&device);
  // The trace is written after the control is built, so a throwing constructor leaves no trace;
  // the row's catch handles the exception.
  LogStream() << "Driver support not detected, this = " << static_cast<const void*>(&device) << std::endl;
  TraceLine("Using CQuessaClockControl.");
  return control;
}

// The board's regulators when they answer, else the family's VID control.
std::unique_ptr<CVoltageControl> MakeVoltageControl(CGraphicsDevice& device) {
  auto hardware = std::make_unique<CHardwareVoltageControl>(&device);
  // The hardware control is kept only when Detect answers. Otherwise it is destroyed before the
  // VID control is built, so the two never exist together.
  if (hardware->Detect()) {
    TraceLine("using HardwareVoltageControl ");
    return hardware;
  }
  hardware.reset();
  auto control = std::make_unique<CQuessaVoltageControl>(&device);
  TraceLine("using QuessaVoltageControl ");
  return control;
}

}  // namespace

CQuessaGraphicsDevice::CQuessaGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                             uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                             uint32_t memoryBaseHigh, uint16_t ioBase)
    : CQupaGraphicsDevice(kRegisters, kClockSourceNames, bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow,
                          memoryBaseHigh, ioBase) {
  SetCurrentDevice(this);
  // Its result is not used here.
  IsDuvolSecondary();
  PushConstructorLog("CQuessaGraphicsDevice() : ");
  try {
    // The ROM must be read before TakeReferenceClock and before the controls are attached, because
    // both read from the image this call fills. With the flag at 0, non-TX23 chips take the plain
    // ROM path.
    ReadPCIROM(g_romReadFlag);
    // The fallback is 10000, which is 100 MHz in 10 kHz units. It is used when the image has no
    // firmware information or its clock is not usable.
    TakeReferenceClock(kDefaultReferenceClock);
    LogStream() << "Reference Clock = " << std::dec << GetReferenceClock() << std::endl;
    AttachControlsGuarded(*this, ControlRows(),
                          "CQuessaGraphicsDevice:: FATAL ERROR OCCURRED during initialization of device!");

    DeviceData& data = *GetDeviceData();
    // The low 32 bits come from serial 0, and the low 18 bits of serial 1 become bits 32 to 49 of
    // the 64-bit serial.
    data.asicSerial = ReadRegByIndex32(kAsicSerial0) | uint64_t{ReadRegByIndex32(kAsicSerial1) & 0x3FFFF} << 32;
    // Moves strap bits 16 to 20 down to bits 3 to 7, so a 5-bit field of 3 is stored as 24.
    data.strapValue = static_cast<uint8_t>((ReadRegByIndex32(kMiscStraps) & 0x1F0000) >> 13);
    LogStream() << "sDeviceData.capabilities = 0x" << HexManipulator << data.capabilities << std::endl;
    FlushLog();
  } catch (...) {
    // The settings pushed by PushConstructorLog are popped on both the throwing and the normal
    // path, so the log is balanced either way.
    CToolLog::Instance()->PopSettings();
    throw;
  }
  CToolLog::Instance()->PopSettings();
}

std::span<const ControlRow> CQuessaGraphicsDevice::ControlRows() {
  using Self = CQuessaGraphicsDevice;
  static constexpr ControlRow kRows[] = {
      RowMadeBy<&Self::i2c>(
          nullptr, nullptr,
          [](CGraphicsDevice& device) {
            (device.*&Self::i2c).Set(std::make_unique<CZembraI2CControl>(&device, std::vector<uint32_t>{0, 1, 2, 3, 6, 4}));
          },
          Catch::kWhat),
      RowMadeBy<&Self::clock>(
          "== Preparing Clock Control ==", nullptr,
          [](CGraphicsDevice& device) { (device.*&Self::clock).Set(MakeClockControl(device)); }, Catch::kWhat),
      RowMadeBy<&Self::kinetra>(
          nullptr, nullptr,
          [](CGraphicsDevice& device) {
            (device.*&Self::kinetra).Set(std::make_unique<CQuessaKinetraControl>(&device));
            // Traced only after Set succeeds. The row is caught silently, so a failing kinetra
            // control leaves no trace at all.
            TraceLine("Using CQuessaKinetraControl.");
          },
          Catch::kSilently),
      RowMadeBy<&Self::voltage>(
          "== Preparing Voltage Control ==", nullptr,
          [](CGraphicsDevice& device) { (device.*&Self::voltage).Set(MakeVoltageControl(device)); }, Catch::kWhat,
          nullptr,
          [](CGraphicsDevice& device) { ReportVoltageControl(device, ""); }),
      RowMadeBy<&Self::vidVoltage>(
          nullptr, nullptr,
          [](CGraphicsDevice& device) {
            (device.*&Self::vidVoltage).Set(MakeBIOSVIDVoltageControl(device, "", kCapabilityVIDVoltage | kCapabilityVIDVoltage2));
          },
          Catch::kWhat),
      Row<&Self::thermal, CI2CThermalControl>("== Thermal Control ==", nullptr, Catch::kFatal, "thermal control",
                                              AddThermalCapabilities),
      RowMadeBy<&Self::current>("== Current Control ==", nullptr, MakeCurrentControl, Catch::kFatal,
                                "current control", AddCurrentCapabilities),
      Row<&Self::mc, CQuessaMcControl>("== MC control ==", IsTX20, Catch::kWhat),
      Row<&Self::mc, CLorvinMcControl>(nullptr, IsNotTX20, Catch::kWhat),
      Row<&Self::rom, CTalmoRomControl>("== ROM Control ==", nullptr, Catch::kWhat),
      Row<&Self::pcie, CPCIEControlZembra>("== PCIE Control ==", nullptr, Catch::kWhat),
      Row<&Self::display, CDisplayControlTalmo>("== Display Control ==", nullptr, Catch::kWhat),
      Row<&Self::vxcPll, CQuessaVXCPLLControl>("== XPLL Control ==", nullptr, Catch::kWhat),
      Row<&Self::vxc, CZembraVXCControl>(nullptr, nullptr, Catch::kWhat),
  };
  return kRows;
}

// A regulator controller when one answers, else the converter on line 1.
void CQuessaGraphicsDevice::MakeCurrentControl(CGraphicsDevice& device) {
  // The slot is reached through the member pointer, so this static maker works on any
  // CGraphicsDevice passed in.
  ControlSlot<CCurrentControl>& slot = device.*&CQuessaGraphicsDevice::current;
  try {
    auto controller = std::make_unique<CI2CCurrentControl>(&device);
    // An I2C controller that builds but reports no current support is not stored; it is destroyed
    // at the end of the try block.
    if (controller->IsCurrentSupported()) {
      slot.Set(std::move(controller));
      TraceLine("CQuessaGraphicsDevice:: using CI2CCurrentControl ");
    }
  } catch (const std::exception& error) {
    // Any std::exception from the controller path empties the slot and is traced, and then the
    // converter is tried next.
    slot.Reset();
    TraceLine(error.what());
  }
  if (slot.get() != nullptr) return;
  try {
    // The converter is tried only when the slot is still empty. Only std::runtime_error is caught
    // here; other exceptions leave this maker and go to the row's kFatal handling.
    slot.Set(std::make_unique<CADS1112CurrentControl>(&device, kConverterLine));
    TraceLine("using CADS1112CurrentControl ");
  } catch (const std::runtime_error& error) {
    slot.Reset();
    TraceLine(error.what());
  }
}

// Returns the value just stored. It only affects ReadPCIROM calls made by later constructions.
uint8_t CQuessaGraphicsDevice::SetRomReadFlag(uint8_t value) { return g_romReadFlag = value; }

bool CQuessaGraphicsDevice::ReadPCIROM(uint8_t alternateRomControl) {
  // Once the ROM counts as read, including a read without a signature, later calls return true and
  // do not touch ROM_CNTL again.
  if (GetDeviceData()->romRead) return true;
  uint32_t savedRomCntl = 0;
  const bool signature = CopyRomThroughAperture(
      [&] {
        savedRomCntl = ReadRegByIndex32(kRomCntl);
        // TX23 always takes the alternate path, whatever the caller passed.
        if (CChipFamily(this).IsTX23()) alternateRomControl = 1;
        WriteRegByIndex32(kRomCntl,
                          alternateRomControl ? (savedRomCntl & 0xF0FFFFFD) | 0x4000000 : savedRomCntl | 0x2);
      },
      [&] { WriteRegByIndex32(kRomCntl, savedRomCntl); });
  // The legacy fallback runs only when the copy lacks a signature, because || short-circuits.
  return signature || FallBackToLegacyImage();
}

long double CQuessaGraphicsDevice::GetInternalTemperature() {
  // Bits 4 to 7 of the thermal control register are cleared before the status is read.
  WriteMMIOReg32(kThermalControl, ReadMMIOReg32(kThermalControl) & ~0xF0u);
  // Bits 16 to 25 hold a 10-bit count of half steps: t = 101 gives 50 + 0.5 = 50.5.
  const uint32_t t = (ReadMMIOReg32(kThermalStatus) >> 16) & 0x3FF;
  return static_cast<long double>(t >> 1) + ((t & 1) ? 0.5L : 0.0L);
}

uint32_t CQuessaGraphicsDevice::ReadPLLReg32(uint8_t) {
  // Quessa has no PLL or MC index pair, so all four of these accessors throw std::runtime_error.
  throw std::runtime_error("ReadPLLReg32() not supported on Quessa device");
}

void CQuessaGraphicsDevice::WritePLLReg32(uint8_t, uint32_t) {
  throw std::runtime_error("WritePLLReg32() not supported on Quessa device");
}

uint32_t CQuessaGraphicsDevice::ReadMCReg32(uint16_t) {
  throw std::runtime_error("ReadMCReg32() not supported on Quessa device");
}

void CQuessaGraphicsDevice::WriteMCReg32(uint16_t, uint32_t) {
  throw std::runtime_error("WriteMCReg32() not supported on Quessa device");
}

void CQuessaGraphicsDevice::InitDevice() {
  DeviceData& data = *GetDeviceData();
  // Runs at most once per device: the flag is set only after decoding is enabled and any post is
  // done.
  if (data.initialised) return;
  EnableDecode(*this);
  // Post is skipped when the SPLL unposted bit is already clear.
  if (!IsPosted()) {
    Post();
    FlushLog();
  }
  data.initialised = 1;
}

uint32_t CQuessaGraphicsDevice::MeasureClock(uint16_t source) {
  // Bits 8 to 15 are forced on: source 2 becomes 0xFF02. Writing it and then reading it back comes
  // before bit 15 is cleared (0x7F02), which starts the count.
  uint32_t control = (source | 0xFF00u) & 0xFFFF;
  WriteRegByIndex32(kPllTestCntl, control);
  ReadRegByIndex32(kPllTestCntl);
  control &= ~0x8000u;
  WriteRegByIndex32(kPllTestCntl, control);
  // The second argument scales with the fixed reference, giving 10000 × 10000 = 100,000,000.
  const uint32_t count =
      SettledClockCount([this] { return ReadRegByIndex32(kPllTestCntl); }, kMeasureReference * 10000u);
  // The count runs over 127 reference cycles: the source in 10 kHz units.
  return kMeasureReference * count / 127;
}

bool CQuessaGraphicsDevice::GetMeasuredClocks(int32_t* engine, int32_t* memory) {
  *engine = static_cast<int32_t>(MeasureClock(2));
  *memory = static_cast<int32_t>(MeasureClock(4) * 2);
  return true;
}

}  // namespace devlib
