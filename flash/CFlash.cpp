/*
 * Runs the flash ROM engine for one selected display adapter. SelectDevice checks and opens a PCI
 * function, then identifies its chip tables. OpenAccess applies the init programs and identifies
 * the part, and the read, write, erase, compare and status calls go through the function pointers
 * of the current RomType row. One FlashDriverTable is shared by every engine. The first
 * constructor creates it, the last destructor frees it, and BoundDrivers rebinds it to this engine
 * before each use. CloseAccess, which the destructor also runs, restores the registers the init
 * programs saved on open.
 */
#include "flash/CFlash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "flash/Identification.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CParallel.h"
#include "flash/drivers/CPontilSerial.h"
#include "flash/drivers/CQ9Serial.h"
#include "flash/drivers/CSiI1930.h"
#include "flash/drivers/CTX10SPI.h"
#include "hwaccess/VendorIds.h"

namespace flash {

namespace {

constexpr uint8_t kClassDisplay = 3;
constexpr uint8_t kCapAgp = 0x02;
constexpr uint8_t kCapPcie = 0x10;
constexpr uint8_t kCapabilityPointer = 0x34;
constexpr uint8_t kRegisterBar = 0x18;
constexpr int kMaxCapabilities = 10;

}  // namespace

// snprintf truncates a long name to kNameSize - 1 characters and always terminates it.
void CFlash::CopyName(char (&to)[kNameSize], const char* from) { std::snprintf(to, kNameSize, "%s", from); }

CFlash* CreateFlash(FILE* table, uint32_t debugLevel) { return new CFlash(table, debugLevel); }

// Parser messages from the description table go to DebugPrint at level 1.
CFlash::CFlash(FILE* table, uint32_t debugLevel)
    : COsDepend(nullptr, debugLevel),
      desc_table([this](std::string_view text) { DebugPrint(1, "%.*s", static_cast<int>(text.size()), text.data()); }) {
  CopyName(flash_name, "unknown");
  last_error = FLASH_ERR_NONE;
  FlashDriverTable& drivers = Drivers();
  // The constructions count, not the table itself, decides creation: only the first engine alive
  // builds the drivers.
  if (drivers.constructions == 0) drivers.Create();
  ++drivers.constructions;
  drivers.Bind(this);
  desc_table.Load(table, debugLevel);
  table_parsed = desc_table.TableParsed() ? 1 : 0;
  last_error = FLASH_ERR_NONE;
  LoadSpiParts();
}

// Access is closed and the moved BAR restored while the drivers are still bound to this engine.
// The table is freed only when the count drops from 1 to 0.
CFlash::~CFlash() {
  CloseAccess();
  RestoreAlignedBar();
  FlashDriverTable& drivers = Drivers();
  ForgetSpiPart(drivers);
  drivers.Unbind(this);
  if (drivers.constructions > 0 && --drivers.constructions == 0) drivers.Free();
}

// ---------------------------------------------------------------------------
// The drivers: bound to this engine before every use.

FlashDriverTable& CFlash::BoundDrivers() {
  // The table is shared, so it is rebound on every call to direct the drivers' callbacks to this
  // engine.
  FlashDriverTable& drivers = Drivers();
  drivers.Bind(this);
  return drivers;
}

// The drivers can outlive this engine, so a part pointer that points into this engine's own
// spi_parts is cleared before that vector goes away. A pointer set by another engine is left
// alone.
void CFlash::ForgetSpiPart(FlashDriverTable& drivers) const {
  CGenSPI* const spiDrivers[] = {drivers.genspi.get(), drivers.tx10spi.get()};
  for (CGenSPI* spi : spiDrivers) {
    if (!spi) continue;
    const bool ours = std::any_of(spi_parts.begin(), spi_parts.end(),
                                  [&](const SpiPartDesc& desc) { return &desc == spi->part; });
    if (ours) spi->part = nullptr;
  }
}

RomTarget CFlash::Target() {
  FlashDriverTable& drivers = BoundDrivers();
  return {*this, drivers, SerialDriver(), SpiDriver(), rom_size, spi_part};
}

// spi_part is cleared because it may point into the vector that assign has just replaced.
void CFlash::LoadSpiParts() {
  const auto parts = desc_table.SpiParts().Parts();
  spi_parts.assign(parts.begin(), parts.end());
  spi_part_count = static_cast<uint32_t>(spi_parts.size());
  spi_part = nullptr;
}

// The current row's spiRoad chooses the TX10 engine driver. Every other road uses the generic SPI
// driver.
CGenSPI& CFlash::SpiDriver() {
  FlashDriverTable& drivers = BoundDrivers();
  if (Row().spiRoad == SpiRoad::kTx10Engine) return *drivers.tx10spi;
  return *drivers.genspi;
}

CQ9Serial& CFlash::SerialDriver() {
  FlashDriverTable& drivers = BoundDrivers();
  if (asic_family == qel_pontil) return *drivers.pontil;
  return *drivers.q9serial;
}

// ---------------------------------------------------------------------------
// Selecting a device.

int CFlash::SelectDevice(uint8_t bus, uint8_t devfn, uint8_t instance) {
  // Access to the previous device is closed and its BAR restored before any state is cleared. The
  // register program counts are zeroed so the previous chip's programs never run on the new one.
  CloseAccess();
  RestoreAlignedBar();
  device_selected = 0;
  preserve_count = 0;
  pinit_prog.count = sinit_prog.count = cinit_prog.count = 0;
  wrena_prog.count = wrdis_prog.count = 0;
  FlashDriverTable& drivers = BoundDrivers();
  drivers.tx10spi->soft_spi = m_bSoftSPI;
  drivers.tx10spi->no_aperture = m_bNoAperture;
  DebugPrint(1, "CFlash::SelectDevice(%02X,%02X,%02X)\n", bus, devfn, instance);

  const uint16_t vendor = ReadPCI16(bus, devfn, 0);
  // Vask devices are accepted only when m_bVaskVendor is exactly 1. A refusal here happens before
  // bus_num and dev_fn change.
  if (vendor != hwaccess::QelVendorId && !(m_bVaskVendor == 1 && vendor == hwaccess::VaskVendorId)) {
    DebugPrint(1, "non-Qel device\n");
    last_error = FLASH_ERR_GENERAL;
    status_ok = 0;
    return 0;
  }
  bus_num = bus;
  dev_fn = devfn;
  device_id = ReadPCI16(bus, devfn, 2);
  // Only devices off bus 0 get their register BAR aligned.
  if (m_bAlignReg == 1 && bus != 0) AlignRegisterBar();

  if (OpenDevice(bus, devfn, 1, m_bRemap, m_bNoPCI, m_bNoAGP, m_bNoPCIE, m_bPCIOnly, m_bPCI, m_bAGP, m_bPCIE) !=
      1) {
    status_ok = 0;
    return 0;
  }

  Identification identification(*this);
  const auto stop = identification.FindChip(instance);
  // The kento family accepts only instance 0.
  if (!stop || (asic_family == qel_kento && instance != 0)) {
    DebugPrint(1, "no information found for device ID %04X\n", device_id);
    return RefuseDevice(FLASH_ERR_GENERAL);
  }
  if (!identification.TakeChipTables(*stop)) return RefuseDevice(last_error);
  device_selected = 1;
  status_ok = 1;
  return 1;
}

int CFlash::RefuseDevice(int32_t error) {
  // Calls OpenDevice with every flag 0 to undo the open that succeeded earlier in SelectDevice.
  OpenDevice(bus_num, dev_fn, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  device_selected = 0;
  last_error = error;
  status_ok = 0;
  return 0;
}

void CFlash::AlignRegisterBar() {
  // Acts only on class code 3, the top byte of the dword at offset 8.
  if ((ReadPCI32(bus_num, dev_fn, 8) >> 24) != kClassDisplay) return;
  uint8_t cap = ReadPCI8(bus_num, dev_fn, kCapabilityPointer);
  for (int i = 0; i < kMaxCapabilities && cap != 0; ++i) {
    const uint8_t id = ReadPCI8(bus_num, dev_fn, cap);
    if (id == kCapAgp || id == kCapPcie) {
      const uint32_t bar = ReadPCI32(bus_num, dev_fn, kRegisterBar);
      // For a memory, non-prefetchable BAR with any of bits 16 to 18 set, those bits are cleared
      // and bit 19 is toggled. For example, 0xD0030000 becomes 0xD0080000. The old value is kept
      // for RestoreAlignedBar.
      if ((bar & 0x70000) != 0 && (bar & 0x9) == 0) {
        WritePCI32(bus_num, dev_fn, kRegisterBar, (bar & ~0x70000u) ^ 0x80000u);
        aligned_bar = {true, bus_num, dev_fn, bar};
      }
      // Stops at the first AGP or PCI Express capability, whether or not the BAR changed.
      return;
    }
    cap = ReadPCI8(bus_num, dev_fn, static_cast<uint8_t>(cap + 1));
  }
}

void CFlash::RestoreAlignedBar() {
  if (!aligned_bar.moved) return;
  WritePCI32(aligned_bar.bus, aligned_bar.devfn, kRegisterBar, aligned_bar.value);
  aligned_bar.moved = false;
}

// ---------------------------------------------------------------------------
// Opening and closing ROM access.

void CFlash::RunInitProgram(InitProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    InitProgram::Entry& e = program.entries[i];
    // The value read before the change is stored in the entry, and RestoreInitProgram needs it.
    // Restore is therefore meaningful only after Run of the same program.
    e.saved = ReadReg(e.reg);
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, e.saved, e.andMask, e.orValue);
    WriteReg(e.reg, (e.saved & e.andMask) | e.orValue);
  }
}

