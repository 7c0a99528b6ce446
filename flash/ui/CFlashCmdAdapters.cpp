// The adapter table of the command object: the PCI scan, the read test of
// each ROM head and the texts of its BIOS, and the selection of one adapter.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hwaccess/VendorIds.h"
#include "flash/ui/CFlashCmd.h"
#include "flash/ui/Console.h"

namespace flash {
namespace {

constexpr uint16_t kClassReg = 0x0A;
constexpr uint16_t kPciToPciBridge = 0x0604;
constexpr uint16_t kSecondaryBusReg = 0x19;
constexpr uint16_t kVendorReg = 0x00;
constexpr uint16_t kSubsystemReg = 0x2C;
constexpr uint32_t kFunctionsPerBus = 256;
constexpr uint32_t kFunctionsPerDevice = 8;

constexpr uint32_t kHeadLength = 1024;
constexpr uint32_t kRepetitions = 64;
constexpr uint32_t kSlowRepetitions = 1;  // serial I2C and SiI1930 paths
constexpr uint32_t kMaxPartNumberChars = 63;

// Copies at most maxChars characters of text into field, terminated.
template <size_t N>
void CopyText(char (&field)[N], const char* text, size_t maxChars) {
  // The bound is the smaller of maxChars and the room left for the terminator. With N = 16 and
  // maxChars 15, at most 15 characters are copied and the zero goes at index 15. The source text
  // need not be terminated within that bound.
  const size_t length = strnlen(text, std::min(maxChars, N - 1));
  std::memcpy(field, text, length);
  field[length] = '\0';
}

bool AllBytes(const uint8_t* bytes, uint32_t length, uint8_t value) {
  return std::all_of(bytes, bytes + length, [value](uint8_t b) { return b == value; });
}

}  // namespace

uint32_t CFlashCmd::EnumerateAdapters(uint8_t maxBus, uint32_t maxCount, int16_t skipOpen, int16_t readRom) {
  CFlash& engine = *m_pFlash;
  // A count of 0 becomes 1 and 20 becomes 16, so the table arrays are never indexed past
  // kMaxAdapters.
  maxCount = std::clamp<uint32_t>(maxCount, 1, kMaxAdapters);
  m_nCurAdapter = 0;
  m_nAdapters = 0;
  const int16_t savedOverride = engine.m_bScanOverride;
  ScanPosition previous;
  uint32_t busLimit = maxBus;

  // The key packs bus * 256 + devfn and steps by 8, so only function 0 of each device is probed:
  // key 0x1A08 is bus 0x1A, devfn 0x08. The bound is evaluated again on every pass because
  // busLimit can grow inside the loop.
  for (uint32_t key = 0; key < (busLimit + 1) * kFunctionsPerBus && m_nAdapters < maxCount;
       key += kFunctionsPerDevice) {
    const auto bus = static_cast<uint8_t>(key / kFunctionsPerBus);
    const auto devfn = static_cast<uint8_t>(key % kFunctionsPerBus);
    if (engine.ReadPCI16(bus, devfn, kClassReg) == kPciToPciBridge) {
      // A PCI-to-PCI bridge raises the limit to its secondary bus. Buses behind a bridge are
      // therefore scanned even when they lie above maxBus.
      busLimit = std::max<uint32_t>(busLimit, engine.ReadPCI8(bus, devfn, kSecondaryBusReg));
    }
    const uint16_t vendor = engine.ReadPCI16(bus, devfn, kVendorReg);
    // Only devices from the two vendor IDs are examined; every other device is skipped.
    if (vendor != hwaccess::QelVendorId && vendor != hwaccess::VaskVendorId) continue;
    for (uint8_t instance = 0; m_nAdapters < maxCount; ++instance) {
      // Instances of one device are taken in order from 0 until SelectDevice answers anything
      // other than 1. Each instance it accepts becomes the next table entry.
      if (engine.SelectDevice(bus, devfn, instance) != 1) break;
      const bool sameDevice = previous.any && previous.bus == bus && previous.devfn == devfn;
      // previous holds the last recorded adapter. The saved override is put back only when
      // instance 0 of a device different from that adapter starts, so the instances of one device
      // share whatever the engine set meanwhile.
      if (!sameDevice && instance == 0) engine.m_bScanOverride = savedOverride;
      previous = {true, bus, devfn};
      RecordAdapter(m_nAdapters, instance, skipOpen, readRom);
      ++m_nAdapters;
    }
  }
  // Restoring the override here leaves the engine's override setting as it was before the scan.
  engine.m_bScanOverride = savedOverride;
  return m_nAdapters;
}

void CFlashCmd::RecordAdapter(uint32_t index, uint8_t instance, int16_t skipOpen, int16_t readRom) {
  CFlash& engine = *m_pFlash;
  m_nCurAdapter = index;
  m_Bus[index] = engine.bus_num;
  m_DevFn[index] = engine.dev_fn;
  m_DeviceID[index] = engine.device_id;
  CopyText(m_szAsicName[index], engine.asic_name, sizeof m_szAsicName[index] - 1);
  m_Instance[index] = instance;
  // The vendor and subsystem are read at the bus and devfn the engine reports after SelectDevice,
  // not at the scan key.
  m_VendorID[index] = engine.ReadPCI16(engine.bus_num, engine.dev_fn, kVendorReg);
  m_Subsystem[index] = engine.ReadPCI32(engine.bus_num, engine.dev_fn, kSubsystemReg);
  m_szPartNumber[index][0] = '\0';
  m_szVersion[index][0] = '\0';
  m_szProductName[index][0] = '\0';
  m_szDate[index][0] = '\0';
  // An adapter that now sits where another one was must not inherit its
  // BIOS: the flag and the name are only set again when its ROM says so.
  m_bValidBIOS[index] = 0;
  m_szConfigName[index][0] = '\0';
  // With skipOpen 1 only the PCI identity is refreshed. The flash name, ROM size, ROM type, test
  // status and SiI version of this entry keep their earlier values.
  if (skipOpen == 1) return;

  // A failed open is only reported, and only in debug mode; the fields and the read test are still
  // taken from the engine.
  if (engine.OpenAccess() != 1 && m_bDebug != 0) {
    char message[64];
    std::snprintf(message, sizeof message, "  OpenAcess errmsg: %s\n",
                  engine.last_error == FLASH_ERR_NONE ? "none" : "ROM access not opened");
    ConsoleText(message);
  }
  TakeAccessFields(index);
  m_TestStatus[index] = FLASH_OK;
  // Only a SiI1930 configuration has its firmware version read; every other type stores
  // kNoSiIVersion.
  m_SiIVersion[index] = engine.cfg_type == TYPE_SII1930 ? engine.GetSiIFirmwareVersion() : kNoSiIVersion;
  if (readRom == 1) ReadTestAndTexts(index);
  // The access is closed for every opened adapter, so the scan leaves no ROM open.
  engine.CloseAccess();
}

void CFlashCmd::TakeAccessFields(uint32_t index) {
  const CFlash& engine = *m_pFlash;
  // The software and TX10 SPI configurations take their name from the SPI part; all others take
  // the flash name.
  const bool spiName = engine.cfg_type == TYPE_SWSPI || engine.cfg_type == TYPE_TX10SPI;
  CopyText(m_szFlashName[index], spiName ? engine.spi_part_name : engine.flash_name,
           sizeof m_szFlashName[index] - 1);
  m_RomSize[index] = engine.rom_size;
  m_RomType[index] = engine.cfg_type;
}

uint32_t CFlashCmd::ReadRomHead(uint32_t index) {
  CFlash& engine = *m_pFlash;
  if (engine.asic_family != qel_kento) {
    // Non-Kento ROMs are tested on their first min(1024, rom_size) bytes.
    const uint32_t length = std::min(kHeadLength, engine.rom_size);
    engine.Read(0, length, m_pImage.get());
    return length;
  }
  engine.Read(0, bios_image::kFamily6HeaderSize, m_pImage.get());
  // The Kento header is walked only when the ROM starts AA 55. A size the walk finds replaces both
  // the engine's ROM size and the table entry, and the walk also writes the part-number text of
  // this entry.
  if (m_pImage[0] == 0xAA && m_pImage[1] == 0x55) {
    const auto size = bios_image::WalkFamily6Header(ImageBytes(bios_image::kFamily6HeaderSize),
                                                    std::span<char>(m_szPartNumber[index], kMaxPartNumberChars + 1));
    if (size) {
      engine.rom_size = *size;
      m_RomSize[index] = engine.rom_size;
    }
  }
  // Only the low 16 bits of the ROM size serve as the length, so a size of 0x18000 reads 0x8000
  // bytes.
  const uint32_t length = engine.rom_size & 0xFFFF;
  engine.Read(0, length, m_pImage.get());
  return length;
}

bool CFlashCmd::ReadsAreStable(uint32_t length, uint32_t repetitions) {
  CFlash& engine = *m_pFlash;
  // The reference sum comes from the head that ReadRomHead already put in the buffer. A short
  // reread counts as a difference, just as a changed sum does.
  const uint32_t sum = engine.Checksum(0, length, m_pImage.get());
  for (uint32_t i = 0; i < repetitions; ++i) {
    if (engine.Read(0, length, m_pImage.get()) != length || engine.Checksum(0, length, m_pImage.get()) != sum) {
      return false;
    }
  }
  return true;
}

void CFlashCmd::ReadTestAndTexts(uint32_t index) {
  const CFlash& engine = *m_pFlash;
  const uint32_t length = ReadRomHead(index);
  const bool slow = engine.cfg_type == TYPE_SI2C || engine.cfg_type == TYPE_SII1930;
  // Serial I2C and SiI1930 parts are reread once; every other part is reread 64 times.
  if (!ReadsAreStable(length, slow ? kSlowRepetitions : kRepetitions)) {
    m_TestStatus[index] = FLASH_FAILED;
    return;
  }
  if (AllBytes(m_pImage.get(), length, 0x00)) m_TestStatus[index] = FLASH_BLANK_00;
  // Both checks run. A zero-length head matches both, so it ends as FLASH_BLANK_FF.
  if (AllBytes(m_pImage.get(), length, 0xFF)) m_TestStatus[index] = FLASH_BLANK_FF;
  // Texts are read only for a stable, non-blank, non-Kento head. A Kento entry keeps its part
  // number from the header walk.
  if (m_TestStatus[index] == FLASH_OK && engine.asic_family != qel_kento) ReadTexts(index, length);
}

void CFlashCmd::ReadTexts(uint32_t index, uint32_t length) {
  const bios_image::Image image = ImageBytes(length);
  // The valid-BIOS flag needs at least two bytes starting 55 AA; a shorter head leaves it 0.
  m_bValidBIOS[index] = image.size() >= 2 && image[0] == 0x55 && image[1] == 0xAA ? 1 : 0;
  const uint32_t pn = GetBIOSPartNumber(image, m_szPartNumber[index], kMaxPartNumberChars, 0);
  // Each field is cut at the smaller of the length the getter returned and the shown width, so the
  // zero always lands inside the 64-character array.
  m_szPartNumber[index][std::min(pn, bios_image::kShownPartNumberChars)] = '\0';
  const uint32_t date = GetBIOSDate(image, m_szDate[index]);
  m_szDate[index][std::min(date, bios_image::kShownDateChars)] = '\0';
  // When no configuration name is found, the version getter is given the configuration field so it
  // can fill it.
  if (GetConfigName(image, m_szConfigName[index]) == 0) {
    GetBIOSVersion(image, m_szVersion[index], m_szConfigName[index]);
  } else {
    GetBIOSVersion(image, m_szVersion[index]);
  }
  GetProductName(image, m_szProductName[index]);
}

int16_t CFlashCmd::SelectAdapter(uint32_t adapter, uint8_t maxBus) {
  CFlash& engine = *m_pFlash;
  // An index beyond the table triggers a fresh identify-only scan of up to adapter + 1 entries.
  // That scan rebuilds the table from index 0.
  if (adapter >= m_nAdapters) EnumerateAdapters(maxBus, adapter + 1, 1, 0);
  if (adapter >= m_nAdapters) return 0;
  m_nCurAdapter = adapter;
  char message[96];
  if (m_bDebug != 0) {
    std::snprintf(message, sizeof message, "  adapter=%d, bn=%02X, dn=%02X, dev=%02X, id=%04X\n", adapter,
                  m_Bus[adapter], m_DevFn[adapter], m_Instance[adapter], m_DeviceID[adapter]);
    ConsoleText(message);
  }
  engine.SelectDevice(m_Bus[adapter], m_DevFn[adapter], m_Instance[adapter]);
  // The result of OpenAccess is not checked, so 1 is returned whenever the adapter exists. The
  // access stays open until a caller closes it.
  engine.OpenAccess();
  TakeAccessFields(adapter);
  if (m_bDebug != 0) {
    std::snprintf(message, sizeof message, "  rom_size = %X\n", m_RomSize[adapter]);
    ConsoleText(message);
  }
  return 1;
}

}  // namespace flash
