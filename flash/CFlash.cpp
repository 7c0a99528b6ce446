#include "flash/CFlash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "flash/drivers/CGenI2C.h"
#include "flash/drivers/CGenSPI.h"
#include "flash/drivers/CKentoI2C.h"
#include "flash/drivers/CParallel.h"
#include "flash/drivers/CPontilSerial.h"
#include "flash/drivers/CQ9Serial.h"
#include "flash/drivers/CSiI1930.h"
#include "flash/drivers/CTX10SPI.h"
#include "flash/ChipDetector.h"
#include "hwaccess/VendorIds.h"

namespace flash {

namespace {

constexpr uint8_t kClassDisplay = 3;
constexpr uint8_t kCapAgp = 0x02;
constexpr uint8_t kCapPcie = 0x10;
constexpr uint8_t kCapabilityPointer = 0x34;
constexpr uint8_t kRegisterBar = 0x18;
constexpr int kMaxCapabilities = 10;

void CopyName(char (&to)[CFlash::kNameSize], const char* from) {
  std::snprintf(to, CFlash::kNameSize, "%s", from);
}

}  // namespace

FlashDriverTable& Drivers() {
  static FlashDriverTable table;
  return table;
}

CFlash* CreateFlash(FILE* table, uint32_t debugLevel) { return new CFlash(table, debugLevel); }

CFlash::CFlash(FILE* table, uint32_t debugLevel)
    : COsDepend(nullptr, debugLevel),
      desc_table([this](std::string_view text) { DebugPrint(1, "%.*s", static_cast<int>(text.size()), text.data()); }),
      image_buffer(kImageBufferSize) {
  CopyName(flash_name, "unknown");
  last_error = FLASH_ERR_NONE;
  FlashDriverTable& drivers = Drivers();
  if (drivers.constructions == 0) CreateDrivers(drivers);
  ++drivers.constructions;
  desc_table.Load(table, debugLevel);
  table_parsed = desc_table.TableParsed() ? 1 : 0;
  last_error = FLASH_ERR_NONE;
  LoadSpiParts();
}

CFlash::~CFlash() {
  CloseAccess();
  RestoreAlignedBar();
  FlashDriverTable& drivers = Drivers();
  if (drivers.constructions > 0 && --drivers.constructions == 0) FreeDrivers(drivers);
}

void CFlash::CreateDrivers(FlashDriverTable& drivers) {
  drivers.parallel = std::make_unique<CParallel>(this);
  drivers.q9serial = std::make_unique<CQ9Serial>(this);
  drivers.pontil = std::make_unique<CPontilSerial>(this);
  drivers.kento = std::make_unique<CKentoI2C>(this);
  drivers.geni2c = std::make_unique<CGenI2C>(this);
  drivers.sii1930 = std::make_unique<CSiI1930>(this, drivers.geni2c.get());
  drivers.genspi = std::make_unique<CGenSPI>(this);
  drivers.tx10spi = std::make_unique<CTX10SPI>(this);
}

void CFlash::FreeDrivers(FlashDriverTable& drivers) {
  drivers.tx10spi.reset();
  drivers.genspi.reset();
  drivers.sii1930.reset();
  drivers.geni2c.reset();
  drivers.kento.reset();
  drivers.pontil.reset();
  drivers.q9serial.reset();
  drivers.parallel.reset();
}

void CFlash::LoadSpiParts() {
  const auto parts = desc_table.SpiParts().Parts();
  spi_parts.assign(parts.begin(), parts.end());
  spi_part_count = static_cast<uint32_t>(spi_parts.size());
  spi_part = nullptr;
}

bool CFlash::FamilyExcluded(uint32_t family) const {
  const uint32_t count = std::min(m_ExcludedFamilies.count, kMaxExcludedFamilies);
  return std::find(m_ExcludedFamilies.codes.begin(), m_ExcludedFamilies.codes.begin() + count, family) !=
         m_ExcludedFamilies.codes.begin() + count;
}

int CFlash::SelectDevice(uint8_t bus, uint8_t devfn, uint8_t instance) {
  CloseAccess();
  RestoreAlignedBar();
  device_selected = 0;
  preserve_count = 0;
  pinit_prog.count = sinit_prog.count = cinit_prog.count = 0;
  wrena_prog.count = wrdis_prog.count = 0;
  FlashDriverTable& drivers = Drivers();
  drivers.tx10spi->soft_spi = m_bSoftSPI;
  drivers.tx10spi->no_aperture = m_bNoAperture;
  DebugPrint(1, "CFlash::SelectDevice(%02X,%02X,%02X)\n", bus, devfn, instance);

  const uint16_t vendor = ReadPCI16(bus, devfn, 0);
  if (vendor != hwaccess::QelVendorId && !(m_bVaskVendor == 1 && vendor == hwaccess::VaskVendorId)) {
    DebugPrint(1, "non-Qel device\n");
    last_error = FLASH_ERR_GENERAL;
    status_ok = 0;
    return 0;
  }
  bus_num = bus;
  dev_fn = devfn;
  device_id = ReadPCI16(bus, devfn, 2);
  if (m_bAlignReg == 1 && bus != 0) AlignRegisterBar();

  if (OpenDevice(bus, devfn, 1, m_bRemap, m_bNoPCI, m_bNoAGP, m_bNoPCIE, m_bPCIOnly, m_bPCI, m_bAGP, m_bPCIE) !=
      1) {
    status_ok = 0;
    return 0;
  }

  const auto stop = Identify(instance);
  if (!stop || (asic_family == qel_kento && instance != 0)) {
    DebugPrint(1, "no information found for device ID %04X\n", device_id);
    return RefuseDevice(FLASH_ERR_GENERAL);
  }
  return PrepareChip(*stop);
}

std::optional<size_t> CFlash::Identify(uint8_t instance) {
  const DescTable& table = Table();
  ChipDetector detector(*this, *Drivers().geni2c);
  uint32_t passCount = 0;
  for (auto pos = table.FindRecord(RecordType::ASIC); pos; pos = table.FindRecord(RecordType::ASIC, *pos)) {
    CopyName(asic_name, table.StringArg(*pos, 0));
    asic_family = table.Arg(*pos, 1);
    asic_type_table = table.Arg(*pos, 2);
    strap_reg = table.Arg(*pos, 3);
    strap_shift = table.Arg(*pos, 4);
    strap_mask = table.Arg(*pos, 5);
    asic_preserve_table = table.Arg(*pos, 6);
    asic_record = *pos;
    const size_t program = table.Next(*pos);
    if (FamilyExcluded(asic_family)) {
      *pos = program;
      continue;
    }
    DebugPrint(1, "  check for %s ", asic_name);
    *pos = detector.Run(program, asic_family, instance, passCount);
    if (device_selected == 1) return pos;
  }
  return std::nullopt;
}

int CFlash::PrepareChip(size_t stop) {
  const DescTable& table = Table();
  ChipPrograms programs;
  CollectPrograms(table, SkipDetection(table, stop), programs);
  pinit_prog = programs.pinit;
  sinit_prog = programs.sinit;
  cinit_prog = programs.cinit;
  wrena_prog = programs.wrena;
  wrdis_prog = programs.wrdis;

  type_table = kNoRecord;
  sub_table = kNoRecord;
  DebugPrint(1, "  search for type table(%x)\n", asic_type_table);
  const auto entries = table.FindGroup(RecordType::TYPE_TABLE, asic_type_table);
  if (!entries) return RefuseDevice(last_error);
  type_table = *entries;

  if (asic_preserve_table != 0) {
    DebugPrint(1, "  search for preserve table(%x)\n", asic_preserve_table);
    PreserveList list;
    if (!LoadPreserveTable(table, asic_preserve_table, list)) return RefuseDevice(last_error);
    preserve_count = list.count;
    preserve_offset = list.offset;
    preserve_mask = list.mask;
  }
  device_selected = 1;
  status_ok = 1;
  return 1;
}

int CFlash::RefuseDevice(int32_t error) {
  OpenDevice(bus_num, dev_fn, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  device_selected = 0;
  last_error = error;
  status_ok = 0;
  return 0;
}

void CFlash::AlignRegisterBar() {
  if ((ReadPCI32(bus_num, dev_fn, 8) >> 24) != kClassDisplay) return;
  uint8_t cap = ReadPCI8(bus_num, dev_fn, kCapabilityPointer);
  for (int i = 0; i < kMaxCapabilities && cap != 0; ++i) {
    const uint8_t id = ReadPCI8(bus_num, dev_fn, cap);
    if (id == kCapAgp || id == kCapPcie) {
      const uint32_t bar = ReadPCI32(bus_num, dev_fn, kRegisterBar);
      if ((bar & 0x70000) != 0 && (bar & 0x9) == 0) {
        WritePCI32(bus_num, dev_fn, kRegisterBar, (bar & ~0x70000u) ^ 0x80000u);
        aligned_bar = {true, bus_num, dev_fn, bar};
      }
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

namespace {

bool IsSerialType(uint32_t type) { return type == TYPE_Q9_AT25F || type == TYPE_Q9_STM25P || type == TYPE_Q9_SST; }
bool IsSpiType(uint32_t type) { return type == TYPE_SWSPI || type == TYPE_TX10SPI; }
bool IsI2cType(uint32_t type) { return type == TYPE_SI2C || type == TYPE_SII1930; }

constexpr uint32_t kBridgeIndex = 0xA0;
constexpr uint32_t kBridgeData = 0xA4;
constexpr uint32_t kSerialPageSize = 128;
constexpr uint32_t kJedecAttempts = 2;

}  // namespace

void CFlash::ResetIdentification() {
  type_detected = 0;
  parallel_id = 0;
  parallel_attempt = 0;
  rom_size = 0;
  sec_size = 0;
  erase_size = 0;
  erase_required = 0;
  spi_part_name[0] = '\0';
  spi_part = nullptr;
}

void CFlash::ReadStraps() {
  uint32_t value;
  if (asic_family == qel_pontil) {
    WriteReg(kBridgeIndex, strap_reg);
    value = ReadReg(kBridgeData);
  } else {
    value = ReadReg(strap_reg);
  }
  straps = strap_shift < 32 ? (value >> strap_shift) & strap_mask : 0;
}

uint32_t CFlash::MatchTypeTable() {
  cfg_type = TYPE_UNKNOWN;
  CopyName(flash_name, "unknown");
  if (type_table == kNoRecord) return 0;
  DebugPrint(1, "  looking up type table");
  const auto entry = Table().MatchTypeEntry(type_table, straps);
  if (entry) {
    DebugPrint(1, " match");
    CopyName(flash_name, entry->flashName);
    cfg_type = entry->romType;
    rom_size = entry->romSize;
    delay_ms = entry->delayMs;
    retry = entry->retry;
    type_detected = 1;
  }
  DebugPrint(1, "\n");
  return entry ? entry->subTableId : 0;
}

void CFlash::SetSerialGeometry() {
  sec_size = cfg_type == TYPE_Q9_SST ? 0 : kSerialPageSize;
  erase_size = 0;
  erase_required = 1;
}

void CFlash::SetupSubTable(uint32_t subTableId) {
  if (subTableId == 0) return;
  FlashDriverTable& drivers = Drivers();
  std::optional<size_t> first;
  if (IsI2cType(cfg_type)) {
    first = LoadI2cTable(Table(), subTableId, *drivers.geni2c);
  } else if (IsSpiType(cfg_type)) {
    CGenSPI& spi = SpiDriver();
    first = LoadSwSpiTable(Table(), subTableId, spi);
    if (first) spi.part = nullptr;
  }
  if (first) sub_table = *first;
}

CGenSPI& CFlash::SpiDriver() const {
  FlashDriverTable& drivers = Drivers();
  if (cfg_type == TYPE_TX10SPI) return *drivers.tx10spi;
  return *drivers.genspi;
}

CQ9Serial& CFlash::SerialDriver() const {
  FlashDriverTable& drivers = Drivers();
  if (asic_family == qel_pontil) return *drivers.pontil;
  return *drivers.q9serial;
}

void CFlash::IdentifySpiPart() {
  CGenSPI& spi = SpiDriver();
  const uint32_t index = spi.Identify(spi_parts.data(), spi_part_count);
  if (index >= spi_part_count) {
    CopyName(spi_part_name, flash_name);
    return;
  }
  spi_part = &spi_parts[index];
  CopyName(spi_part_name, spi_part->name.c_str());
  rom_size = spi_part->size;
  sec_size = spi_part->pageSize;
  const bool chipErase = spi_part->commands[kSpiChipErase].opcode != 0;
  erase_size = chipErase ? rom_size : 0;
  erase_required = chipErase ? 1 : 0;
}

void CFlash::IdentifyParallelPart() {
  rom_size = 0;
  sec_size = 0;
  erase_required = 1;
  CParallel& parallel = *Drivers().parallel;
  for (uint32_t attempt = 0; attempt < kJedecAttempts && rom_size == 0; ++attempt) {
    parallel_attempt = attempt;
    parallel.attempt = attempt;
    parallel.delay_ms = delay_ms;
    parallel_id = parallel.ReadID();
    const auto part = Table().FindParallelPart(parallel_id);
    if (!part) continue;
    rom_size = part->size;
    sec_size = part->sectorSize;
    if (sec_size != 0) {
      erase_size = sec_size;
      erase_required = 0;
    }
  }
}

void CFlash::RunInitProgram(InitProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    InitProgram::Entry& e = program.entries[i];
    e.saved = ReadReg(e.reg);
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, e.saved, e.andMask, e.orValue);
    WriteReg(e.reg, (e.saved & e.andMask) | e.orValue);
  }
}

void CFlash::RestoreInitProgram(const InitProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    const InitProgram::Entry& e = program.entries[i];
    if (e.restoreAnd == 0) continue;
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, e.saved, e.restoreAnd, e.restoreOr);
    WriteReg(e.reg, (e.saved & e.restoreAnd) | e.restoreOr);
  }
}

void CFlash::RunWriteProgram(const WriteProgram& program, const char* name) {
  for (uint32_t i = 0; i < program.count; ++i) {
    const WriteProgram::Entry& e = program.entries[i];
    const uint32_t value = ReadReg(e.reg);
    DebugPrint(1, "  %s [%08X] = (%08X & %08X) | %08X\n", name, e.reg, value, e.andMask, e.orValue);
    WriteReg(e.reg, (value & e.andMask) | e.orValue);
  }
}

InitProgram* CFlash::TypeInitProgram() {
  if (cfg_type == TYPE_PARALLEL) return &pinit_prog;
  if (cfg_type >= TYPE_Q9_AT25F && cfg_type <= TYPE_Q9_SST) return &sinit_prog;
  return nullptr;
}

int CFlash::OpenAccess() {
  if (access_open == 1) {
    status_ok = 1;
    return 1;
  }
  DebugPrint(1, "CFlash::OpenAccess() begins\n");
  ResetIdentification();
  sub_table = kNoRecord;
  FlashDriverTable& drivers = Drivers();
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
  ReadStraps();
  const uint32_t subTableId = MatchTypeTable();
  if (IsSerialType(cfg_type)) SetSerialGeometry();
  if (IsI2cType(cfg_type) || IsSpiType(cfg_type)) SetupSubTable(subTableId);

  RunInitProgram(cinit_prog, "cinit");
  if (InitProgram* typeProgram = TypeInitProgram()) {
    RunInitProgram(*typeProgram, typeProgram == &pinit_prog ? "pinit" : "sinit");
  }
  // The size check of every command needs the part's size: a parallel part
  // is identified here, once its init program has enabled the ROM.
  if (cfg_type == TYPE_PARALLEL) IdentifyParallelPart();
  if (IsSpiType(cfg_type)) IdentifySpiPart();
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
  WriteDisable();
  RestoreInitProgram(cinit_prog, "cinit");
  if (const InitProgram* typeProgram = TypeInitProgram()) {
    RestoreInitProgram(*typeProgram, typeProgram == &pinit_prog ? "pinit" : "sinit");
  }
  ResetIdentification();
  FlashDriverTable& drivers = Drivers();
  drivers.genspi->part = nullptr;
  drivers.tx10spi->part = nullptr;
  access_open = 0;
  DebugPrint(1, "CFlash::CloseAccess() ends\n");
  status_ok = 1;
  return 1;
}

int CFlash::DetectType() {
  DebugPrint(1, "CFlash::DetectType() begins\n");
  uint32_t subTableId = 0;
  if (access_open != 1) {
    if (!OpenAccess()) return 0;
  } else {
    ResetIdentification();
    sub_table = kNoRecord;
    ReadStraps();
    subTableId = MatchTypeTable();
  }
  if (cfg_type == TYPE_PARALLEL) IdentifyParallelPart();
  if (IsSerialType(cfg_type)) SetSerialGeometry();
  if (IsI2cType(cfg_type)) SetupSubTable(subTableId);
  if (IsSpiType(cfg_type)) IdentifySpiPart();
  DebugPrint(1, "CFlash::DetectType() ends\n");
  status_ok = 1;
  return 1;
}

int CFlash::WriteEnable() {
  DebugPrint(1, "CFlash::WriteEnable() begins\n");
  DebugPrint(1, "  nwrena = %d\n", wrena_prog.count);
  if (!OpenAccess()) return 0;
  RunWriteProgram(wrena_prog, "wrena");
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

uint8_t ByteSum(const uint8_t* data, uint32_t length) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

uint32_t WordSum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}

// Status bits every serial part of the tables holds: the write-disable bit
// (SRWD, WPEN or BPL) and the two block-protect bits BP0 and BP1. Bits 4-6
// exist on some parts only and read 0 on the others, so a write of them
// cannot be checked.
constexpr uint8_t kSerialStatusKeep = 0x8C;
constexpr uint32_t kSpiChecksumBlock = 256;

// The status bits an SPI part's protection uses: those its table names.
uint8_t SpiStatusKeep(const SpiPartDesc& part) {
  uint8_t keep = 0;
  for (const SpiMaskValue& protection : part.protection) keep |= protection.mask;
  keep &= static_cast<uint8_t>(~(part.busy.mask | part.writeEnableLatch.mask));
  return keep != 0 ? keep : kSerialStatusKeep;
}

}  // namespace

