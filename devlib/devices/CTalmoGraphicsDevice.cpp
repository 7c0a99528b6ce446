/*
 * Builds and runs the Talmo device, whose shared Qupa steps reach the chip through byte offsets in
 * the register aperture. The Talmo family covers several chip groups (TX10, TN20, TX17 and the
 * later group Z), so most controls come from pairs of rows with opposite chip filters or from
 * makers that branch on the family. The constructor changes two chip registers. It restores the
 * I2C interrupt control if construction fails, and the destructor restores both. Clock measurement
 * uses the device's reference clock, except on TN20.
 */
#include "devlib/devices/CTalmoGraphicsDevice.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "devlib/controls/clock/CTN20ClockControl.h"
#include "devlib/controls/clock/CTalmoClockControl.h"
#include "devlib/controls/clock/CZembraClockControl.h"
#include "devlib/controls/current/CADS1112CurrentControl.h"
#include "devlib/controls/current/CI2CCurrentControl.h"
#include "devlib/controls/display/CDisplayControl.h"
#include "devlib/controls/pcie/CPCIEControlFamilies.h"
#include "devlib/controls/i2c/CTalmoI2CControl.h"
#include "devlib/controls/mc/CTalmoMcControl.h"
#include "devlib/controls/rom/CTalmoRomControl.h"
#include "devlib/controls/display/CVIPControl.h"
#include "devlib/controls/display/CVXCControl.h"
#include "devlib/controls/i2c/CZembraI2CControl.h"
#include "devlib/controls/pll/CZembraVXCPLLControl.h"
#include "devlib/controls/powerstate/CTalmoKinetraControl.h"
#include "devlib/controls/powerstate/CZembraKinetraControl.h"
#include "devlib/controls/thermal/CI2CThermalControl.h"
#include "devlib/controls/voltage/CHardwareVoltageControl.h"
#include "devlib/controls/voltage/CQupaBIOSVIDVoltageControl.h"
#include "devlib/controls/voltage/CQupaBIOSVoltageControl.h"
#include "devlib/controls/voltage/CZembraVoltageControl.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolLog.h"
#include "devlib/devices/ControlCapabilities.h"
#include "devlib/devices/ControlRows.h"
#include "devlib/devices/QupaDeviceSteps.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

// Eleven sources, matching kClockSources. Index 4 is the first memory PLL and index 8 the second;
// GetMeasuredClocks chooses between them by chip.
constexpr const char* kClockSourceNames[CTalmoGraphicsDevice::kClockSources] = {
    "PCIE reference clock (BCLK)", "SPLL output (clock root)", "Leaf SCLK (from CG)", "Leaf from toplevel H tree",
    "MPLL1 output", "Crystal clock (XTALIN)", "TEST SCLK", "Display PLL output (PIXCLK)",
    "MPLL2 output", "VCLK (VXC PLL)", "DCLK (VXC PLL)",
};

// The same roles as in the Quessa table, given in byte offsets because Talmo's chip accessors use
// MMIO.
constexpr QupaChipRegisters kRegisters = {
    .pcieIndex = CTalmoGraphicsDevice::kPcieIndex,
    .pcieData = CTalmoGraphicsDevice::kPcieData,
    .displays = {CTalmoGraphicsDevice::kD1CrtcControl, CTalmoGraphicsDevice::kD2CrtcControl,
                 CTalmoGraphicsDevice::kVgaRenderControl},
    .displayBlank = CTalmoGraphicsDevice::kDisplayBlank,
    .grbmStatus = CTalmoGraphicsDevice::kGrbmStatus,
    .srbmStatus = CTalmoGraphicsDevice::kSrbmStatus,
    .gpuClockLsb = CTalmoGraphicsDevice::kGpuClockLsb,
    .gpuClockMsb = CTalmoGraphicsDevice::kGpuClockMsb,
    .gpuClockCapture = CTalmoGraphicsDevice::kGpuClockCapture,
    .spllFuncCntl = CTalmoGraphicsDevice::kSpllFuncCntl,
    .spllUnposted = CTalmoGraphicsDevice::kSpllUnposted,
};

// TN20 measures against this fixed reference, which is 12.5 MHz in 10 kHz units, instead of the
// device's reference clock.
constexpr int32_t kTN20MeasureReference = 1250;