void CFlash::RestoreInitProgram(const InitProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    const InitProgram::Entry& e = program.entries[i];
    // Entries with a zero restore mask keep the value the program wrote.
    if (e.restoreAnd == 0) continue;
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, e.saved, e.restoreAnd, e.restoreOr);
    WriteReg(e.reg, (e.saved & e.restoreAnd) | e.restoreOr);
  }
}

// Unlike the init programs, nothing is saved, so a write program cannot be undone.
void CFlash::RunWriteProgram(const WriteProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    const WriteProgram::Entry& e = program.entries[i];
    const uint32_t value = ReadReg(e.reg);
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, value, e.andMask, e.orValue);
    WriteReg(e.reg, (value & e.andMask) | e.orValue);
  }
}

// Only parallel and serial types have a type program. Other types run just the common one.
InitProgram* CFlash::TypeInitProgram() {
  const TypeInit init = Row().init;
  if (init == TypeInit::kParallel) return &pinit_prog;
  if (init == TypeInit::kSerial) return &sinit_prog;
  return nullptr;
}

int CFlash::OpenAccess() {
  // A second call does nothing, so operations can call OpenAccess freely.
  if (access_open == 1) {
    status_ok = 1;
    return 1;
  }
  DebugPrint(1, "CFlash::OpenAccess() begins\n");
  Identification identification(*this);
  identification.Reset();
  sub_table = kNoRecord;
  FlashDriverTable& drivers = BoundDrivers();
  // Stale part pointers are cleared before the selection check, so they are gone even when opening
  // fails.
  drivers.genspi->part = nullptr;
  drivers.tx10spi->part = nullptr;
  if (device_selected != 1) {
    DebugPrint(1, "device not selected");
    last_error = FLASH_ERR_GENERAL;
    status_ok = 0;
    return 0;
  }
  if (!IsRomMapped()) {
    DebugPrint(1, "rom mapping error\n");
    last_error = FLASH_ERR_GENERAL;
    status_ok = 0;
    return 0;
  }
  // Straps are matched before the row is read, because matching can change which row Row returns.
  const uint32_t subTableId = identification.MatchStraps();
  const RomType& row = Row();
  if (row.serial) identification.SetSerialGeometry();
  if (row.subTable != SubTable::kNone) identification.LoadSubTable(subTableId);

  // The common program runs before the type program, and the part is identified only after both
  // have run.
  RunInitProgram(cinit_prog, "cinit");
  if (InitProgram* typeProgram = TypeInitProgram()) {
    RunInitProgram(*typeProgram, typeProgram == &pinit_prog ? "pinit" : "sinit");
  }
  // The size check of every command needs the part's size: a parallel part
  // is identified here, once its init program has enabled the ROM.
  identification.IdentifyPart();
  DebugPrint(1, "CFlash::openAccess() ends\n");
  access_open = 1;
  status_ok = 1;
  return 1;
}