bool CFlash::WindowHolds(uint32_t offset, uint32_t length) {
  return IsRomMapped() && offset <= kApertureSize && length <= kApertureSize - offset;
}

bool CFlash::ReadWindow(uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes) {
  if (!WindowHolds(offset, length)) return false;
  bytes.resize(length);
  if (length != 0) ReadRomBlock(offset, bytes.data(), length);
  return true;
}

bool CFlash::RedetectKeepingSize() {
  if (cfg_type != TYPE_PARALLEL && type_detected == 1) return true;
  const uint32_t remembered = type_detected == 1 ? rom_size : 0;
  if (!DetectType()) return false;
  rom_size = std::max(rom_size, remembered);
  return true;
}

void CFlash::HandOverWriteSettings() {
  FlashDriverTable& drivers = Drivers();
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
  if (sii.reset_pin == -1) sii.reset_pin = m_nSiIResetGpio;
  if (sii.program_pin == -1) sii.program_pin = m_nSiIUprogGpio;
}

void CFlash::TakeRetries() {
  if (cfg_type == TYPE_PARALLEL) retried = Drivers().parallel->retry_count;
  if (IsSerialType(cfg_type)) retried = SerialDriver().attempts;
}

// Callers that pass no buffer use the engine's 1 MB buffer; length 0 then
// means the whole ROM. Null when the range does not fit the buffer.
uint8_t* CFlash::EngineBuffer(uint32_t& offset, uint32_t& length) {
  if (length == 0) {
    offset = 0;
    length = rom_size;
  }
  if (offset > kImageBufferSize || length > kImageBufferSize - offset) return nullptr;
  return image_buffer.data();
}