// Chip groups of the control rows.
bool IsTX10(const CChipFamily& family) { return family.IsTX10(); }
// IsTX10 and IsNotTX10 are complements, so exactly one of each I2C and kinetra row pair builds.
bool IsNotTX10(const CChipFamily& family) { return !family.IsTX10(); }
bool IsTN20(const CChipFamily& family) { return family.IsTN20(); }
// A chip that is TN20 and not TX10 matches neither PCIE row, so it gets no PCIE control.
bool IsNeitherTX10NorTN20(const CChipFamily& family) { return !family.IsTX10() && !family.IsTN20(); }
// The TX17 boards but the dual-chip one measure their current with an
// ADS1112.
bool HasCurrentConverter(const CChipFamily& family) { return family.IsTX17() && !family.IsDuvolBoard(); }
// The exact complement of HasCurrentConverter, so exactly one of the two current rows runs.
bool HasCurrentController(const CChipFamily& family) { return !HasCurrentConverter(family); }
constexpr int32_t kConverterLine = 3;

void TraceLine(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}
// The generation after the TX10 (group Z): the chips with I2C line 3 and the
// video decoder. Other IDs that reach the family (0x9420-0x943F) are in none
// of the groups.
bool IsGroupZ(const CChipFamily& family) {
  // Any of these five chip tests puts a chip in group Z; the group then decides the extra I2C
  // line, the Zembra VXC PLL and the VXC control.
  return family.IsId9580Group() || family.IsId94C0Group() || family.IsTX17() || family.IsId95C0Group() ||
         family.IsId9590Subset();
}
bool IsGroupZOrTN20(const CChipFamily& family) { return IsGroupZ(family) || family.IsTN20(); }

void TraceDriverSupport(const CGraphicsDevice& device) {
  LogStream() << "CTalmoGraphicsDevice:: Driver support not detected, this = " << static_cast<const void*>(&device)
              << std::endl;
  FlushLog();
}

// The clock control of the chip group: Talmo on TX10, TN20 on TN20, Zembra
// on every other chip.
std::unique_ptr<CClockControl> MakeClockControl(CGraphicsDevice& device) {
  const CChipFamily family(&device);
  // TX10 returns early with a Talmo clock control. TN20 and every other chip share the traces
  // after the branch.
  if (family.IsTX10()) {
    TraceLine("CTalmoGraphicsDevice:: Talmo Device Detected.");
    TraceDriverSupport(device);
    return std::make_unique<CTalmoClockControl>(&device);
  }
  std::unique_ptr<CClockControl> control;
  if (family.IsTN20()) {
    TraceLine("CTalmoGraphicsDevice::CTalmoGraphicsDevice - pHWClockControl = new CTN20ClockControl");
    control = std::make_unique<CTN20ClockControl>(&device);
  } else {
    TraceLine("CTalmoGraphicsDevice::CTalmoGraphicsDevice - pHWClockControl = new CZembraClockControl");
    control = std::make_unique<CZembraClockControl>(&device);
  }
  TraceDriverSupport(device);
  TraceLine("CTalmoGraphicsDevice:: Using CZembraClockControl.");
  return control;
}

// The board's regulators when they answer; else the video BIOS's control
// on TX10, the Zembra control on TX17, none on other chips.
std::unique_ptr<CVoltageControl> MakeVoltageControl(CGraphicsDevice& device) {
  // The hardware control is destroyed before a family control is built. Chips other than TX10 and
  // TX17 without detected regulators get an empty voltage slot.
  auto hardware = std::make_unique<CHardwareVoltageControl>(&device);
  if (hardware->Detect()) {
    TraceLine("CTalmoGraphicsDevice:: using HardwareVoltageControl ");
    return hardware;
  }
  hardware.reset();
  const CChipFamily family(&device);
  if (family.IsTX10()) {
    auto control = std::make_unique<CQupaBIOSVoltageControl>(&device);
    TraceLine("CTalmoGraphicsDevice:: using QupaBIOSVoltageControl ");
    return control;
  }
  if (family.IsTX17()) {
    auto control = std::make_unique<CZembraVoltageControl>(&device);
    TraceLine("CTalmoGraphicsDevice:: using ZembraVoltageControl ");
    return control;
  }
  return nullptr;
}