int CFlash::CloseAccess() {
  if (access_open != 1 || device_selected != 1) {
    status_ok = 1;
    return 1;
  }
  DebugPrint(1, "CFlash::CloseAccess() begins\n");
  // WriteDisable runs while access_open is still 1, so its own OpenAccess returns at once.
  WriteDisable();
  RestoreInitProgram(cinit_prog, "cinit");
  if (const InitProgram* typeProgram = TypeInitProgram()) {
    RestoreInitProgram(*typeProgram, typeProgram == &pinit_prog ? "pinit" : "sinit");
  }
  Identification(*this).Reset();
  FlashDriverTable& drivers = BoundDrivers();
  drivers.genspi->part = nullptr;
  drivers.tx10spi->part = nullptr;
  access_open = 0;
  DebugPrint(1, "CFlash::CloseAccess() ends\n");
  status_ok = 1;
  return 1;
}

int CFlash::DetectType() {
  DebugPrint(1, "CFlash::DetectType() begins\n");
  Identification identification(*this);
  uint32_t subTableId = 0;
  // When access is closed, OpenAccess does the full detection and subTableId stays 0. When it is
  // open, the straps are matched again here.
  if (access_open != 1) {
    if (!OpenAccess()) return 0;
  } else {
    identification.Reset();
    sub_table = kNoRecord;
    subTableId = identification.MatchStraps();
  }
  const RomType& row = Row();
  identification.IdentifyPart();
  if (row.serial) identification.SetSerialGeometry();
  // Only I2C sub-tables are reloaded here.
  if (row.subTable == SubTable::kI2c) identification.LoadSubTable(subTableId);
  DebugPrint(1, "CFlash::DetectType() ends\n");
  status_ok = 1;
  return 1;
}


