/*
 * Implements the clock operations through the video BIOS in the device's ROM image. Command tables
 * set and read back the engine and memory clocks, and the firmware-information data table supplies
 * the default clocks and limits. Each path first checks that the command tables it needs have a
 * nonzero offset, so a missing table returns StatusNotSupported before any display is blanked or
 * clock changed. The text methods copy their result into a 1024-byte member buffer, so a returned
 * pointer stays valid only until the next call of the same method on the same object.
 */
#include "devlib/controls/clock/CQupaBIOSClockControl.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/QupaCommandTables.h"
#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

// Firmware-information fields, by offset from the table's start (10 kHz).
constexpr uint32_t kDefaultEngine = 8;
constexpr uint32_t kDefaultMemory = 12;
constexpr uint32_t kMaxEnginePll = 24;
constexpr uint32_t kMaxMemoryPll = 28;
// The two minimum fields and the reference are read as 16-bit words; the other fields are read as
// dwords.
constexpr uint32_t kMinEnginePll = 64;
constexpr uint32_t kMinMemoryPll = 70;
constexpr uint32_t kReference = 82;

// Appends printf-formatted text.
void Append(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Each appended piece is cut to 255 characters.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

// Splits a 10 kHz value for "%d.%02d": 12345 gives 123 and 45, printed as 123.45 MHz.
int Mhz(uint32_t clock) { return static_cast<int>(clock / 100); }
int Hundredths(uint32_t clock) { return static_cast<int>(clock % 100); }

template <size_t N>
const char* Keep(std::array<char, N>& buffer, const std::string& text) {
  // Text longer than N - 1 characters is cut, and the buffer is always terminated.
  const size_t length = std::min(text.size(), N - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
  buffer[length] = '\0';
  return buffer.data();
}

}  // namespace

bool CQupaBIOSClockControl::HasCommandTable(uint8_t index) const {
  return QupaCommandTableOffset(device->GetRomImage(), index) != 0;
}

uint32_t CQupaBIOSClockControl::FirmwareInfoOffset() const {
  return QupaDataTableOffset(device->GetRomImage(), kQupaFirmwareInfo);
}

int CQupaBIOSClockControl::SetClocks(int32_t engineClock, int32_t* engineOut, int32_t memoryClock, int32_t* memoryOut,
                                     uint32_t flags) {
  // Defaults are fetched before 0x4 is applied, so 0x2 | 0x4 sets only the default engine clock. A
  // zero clock means that clock is not set.
  if (flags & kClockUseDefaults) GetDefaultClocks(&engineClock, &memoryClock);
  if (flags & kClockKeepMemory) memoryClock = 0;
  // A set table is needed only for a nonzero clock, but both read tables are always needed for the
  // read-back.
  if ((engineClock != 0 && !HasCommandTable(kQupaSetEngineClock)) ||
      (memoryClock != 0 && !HasCommandTable(kQupaSetMemoryClock)) || !HasCommandTable(kQupaGetEngineClock) ||
      !HasCommandTable(kQupaGetMemoryClock)) {
    return StatusNotSupported;
  }
  DeviceData* handle = device->GetDeviceData();
  uint32_t engine = 0;
  uint32_t memory = 0;
  int result = StatusOk;
  if (!(flags & kClockNoBlanking)) device->BlankDisplays();
  // A command answers 1 on success. A failed engine set still lets the memory set and the
  // read-back run.
  if (engineClock != 0 && QupaSetEngineClock(handle, static_cast<uint32_t>(engineClock)) != 1) result = StatusFail;
  if (memoryClock != 0 && QupaSetMemoryClock(handle, static_cast<uint32_t>(memoryClock)) != 1) result = StatusFail;
  // An out value is written only when its read succeeds and the pointer is non-null.
  if (QupaGetEngineClock(handle, &engine) == 1 && engineOut != nullptr) *engineOut = static_cast<int32_t>(engine);
  if (QupaGetMemoryClock(handle, &memory) == 1 && memoryOut != nullptr) *memoryOut = static_cast<int32_t>(memory);
  if (!(flags & kClockNoBlanking)) device->RestoreDisplays();
  return result;
}

int CQupaBIOSClockControl::GetClocks(int32_t* engineClock, int32_t* memoryClock, uint32_t) {
  // Returns StatusOk even if a read fails; that output then keeps its old value.
  if (!HasCommandTable(kQupaGetEngineClock) || !HasCommandTable(kQupaGetMemoryClock)) return StatusNotSupported;
  DeviceData* handle = device->GetDeviceData();
  uint32_t engine = 0;
  uint32_t memory = 0;
  if (QupaGetEngineClock(handle, &engine) == 1 && engineClock != nullptr) *engineClock = static_cast<int32_t>(engine);
  if (QupaGetMemoryClock(handle, &memory) == 1 && memoryClock != nullptr) *memoryClock = static_cast<int32_t>(memory);
  return StatusOk;
}

// Both clocks are 0 when there is no firmware-information table, and the result is StatusOk either
// way.
int CQupaBIOSClockControl::GetDefaultClocks(int32_t* engineClock, int32_t* memoryClock) {
  const uint32_t table = FirmwareInfoOffset();
  const uint8_t* image = device->GetRomImage();
  *engineClock = table == 0 ? 0 : static_cast<int32_t>(QupaDword(image, table + kDefaultEngine));
  *memoryClock = table == 0 ? 0 : static_cast<int32_t>(QupaDword(image, table + kDefaultMemory));
  return StatusOk;
}

const char* CQupaBIOSClockControl::GetAdapterInfoText() {
  std::string text;
  Append(text, "ASIC DeviceID\t= 0x%04X\n", device->GetDeviceID());
  Append(text, "Memory Aperture\t= 0x%X\nRegister Aperture\t= 0x%X\n", static_cast<uint32_t>(device->GetMemoryBase()),
         static_cast<uint32_t>(device->GetRegisterBase()));
  Append(text, "IO Base Address  \t= 0x%X\n", device->GetIOBase());
  Append(text, "ROM Segment\t= 0x%08X\n", static_cast<uint32_t>(device->GetRomImageAddress()));
  return Keep(m_adapterInfo, text);
}

const char* CQupaBIOSClockControl::GetClockInfoText() {
  const uint32_t table = FirmwareInfoOffset();
  if (table == 0) return nullptr;
  const uint8_t* image = device->GetRomImage();
  const auto field32 = [&](uint32_t offset) { return QupaDword(image, table + offset); };
  const auto field16 = [&](uint32_t offset) { return uint32_t{QupaWord(image, table + offset)}; };
  int32_t engine = 0;
  int32_t memory = 0;
  // The base version is called by name so that a derived GetClocks is not used here. When it is
  // unsupported, the current clocks print as 0.00.
  CQupaBIOSClockControl::GetClocks(&engine, &memory, 0);
  const auto reference = [&](std::string& text) {
    Append(text, "\tReference frequency\t:  %d.%02d MHz\n", Mhz(field16(kReference)), Hundredths(field16(kReference)));
    Append(text, "\tReference divider\t\t:  0x%04X\n", 1);
    Append(text, "\tFeedback divider\t\t:  0x%04X\n", 1);
  };
  std::string text = "General Clock info :\n";
  Append(text, "\tMemory Clock Setting\t:  %d.%02d MHz", Mhz(field32(kDefaultMemory)), Hundredths(field32(kDefaultMemory)));
  // Multiplying by 0.01 turns 10 kHz units into MHz: 40000 prints as 400.00.
  Append(text, "\t\tCurrently set to :   %0.2f MHz\t\n", static_cast<double>(static_cast<float>(memory * 0.01)));
  Append(text, "\tEngine Clock Setting\t:  %d.%02d MHz", Mhz(field32(kDefaultEngine)), Hundredths(field32(kDefaultEngine)));
  Append(text, "\t\tCurrently set to :   %0.2f MHz\t\n", static_cast<double>(static_cast<float>(engine * 0.01)));
  text += "\nMemory Clock info :\n";
  reference(text);
  Append(text, "\tMaximum frequency \t:  %d.%02d MHz\n", Mhz(field32(kMaxMemoryPll)), Hundredths(field32(kMaxMemoryPll)));
  Append(text, "\tMinimum frequency\t\t:  %d.%02d MHz\n", Mhz(field16(kMinMemoryPll)), Hundredths(field16(kMinMemoryPll)));
  text += "\nEngine Clock info :\n";
  reference(text);
  Append(text, "\tMaximum frequency \t:  %d.%02d MHz\n", Mhz(field32(kMaxEnginePll)), Hundredths(field32(kMaxEnginePll)));
  Append(text, "\tMinimum frequency\t\t:  %d.%02d MHz\n", Mhz(field16(kMinEnginePll)), Hundredths(field16(kMinEnginePll)));
  return Keep(m_clockInfo, text);
}

}  // namespace devlib