// The I2C lines of the Zembra control: 0, 1, 2, 4, and 3 on group Z.
std::vector<uint32_t> I2CLines(const CChipFamily& family) {
  std::vector<uint32_t> lines = {0, 1, 2, 4};
  if (IsGroupZ(family)) lines.push_back(3);
  return lines;
}

// The machine's time of day as the C library's ctime writes it, without
// its end of line: "Sat Dec 12 17:42:23 2026".
std::string LocalTime() {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::TimeOfDay now = platform::Now();
  // now.month is 1-based, both here and in the month index below.
  const sys_days day{year{now.year} / month{static_cast<unsigned>(now.month)} / static_cast<unsigned>(now.day)};
  char text[32];
  // c_encoding gives 0 for Sunday, which matches kDays. Month 1 gives (1 + 11) % 12 = 0, which is
  // "Jan". %2d pads single-digit days with a space.
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[weekday{day}.c_encoding()],
                kMonths[(now.month + 11) % 12], now.day, now.hour, now.minute, now.second, now.year);
  return text;
}

}  // namespace

CTalmoGraphicsDevice::CTalmoGraphicsDevice(uint8_t bus, uint8_t devfn, uint32_t registerBaseLow,
                                           uint32_t registerBaseHigh, uint32_t memoryBaseLow,
                                           uint32_t memoryBaseHigh, uint16_t ioBase)
    : CQupaGraphicsDevice(kRegisters, kClockSourceNames, bus, devfn, registerBaseLow, registerBaseHigh, memoryBaseLow,
                          memoryBaseHigh, ioBase) {
  SetCurrentDevice(this);
  // Bit 2 of the I2C interrupt control is cleared before anything else. The original value is kept
  // for the catch block and the destructor.
  savedInterruptControl_ = ReadMMIOReg32(kI2CInterruptControl);
  WriteMMIOReg32(kI2CInterruptControl, savedInterruptControl_ & ~4u);
  IsDuvolSecondary();
  PushConstructorLog("CTalmoGraphicsDevice() : ");
  try {
    ReadROM();
    // The fallback is the device's current reference clock, so a missing or unusable firmware
    // clock leaves it unchanged.
    TakeReferenceClock(GetReferenceClock());
    LogStream() << "CTalmoGraphicsDevice:: Reference Clock = " << std::dec << GetReferenceClock() << std::endl;
    FlushLog();
    AttachControlsGuarded(*this, ControlRows(),
                          "CTalmoGraphicsDevice:: FATAL ERROR OCCURRED during initialization of device!");

    DeviceData& data = *GetDeviceData();
    data.asicSerial = ReadMMIOReg32(kAsicSerial0) | uint64_t{ReadMMIOReg32(kAsicSerial1) & 0x3FFFF} << 32;
    data.strapValue = static_cast<uint8_t>((ReadMMIOReg32(kStraps) & 0x1F0000) >> 13);
    // Bit 4 of the 0x7AC register is set only when it is clear. The destructor writes back the
    // value saved here.
    saved7AC_ = ReadMMIOReg32(kRegister7AC);
    if (!(saved7AC_ & 0x10)) WriteMMIOReg32(kRegister7AC, saved7AC_ | 0x10);
  } catch (...) {
    // No device is built: the chip and the log get back what was changed.
    WriteMMIOReg32(kI2CInterruptControl, savedInterruptControl_);
    // A throwing constructor runs no destructor, so the interrupt control is restored here rather
    // than in ~CTalmoGraphicsDevice.
    CToolLog::Instance()->PopSettings();
    throw;
  }
  CToolLog::Instance()->PopSettings();
}