int CFlash::WriteEnable() {
  DebugPrint(1, "CFlash::WriteEnable() begins\n");
  DebugPrint(1, "  nwrena = %d\n", wrena_prog.count);
  if (!OpenAccess()) return 0;
  RunWriteProgram(wrena_prog, "wrena");
  // Delay(1) follows each write program before control returns.
  Delay(1);
  DebugPrint(1, "CFlash::WriteEnable() ends\n");
  status_ok = 1;
  return 1;
}

int CFlash::WriteDisable() {
  DebugPrint(1, "CFlash::WriteDisable() begins\n");
  if (!OpenAccess()) return 0;
  RunWriteProgram(wrdis_prog, "wrdis");
  Delay(1);
  DebugPrint(1, "CFlash::WriteDisable() ends\n");
  status_ok = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// ROM operations.

namespace {

// Sums the bytes modulo 256. BIOSCheck accepts an image whose sum is 0.
uint8_t ByteSum(const uint8_t* data, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

// A plain 32-bit sum of the bytes, with no wrap at 8 bits.
uint32_t WordSum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}

constexpr uint32_t kSpiChecksumBlock = 256;

}  // namespace

bool CFlash::WindowHolds(uint32_t offset, uint32_t length) {
  // Written as length <= size - offset, so offset + length cannot overflow.
  return IsRomMapped() && offset <= kApertureSize && length <= kApertureSize - offset;
}

bool CFlash::ReadWindow(uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes) {
  if (!WindowHolds(offset, length)) return false;
  bytes.resize(length);
  if (length != 0) ReadRomBlock(offset, bytes.data(), length);
  return true;
}

bool CFlash::RedetectKeepingSize() {
  // Non-JEDEC types that are already detected keep their data. Otherwise the type is detected
  // again, and the larger of the old and new size is kept, so a fresh detection never shrinks
  // rom_size.
  if (Row().probe != PartProbe::kJedec && type_detected == 1) return true;
  const uint32_t remembered = type_detected == 1 ? rom_size : 0;
  if (!DetectType()) return false;
  rom_size = std::max(rom_size, remembered);
  return true;
}

void CFlash::HandOverWriteSettings() {
  FlashDriverTable& drivers = BoundDrivers();
  CParallel& parallel = *drivers.parallel;
  parallel.attempt = parallel_attempt;
  parallel.rom_size = rom_size;
  parallel.sec_size = sec_size;
  parallel.erase_size = erase_size;
  parallel.delay_ms = delay_ms;
  parallel.retry = retry;
  CQ9Serial& serial = SerialDriver();
  serial.rom_size = rom_size;
  serial.page_size = sec_size;
  serial.delay = delay_ms;
  serial.retry = retry;
  CSiI1930& sii = *drivers.sii1930;
  // The SiI pins are taken from the options only when the driver has none (-1).
  if (sii.reset_pin == -1) sii.reset_pin = m_nSiIResetGpio;
  if (sii.program_pin == -1) sii.program_pin = m_nSiIUprogGpio;
}

void CFlash::TakeRetries(const RomType& row, const RomTarget& target) {
  if (row.retries) retried = row.retries(target);
}

// Callers that pass no buffer use the engine's 1 MB buffer; length 0 then
// means the whole ROM. Null when the range does not fit the buffer.
uint8_t* CFlash::EngineBuffer(uint32_t& offset, uint32_t& length) {
  if (length == 0) {
    offset = 0;
    length = rom_size;
  }
  if (offset > kImageBufferSize || length > kImageBufferSize - offset) return nullptr;
  return ImageBuffer();
}

uint8_t* CFlash::ImageBuffer() {
  // Allocated on first use, at its full size.
  if (image_buffer.empty()) image_buffer.resize(kImageBufferSize);
  return image_buffer.data();
}

uint32_t CFlash::Write(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  last_error = FLASH_ERR_GENERAL;
  retried = 0;
  DebugPrint(1, "CFlash::Write(%X,%X,%X) begins\n", offset, length, cfg_type);
  if (!RedetectKeepingSize()) return 0;
  last_error = FLASH_ERR_GENERAL;
  status_ok = 0;
  const RomType& row = Row();
  if (row.refusal) {
    DebugPrint(1, "%s", row.refusal);
    last_error = FLASH_ERR_UNSUPPORTED;
    return 0;
  }
  // A buffer that the range does not fit fails with FLASH_ERR_GENERAL.
  if (!buffer && !(buffer = EngineBuffer(offset, length))) return 0;
  // Firmware types skip the length checks and WriteEnable; the row's writer handles them.
  if (!row.firmware) {
    if (length == 0) {
      DebugPrint(1, "size = 0\n");
      return 0;
    }
    if (offset > rom_size || length > rom_size - offset) {
      DebugPrint(1, "data size > rom size\n");
      return 0;
    }
    if (!WriteEnable()) return 0;
  }
  DebugPrint(1, "  sec_size = %X\n", sec_size);
  DebugPrint(1, "  cfg_type = %d\n", cfg_type);
  HandOverWriteSettings();
  const RomTarget target = Target();
  // A firmware query answers the version, not a count of bytes.
  const bool query = row.firmware && target.drivers.sii1930->query != 0;
  const uint32_t count = row.write ? row.write(target, buffer, offset, length) : 0;
  // A firmware query returns before retries are taken and before status_ok is set.
  if (query) return count;
  TakeRetries(row, target);
  // Success means the writer reported at least length bytes.
  status_ok = count >= length ? 1 : 0;
  DebugPrint(1, "  %X/%X bytes written\n", count, length);
  DebugPrint(1, "  retried = %d\n", retried);
  DebugPrint(1, "CFlash::Write() ends\n");
  return count;
}

void CFlash::TraceEraseFields() {
  DebugPrint(1, "  rom_size      = %08X\n", rom_size);
  DebugPrint(1, "  sec_size      = %08X\n", sec_size);
  DebugPrint(1, "  erase_size    = %08X\n", erase_size);
  DebugPrint(1, "  delay_ms      = %d\n", delay_ms);
  DebugPrint(1, "  retry         = %d\n", retry);
  DebugPrint(1, "  type_detected = %d\n", type_detected);
  DebugPrint(1, "  cfg_type      = %d\n", cfg_type);
}

uint32_t CFlash::BulkErase() {
  last_error = FLASH_ERR_GENERAL;
  retried = 0;
  DebugPrint(1, "CFlash::BulkErase() begins\n");
  TraceEraseFields();
  // Erasing has no length, so success at 991 is measured against rom_size.
  if (!RedetectKeepingSize()) return 0;
  if (!WriteEnable()) return 0;
  TraceEraseFields();
  HandOverWriteSettings();
  const RomType& row = Row();
  const RomTarget target = Target();
  uint32_t count = 0;
  if (row.erase) {
    count = row.erase(target);
  } else {
    DebugPrint(1, "cannot erase\n");
    last_error = FLASH_ERR_UNSUPPORTED;
  }
  TakeRetries(row, target);
  status_ok = count >= rom_size ? 1 : 0;
  DebugPrint(1, "  %X/%X bytes erased\n", count, rom_size);
  DebugPrint(1, "  retried = %d\n", retried);
  DebugPrint(1, "CFlash::BulkErase() ends\n");
  return count;
}

bool CFlash::ReachesWithoutWindow() const {
  const RomWindowUse window = Row().readWindow;
  // kUnlessNoAperture needs no window only when m_bNoAperture is 1.
  return window == RomWindowUse::kNotNeeded || (window == RomWindowUse::kUnlessNoAperture && m_bNoAperture == 1);
}

uint32_t CFlash::Read(uint32_t offset, uint32_t length, uint8_t* buffer) {
  if (!OpenAccess()) return 0;
  last_error = FLASH_ERR_NONE;
  status_ok = 0;
  // Reading fails when no window is mapped, unless the row can reach the ROM without one.
  if (!IsRomMapped() && !ReachesWithoutWindow()) {
    DebugPrint(1, "rom pointer not allocated\n");
    last_error = FLASH_ERR_NO_ROM_WINDOW;
    return 0;
  }
  if (!buffer && !(buffer = EngineBuffer(offset, length))) return 0;
  const RomType& row = Row();
  // Types without a reading driver transfer nothing.
  const uint32_t count = row.read ? row.read(Target(), buffer, offset, length) : 0;
  status_ok = count >= length ? 1 : 0;
  return count;
}

bool CFlash::ReadThreeBytes(uint32_t offset, const uint8_t* buffer, uint8_t (&bytes)[3]) {
  if (buffer) {
    std::memcpy(bytes, buffer + offset, 3);
    return true;
  }
  // Without a caller buffer, SPI-content types read through the SPI driver. Other types need three
  // bytes inside the ROM: with rom_size 0x10000, offset 0xFFFE leaves 2 and fails.
  if (Row().spiContents) return SpiDriver().Read(bytes, offset, 3, 0) >= 3;
  if (offset > rom_size || rom_size - offset <= 2) return false;
  std::vector<uint8_t> window;
  if (!ReadWindow(offset, 3, window)) return false;
  std::memcpy(bytes, window.data(), 3);
  return true;
}

uint32_t CFlash::BIOSSize(uint32_t offset, const uint8_t* buffer) {
  DebugPrint(1, "CFlash::BIOSSize() begins\n");
  status_ok = 0;
  if (asic_family == qel_kento) {
    if (!buffer) return 0;
    status_ok = 1;
    // The kento family checks the bytes 0xAA 0x55 in the caller's buffer only, and reports the
    // whole rom_size.
    return buffer[0] == 0xAA && buffer[1] == 0x55 ? rom_size : 0;
  }
  uint8_t bytes[3];
  if (!ReadThreeBytes(offset, buffer, bytes)) return 0;
  status_ok = 1;
  DebugPrint(1, "CFlash::BiosSize() ends\n");
  // Byte 2 counts 512-byte blocks. For example, 0x80 gives 0x10000.
  return bytes[0] == 0x55 && bytes[1] == 0xAA ? bytes[2] * 512u : 0;
}

uint32_t CFlash::Checksum(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  DebugPrint(1, "CFlash::Checksum() begins\n");
  status_ok = 0;
  const RomType& row = Row();
  uint32_t sum = 0;
  // Firmware types use Adler-32, on the buffer or through the driver's hardware checksum. All
  // others sum bytes.
  if (row.firmware) {
    if (buffer) {
      sum = CSiI1930::Adler32(buffer + offset, length);
    } else {
      if (offset > rom_size || length > rom_size - offset) return 0;
      // On the firmware and window paths a length of 0 means the rest of the ROM. The buffer and
      // SPI paths take length as given, so 0 sums nothing.
      if (length == 0) length = rom_size - offset;
      sum = BoundDrivers().sii1930->HardwareChecksum(offset, length);
    }
  } else if (buffer) {
    sum = WordSum(buffer + offset, length);
  } else if (row.spiContents) {
    uint8_t block[kSpiChecksumBlock];
    for (uint32_t done = 0; done < length;) {
      const uint32_t n = std::min(kSpiChecksumBlock, length - done);
      if (SpiDriver().Read(block, offset + done, n, 0) < n) return 0;
      sum += WordSum(block, n);
      done += n;
    }
  } else {
    if (offset > rom_size || length > rom_size - offset) return 0;
    if (length == 0) length = rom_size - offset;
    std::vector<uint8_t> window;
    if (!ReadWindow(offset, length, window)) return 0;
    sum = WordSum(window.data(), length);
  }
  status_ok = 1;
  DebugPrint(1, "CFlash::Checksum() ends\n");
  return sum;
}

int CFlash::BIOSCheck(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  DebugPrint(1, "CFlash::BIOSCheck() begins\n");
  const uint32_t size = BIOSSize(offset, buffer);
  // BIOSSize leaves status_ok at 1 only when it could read the header, so a header that merely has
  // no signature still gets here.
  if (status_ok != 1) {
    status_ok = 0;
    return 0;
  }
  status_ok = 0;
  if (!buffer && Row().spiContents) {
    if (size == 0 || size > length) return 0;
    // The low byte of the byte sum must be 0.
    if ((Checksum(offset, size, nullptr) & 0xFF) != 0 || status_ok != 1) {
      status_ok = 0;
      return 0;
    }
    return 1;
  }
  std::vector<uint8_t> window;
  if (!buffer) {
    if (!IsRomMapped() || offset >= rom_size) return 0;
    if (length == 0) length = rom_size - offset;
    if (length > rom_size - offset) return 0;
  }
  // A zero size means no signature. The image must also fit within length.
  if (size == 0 || size > length) return 0;
  const uint8_t* bytes = buffer ? buffer + offset : nullptr;
  if (!bytes) {
    if (!ReadWindow(offset, size, window)) return 0;
    bytes = window.data();
  }
  if (ByteSum(bytes, size) != 0) return 0;
  DebugPrint(1, "CFlash::BIOSCheck() ends\n");
  status_ok = 1;
  return 1;
}

uint32_t CFlash::Compare(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  DebugPrint(1, "CFlash::Compare() begins\n");
  status_ok = 0;
  if (!buffer) {
    buffer = ImageBuffer();
    // Without a caller buffer, the engine's buffer is compared and a length of 0 means the rest of
    // the ROM.
    if (length == 0) length = rom_size > offset ? rom_size - offset : 0;
    if (offset > rom_size || length > rom_size - offset) return 0;
  }
  // Copied so that the row's comparer works on a private copy of the expected bytes.
  std::vector<uint8_t> expected(buffer + offset, buffer + offset + length);
  const RomType& row = Row();
  uint32_t count = 0;
  if (row.compare) {
    count = row.compare(Target(), expected.data(), offset, length);
  } else {
    std::vector<uint8_t> window;
    if (!ReadWindow(offset, length, window)) return 0;
    while (count < length && window[count] == expected[count]) ++count;
  }
  status_ok = count >= length ? 1 : 0;
  DebugPrint(1, "CFlash::Compare() ends\n");
  return count;
}

bool CFlash::StatusAccessReady() {
  if (!OpenAccess()) return false;
  last_error = FLASH_ERR_NONE;
  status_ok = 0;
  // SPI-content types can reach their status register without a window.
  if (!IsRomMapped() && !Row().spiContents) {
    DebugPrint(1, "rom pointer not allocated\n");
    last_error = FLASH_ERR_NO_ROM_WINDOW;
    return false;
  }
  return true;
}

int CFlash::ReadStatusRegister() {
  if (!StatusAccessReady()) return 0xFF;
  const RomType& row = Row();
  // Both a failure and a type without a reader return 0xFF.
  return row.readStatus ? row.readStatus(Target()) & 0xFF : 0xFF;
}

int CFlash::WriteStatusRegister(uint32_t value) {
  if (!StatusAccessReady()) return 0;
  if (!WriteEnable()) return 0;
  const RomType& row = Row();
  if (!row.writeStatus) return 0;
  const RomTarget target = Target();
  const auto wanted = static_cast<uint8_t>(value);
  uint8_t keep = 0;
  if (!row.writeStatus(target, wanted, keep)) return 0;
  // A write only counts once the register reads back what was written.
  const auto readBack = static_cast<uint8_t>(row.readStatus(target));
  // Only the bits set in keep must read back as written. For example, wanted 0x9C, read 0x1C and
  // keep 0x7C give 0x80 & 0x7C = 0, so the write counts.
  return ((readBack ^ wanted) & keep) == 0 ? 1 : 0;
}

int CFlash::GetSiIFlag() { return Row().firmware ? BoundDrivers().sii1930->complete : 0; }

uint16_t CFlash::GetSiIFirmwareVersion() {
  if (!Row().firmware) return 0xFFFF;
  CSiI1930& sii = *BoundDrivers().sii1930;
  // The query flag turns an empty Write into a version request. The flag is cleared afterwards,
  // and the answer is cut to 16 bits.
  sii.query = 1;
  const uint32_t version = Write(0, 0, nullptr);
  sii.query = 0;
  return static_cast<uint16_t>(version);
}

}  // namespace flash