uint32_t CFlash::Write(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  last_error = FLASH_ERR_GENERAL;
  retried = 0;
  DebugPrint(1, "CFlash::Write(%X,%X,%X) begins\n", offset, length, cfg_type);
  if (!RedetectKeepingSize()) return 0;
  last_error = FLASH_ERR_GENERAL;
  status_ok = 0;
  if (cfg_type == TYPE_NOROM || cfg_type == TYPE_NOFLASH || cfg_type == TYPE_NOT_SUPPORT) {
    static const char* const kRefusals[] = {"board configured to no rom\n", "board configured to no flash\n",
                                            "no support for this flash type\n"};
    DebugPrint(1, "%s", kRefusals[cfg_type]);
    last_error = FLASH_ERR_UNSUPPORTED;
    return 0;
  }
  if (!buffer && !(buffer = EngineBuffer(offset, length))) return 0;
  if (cfg_type != TYPE_SII1930) {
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
  FlashDriverTable& drivers = Drivers();
  uint32_t count = 0;
  switch (cfg_type) {
    case TYPE_PARALLEL:
      count = drivers.parallel->Write(buffer, offset, length);
      break;
    case TYPE_Q9_AT25F:
      count = SerialDriver().WriteAT25F(buffer, offset, length);
      break;
    case TYPE_Q9_STM25P:
      count = SerialDriver().WriteSTM25P(buffer, offset, length);
      break;
    case TYPE_Q9_SST:
      count = SerialDriver().WriteSST(buffer, offset, length);
      break;
    case TYPE_Q9_ISSI:
      DebugPrint(1, "not implemented\n");
      last_error = FLASH_ERR_UNSUPPORTED;
      break;
    case TYPE_KENTOI2C:
      count = drivers.kento->WriteEEPROM(buffer, length);
      break;
    case TYPE_SI2C:
      count = drivers.geni2c->Write(buffer, offset, length, 1);
      break;
    case TYPE_SII1930: {
      const bool query = drivers.sii1930->query != 0;
      count = drivers.sii1930->Write(buffer, offset, length);
      if (query) return count;
      break;
    }
    case TYPE_SWSPI:
    case TYPE_TX10SPI:
      count = SpiDriver().Program(buffer, offset, length, 1);
      break;
    default:
      break;
  }
  TakeRetries();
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
  if (!RedetectKeepingSize()) return 0;
  if (!WriteEnable()) return 0;
  TraceEraseFields();
  HandOverWriteSettings();
  FlashDriverTable& drivers = Drivers();
  uint32_t count = 0;
  switch (cfg_type) {
    case TYPE_PARALLEL:
      count = drivers.parallel->BulkErase();
      break;
    case TYPE_Q9_AT25F:
      count = SerialDriver().BulkEraseAT25F();
      break;
    case TYPE_Q9_STM25P:
      count = SerialDriver().BulkEraseSTM25P();
      break;
    case TYPE_Q9_SST:
      count = SerialDriver().BulkEraseSST();
      break;
    case TYPE_SWSPI:
    case TYPE_TX10SPI:
      if (spi_part) spi_part->size = rom_size;
      count = SpiDriver().ChipErase(1);
      break;
    default:
      DebugPrint(1, "cannot erase\n");
      last_error = FLASH_ERR_UNSUPPORTED;
      break;
  }
  TakeRetries();
  status_ok = count >= rom_size ? 1 : 0;
  DebugPrint(1, "  %X/%X bytes erased\n", count, rom_size);
  DebugPrint(1, "  retried = %d\n", retried);
  DebugPrint(1, "CFlash::BulkErase() ends\n");
  return count;
}

bool CFlash::ReachesWithoutWindow() const {
  return cfg_type == TYPE_SI2C || cfg_type == TYPE_SII1930 || cfg_type == TYPE_SWSPI ||
         (cfg_type == TYPE_TX10SPI && m_bNoAperture == 1);
}

uint32_t CFlash::Read(uint32_t offset, uint32_t length, uint8_t* buffer) {
  if (!OpenAccess()) return 0;
  last_error = FLASH_ERR_NONE;
  status_ok = 0;
  if (!IsRomMapped() && !ReachesWithoutWindow()) {
    DebugPrint(1, "rom pointer not allocated\n");
    last_error = FLASH_ERR_NO_ROM_WINDOW;
    return 0;
  }
  if (!buffer && !(buffer = EngineBuffer(offset, length))) return 0;
  FlashDriverTable& drivers = Drivers();
  uint32_t count = 0;
  switch (cfg_type) {
    case TYPE_PARALLEL:
      drivers.parallel->rom_size = rom_size;
      count = drivers.parallel->Read(buffer, offset, length);
      break;
    case TYPE_Q9_AT25F:
    case TYPE_Q9_STM25P:
    case TYPE_Q9_SST:
      SerialDriver().rom_size = rom_size;
      count = SerialDriver().Read(buffer, offset, length);
      break;
    case TYPE_KENTOI2C:
      count = drivers.kento->ReadEEPROM(buffer, length) ? length : 0;
      break;
    case TYPE_SI2C:
      count = drivers.geni2c->Read(buffer, offset, length, 0);
      break;
    case TYPE_SII1930:
      count = drivers.sii1930->Read(buffer, offset, length, 0);
      break;
    case TYPE_SWSPI:
    case TYPE_TX10SPI:
      count = SpiDriver().Read(buffer, offset, length, 0);
      break;
    default:
      // Types without a reading driver transfer nothing.
      break;
  }
  status_ok = count >= length ? 1 : 0;
  return count;
}

bool CFlash::ReadThreeBytes(uint32_t offset, const uint8_t* buffer, uint8_t (&bytes)[3]) {
  if (buffer) {
    std::memcpy(bytes, buffer + offset, 3);
    return true;
  }
  if (IsSpiType(cfg_type)) return SpiDriver().Read(bytes, offset, 3, 0) >= 3;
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
    return buffer[0] == 0xAA && buffer[1] == 0x55 ? rom_size : 0;
  }
  uint8_t bytes[3];
  if (!ReadThreeBytes(offset, buffer, bytes)) return 0;
  status_ok = 1;
  DebugPrint(1, "CFlash::BiosSize() ends\n");
  return bytes[0] == 0x55 && bytes[1] == 0xAA ? bytes[2] * 512u : 0;
}