std::span<const ControlRow> CTalmoGraphicsDevice::ControlRows() {
  using Self = CTalmoGraphicsDevice;
  static constexpr ControlRow kRows[] = {
      Row<&Self::i2c, CTalmoI2CControl>(nullptr, IsTX10, Catch::kWhat),
      RowMadeBy<&Self::i2c>(
          nullptr, IsNotTX10,
          [](CGraphicsDevice& device) {
            (device.*&Self::i2c).Set(std::make_unique<CZembraI2CControl>(&device, I2CLines(CChipFamily(&device))));
          },
          Catch::kWhat),
      RowMadeBy<&Self::clock>(
          "Clock Control", nullptr,
          [](CGraphicsDevice& device) { (device.*&Self::clock).Set(MakeClockControl(device)); }, Catch::kWhat),
      Row<&Self::kinetra, CTalmoKinetraControl>(nullptr, IsTX10, Catch::kSilently),
      RowMadeBy<&Self::kinetra>(
          nullptr, IsNotTX10,
          [](CGraphicsDevice& device) {
            (device.*&Self::kinetra).Set(std::make_unique<CZembraKinetraControl>(&device));
            TraceLine("CTalmoGraphicsDevice:: Using CZembraKinetraControl.");
          },
          Catch::kWhat),
      RowMadeBy<&Self::voltage>(
          "Voltage Control", nullptr,
          [](CGraphicsDevice& device) { (device.*&Self::voltage).Set(MakeVoltageControl(device)); }, Catch::kWhat,
          nullptr,
          [](CGraphicsDevice& device) { ReportVoltageControl(device, "CTalmoGraphicsDevice:: "); }),
      RowMadeBy<&Self::vidVoltage>(
          nullptr, nullptr,
          [](CGraphicsDevice& device) {
            (device.*&Self::vidVoltage).Set(MakeBIOSVIDVoltageControl(device, "CTalmoGraphicsDevice:: ", kCapabilityVIDVoltage));
          },
          Catch::kWhat),
      Row<&Self::thermal, CI2CThermalControl>("Thermal Control", nullptr, Catch::kWhat, nullptr,
                                              AddThermalCapabilities),
      RowMadeBy<&Self::current>(
          "Current Control", HasCurrentConverter,
          [](CGraphicsDevice& device) {
            TraceLine("CTalmoGraphicsDevice:: ZARN detected in non-Duvol configuration ");
            (device.*&Self::current).Set(std::make_unique<CADS1112CurrentControl>(&device, kConverterLine));
          },
          Catch::kWhat, nullptr,
          [](CGraphicsDevice& device) {
            if (HasCurrentConverter(CChipFamily(&device))) {
              TraceLine("CTalmoGraphicsDevice:: using CADS1112CurrentControl ");
            }
          }),
      RowMadeBy<&Self::current>(
          nullptr, HasCurrentController,
          [](CGraphicsDevice& device) {
            TraceLine("CTalmoGraphicsDevice:: non-ZARN or duvol configuration ");
            (device.*&Self::current).Set(std::make_unique<CI2CCurrentControl>(&device));
            TraceLine("CTalmoGraphicsDevice:: using CI2CCurrentControl ");
          },
          Catch::kWhat, nullptr, AddCurrentCapabilities),
      Row<&Self::mc, CTalmoMcControl>("MC Control", nullptr, Catch::kWhat),
      Row<&Self::rom, CTalmoRomControl>("ROM Control", nullptr, Catch::kWhat),
      Row<&Self::pcie, CPCIEControlTalmo>("PCIE control", IsTX10, Catch::kWhat),
      Row<&Self::pcie, CPCIEControlZembra>(nullptr, IsNeitherTX10NorTN20, Catch::kWhat),
      Row<&Self::display, CDisplayControlTalmo>(nullptr, nullptr, Catch::kWhat),
      Row<&Self::vxcPll, CTN20VXCPLLControl>("XPLL Control", IsTN20, Catch::kWhat),
      Row<&Self::vxcPll, CZembraVXCPLLControl>(nullptr, IsGroupZ, Catch::kWhat),
      Row<&Self::vxc, CZembraVXCControl>(nullptr, IsGroupZOrTN20, Catch::kWhat, nullptr,
                                         [](CGraphicsDevice& device) {
                                           TraceControlAddress("XPLL_CONTROL = ", device.GetVXCControl());
                                         }),
      Row<&Self::vip, CVIPControlTalmo>("CTalmoGraphicsDevice:: instantiating CVIPControl member", nullptr,
                                        Catch::kWhat),
  };
  return kRows;
}

CTalmoGraphicsDevice::~CTalmoGraphicsDevice() {
  // Both saved registers go back only here. The 0x7AC change is not undone when construction fails
  // after it.
  WriteMMIOReg32(kI2CInterruptControl, savedInterruptControl_);
  WriteMMIOReg32(kRegister7AC, saved7AC_);
}

// TX10 reports no internal sensor. On other chips the temperature is the low 9 bits of the status,
// with no half steps.
bool CTalmoGraphicsDevice::HasInternalThermalSensor() { return !CChipFamily(this).IsTX10(); }

long double CTalmoGraphicsDevice::GetInternalTemperature() { return ReadMMIOReg32(kThermalStatus) & 0x1FF; }

bool CTalmoGraphicsDevice::HasDoubledPllFeedback() {
  const uint16_t id = GetDeviceID();
  // True for four ID ranges. For example, 0x9505 and 0x9612 are true, while 0x9520 and 0x9618 are
  // false.
  return (id >= 0x9500 && id <= 0x951F) || (id >= 0x95C0 && id <= 0x95DF) || (id >= 0x9590 && id <= 0x959F) ||
         (id >= 0x9610 && id <= 0x9617);
}

bool CTalmoGraphicsDevice::ReadROM() {
  if (GetDeviceData()->romRead) return true;
  LogStream() << "CTalmoGraphicsDevice::ReadROM()" << std::endl;
  uint32_t saved710 = 0;
  uint32_t savedRomCntl = 0;
  const bool signature = CopyRomThroughAperture(
      [&] {
        // Both registers are saved before either is changed. The open step sets bit 1 of ROM_CNTL
        // and bit 10 of register 0x710, and the close step restores them in reverse order.
        saved710 = ReadMMIOReg32(kBusControl710);
        savedRomCntl = ReadMMIOReg32(kRomCntl);
        WriteMMIOReg32(kRomCntl, savedRomCntl | 0x2);
        WriteMMIOReg32(kBusControl710, saved710 | 0x400);
      },
      [&] {
        WriteMMIOReg32(kBusControl710, saved710);
        WriteMMIOReg32(kRomCntl, savedRomCntl);
      });
  // Without a signature the result is the legacy fallback's, and the done trace is skipped.
  if (!signature) return FallBackToLegacyImage();
  LogStream() << "CTalmoGraphicsDevice::ReadROM() - done" << std::endl;
  FlushLog();
  return true;
}

void CTalmoGraphicsDevice::InitDevice() {
  DeviceData& data = *GetDeviceData();
  if (data.initialised) return;
  LogStream() << LocalTime() << std::endl << "CTalmoGraphicsDevice::InitDevice()" << std::endl;
  FlushLog();
  EnableDecode(*this);
  // posted is captured before Post, so the done trace below appears only when a post actually ran.
  const bool posted = IsPosted();
  if (!posted) Post();
  // The flag is set even when Post ran, since Post's table results are only traced. Later calls
  // return early.
  data.initialised = 1;
  if (!posted) {
    LogStream() << LocalTime() << std::endl << "CTalmoGraphicsDevice::InitDevice() - done" << std::endl;
  }
  FlushLog();
}

uint32_t CTalmoGraphicsDevice::MeasureClock(uint16_t source) {
  // Source 2 becomes 0xFF52. After the write and read-back, clearing bit 15 gives 0x7F52, which
  // starts the count.
  uint32_t control = (source | 0xFF50u) & 0xFFFF;
  const int32_t reference = CChipFamily(this).IsTN20() ? kTN20MeasureReference : GetReferenceClock();
  WriteMMIOReg32(kPllTestCntl, control);
  ReadMMIOReg32(kPllTestCntl);
  control &= ~0x8000u;
  WriteMMIOReg32(kPllTestCntl, control);
  const uint32_t count = SettledClockCount([this] { return ReadMMIOReg32(kPllTestCntl); },
                                           static_cast<uint32_t>(reference) * 10000u);
  // The count runs over 127 reference cycles: the source in 10 kHz units.
  return static_cast<uint32_t>(reference) * count / 127;
}

bool CTalmoGraphicsDevice::GetMeasuredClocks(int32_t* engine, int32_t* memory) {
  *engine = static_cast<int32_t>(MeasureClock(2));
  *memory = static_cast<int32_t>(CChipFamily(this).IsTN20() ? MeasureClock(8) : MeasureClock(4) * 2);
  return true;
}

}  // namespace devlib