uint32_t CFlash::Checksum(uint32_t offset, uint32_t length, const uint8_t* buffer) {
  DebugPrint(1, "CFlash::Checksum() begins\n");
  status_ok = 0;
  uint32_t sum = 0;
  if (cfg_type == TYPE_SII1930) {
    if (buffer) {
      sum = CSiI1930::Adler32(buffer + offset, length);
    } else {
      if (offset > rom_size || length > rom_size - offset) return 0;
      if (length == 0) length = rom_size - offset;
      sum = Drivers().sii1930->HardwareChecksum(offset, length);
    }
  } else if (buffer) {
    sum = WordSum(buffer + offset, length);
  } else if (IsSpiType(cfg_type)) {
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
  if (status_ok != 1) {
    status_ok = 0;
    return 0;
  }
  status_ok = 0;
  if (!buffer && IsSpiType(cfg_type)) {
    if (size == 0 || size > length) return 0;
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
    buffer = image_buffer.data();
    if (length == 0) length = rom_size > offset ? rom_size - offset : 0;
    if (offset > rom_size || length > rom_size - offset) return 0;
  }
  std::vector<uint8_t> expected(buffer + offset, buffer + offset + length);
  uint32_t count = 0;
  if (cfg_type == TYPE_SII1930) {
    count = Drivers().sii1930->Read(expected.data(), offset, length, 1);
  } else if (IsSpiType(cfg_type)) {
    count = SpiDriver().Read(expected.data(), offset, length, 1);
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
  if (!IsRomMapped() && !IsSpiType(cfg_type)) {
    DebugPrint(1, "rom pointer not allocated\n");
    last_error = FLASH_ERR_NO_ROM_WINDOW;
    return false;
  }
  return true;
}

int CFlash::ReadStatusRegister() {
  if (!StatusAccessReady()) return 0xFF;
  if (IsSerialType(cfg_type)) return SerialDriver().ReadStatusRegister() & 0xFF;
  if (IsSpiType(cfg_type)) return SpiDriver().ReadStatusRegister() & 0xFF;
  return 0xFF;
}

int CFlash::WriteStatusRegister(uint32_t value) {
  if (!StatusAccessReady()) return 0;
  if (!WriteEnable()) return 0;
  const uint8_t wanted = static_cast<uint8_t>(value);
  uint8_t keep = 0;
  if (IsSerialType(cfg_type)) {
    if (!SerialDriver().WriteStatusRegister(wanted)) return 0;
    keep = kSerialStatusKeep;
  } else if (IsSpiType(cfg_type)) {
    if (!spi_part) return 0;
    SpiDriver().WriteStatusRegister(wanted);
    keep = SpiStatusKeep(*spi_part);
  } else {
    return 0;
  }
  // A write only counts once the register reads back what was written.
  const auto readBack = static_cast<uint8_t>(IsSerialType(cfg_type) ? SerialDriver().ReadStatusRegister()
                                                                     : SpiDriver().ReadStatusRegister());
  return ((readBack ^ wanted) & keep) == 0 ? 1 : 0;
}

int CFlash::GetSiIFlag() { return cfg_type == TYPE_SII1930 ? Drivers().sii1930->complete : 0; }

uint16_t CFlash::GetSiIFirmwareVersion() {
  if (cfg_type != TYPE_SII1930) return 0xFFFF;
  CSiI1930& sii = *Drivers().sii1930;
  sii.query = 1;
  const uint32_t version = Write(0, 0, nullptr);
  sii.query = 0;
  return static_cast<uint16_t>(version);
}

}  // namespace flash
