#pragma once
// The flash engine: one object that owns the description table, identifies
// the graphics chip of a PCI function, runs the chip's register programs
// around ROM access, and dispatches every ROM operation to the driver of the
// ROM part. The front end creates one through CreateFlash and keeps it for
// the whole run; the ROM-part drivers are process-wide (FlashDriverTable),
// bound to the engine each time it dispatches to them. Each ROM operation
// reads the row of the ROM type (RomTypes); identifying the chip and its ROM
// is Identification's part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "flash/COsDepend.h"
#include "flash/DriverTable.h"
#include "flash/RomTypes.h"
#include "flash/table/ChipTables.h"
#include "flash/table/DescRecord.h"
#include "flash/table/DescTable.h"
#include "flash/table/DescriptionTable.h"
#include "flash/drivers/FlashErrors.h"
#include "flash/drivers/SpiPartDesc.h"

namespace flash {

class CGenSPI;
class CQ9Serial;

class CFlash : public COsDepend {
 public:
  static constexpr size_t kNameSize = 128;
  static constexpr size_t kImageBufferSize = 0x100000;
  static constexpr uint32_t kMaxPreserve = 32;
  static constexpr uint32_t kMaxExcludedFamilies = 32;

  // table: the open "velmoran.rom", or null for the built-in table.
  CFlash(FILE* table, uint32_t debugLevel);
  ~CFlash() override;
  CFlash(const CFlash&) = delete;
  CFlash& operator=(const CFlash&) = delete;

  virtual int WriteEnable();
  virtual int WriteDisable();
  virtual int SelectDevice(uint8_t bus, uint8_t devfn, uint8_t instance);
  virtual int OpenAccess();
  virtual int CloseAccess();
  virtual int DetectType();
  virtual uint32_t BulkErase();
  // A null buffer means image_buffer; offsets and lengths are in bytes.
  virtual uint32_t Read(uint32_t offset, uint32_t length, uint8_t* buffer);
  virtual uint32_t Write(uint32_t offset, uint32_t length, const uint8_t* buffer);
  virtual uint32_t BIOSSize(uint32_t offset, const uint8_t* buffer);
  virtual uint32_t Checksum(uint32_t offset, uint32_t length, const uint8_t* buffer);
  virtual int GetSiIFlag();
  virtual uint16_t GetSiIFirmwareVersion();
  virtual uint32_t Compare(uint32_t offset, uint32_t length, const uint8_t* buffer);
  virtual int BIOSCheck(uint32_t offset, uint32_t length, const uint8_t* buffer);
  virtual int ReadStatusRegister();
  virtual int WriteStatusRegister(uint32_t value);

  // The table every lookup uses: the parsed "velmoran.rom" when
  // table_parsed is 1, else the built-in table.
  const DescTable& Table() const { return desc_table.Active(); }

  // The record area and string pool of a parsed "velmoran.rom" and the choice
  // of the active table.
  DescriptionTable desc_table;

  uint32_t strap_reg = 0;
  uint32_t strap_shift = 0;
  uint32_t strap_mask = 0;
  InitProgram pinit_prog;
  InitProgram sinit_prog;
  InitProgram cinit_prog;
  WriteProgram wrena_prog;  // wrena_prog.count is nwrena
  WriteProgram wrdis_prog;
  int16_t status_ok = 0;
  int16_t table_parsed = 0;
  int16_t m_bRemap = 1;
  int16_t access_open = 0;
  int16_t device_selected = 0;
  int16_t type_detected = 0;
  int16_t erase_required = 0;
  uint32_t retried = 0;
  int16_t m_bNoPCI = 0;
  int16_t m_bPCIOnly = 0;
  int16_t m_bAGP = 0;
  int16_t m_bNoAGP = 0;
  int16_t m_bPCIE = 0;
  int16_t m_bNoPCIE = 0;
  int16_t m_bPCI = 0;
  int16_t m_bSerialI2C = 1;
  int16_t m_bAlignReg = 0;
  struct ExcludedFamilies {
    uint32_t count = 1;
    std::array<uint32_t, kMaxExcludedFamilies> codes{qel_ddc};
  } m_ExcludedFamilies;
  int16_t m_bVaskVendor = 0;
  uint8_t bus_num = 0;
  uint8_t dev_fn = 0;
  uint16_t device_id = 0;
  char asic_name[kNameSize] = {};
  uint32_t asic_family = 0;
  size_t asic_record = 0;  // table position of the identified ASIC record
  uint32_t straps = 0;
  uint32_t cfg_type = TYPE_UNKNOWN;
  char flash_name[kNameSize] = {};
  // Table positions: the chip's first type-table entry, and the first record
  // after the I2C_TABLE or SWSPI_TABLE its entry names; kNoRecord = none.
  static constexpr size_t kNoRecord = static_cast<size_t>(-1);
  size_t type_table = kNoRecord;
  size_t sub_table = kNoRecord;
  uint16_t parallel_id = 0;
  uint32_t parallel_attempt = 0;
  // The SPI part list of the active table (at most 128 parts).
  std::vector<SpiPartDesc> spi_parts;
  uint32_t spi_part_count = 0;
  SpiPartDesc* spi_part = nullptr;
  char spi_part_name[kNameSize] = {};
  int16_t m_bSoftSPI = 0;
  int16_t m_bNoAperture = 0;
  uint32_t rom_size = 0;
  std::vector<uint8_t> image_buffer;  // for callers that pass no buffer: 1 MB once first used
  uint32_t sec_size = 0;
  uint32_t erase_size = 0;
  uint32_t preserve_count = 0;
  std::array<uint32_t, kMaxPreserve> preserve_offset{};
  std::array<uint8_t, kMaxPreserve> preserve_mask{};
  uint32_t delay_ms = 1;
  uint32_t retry = 1;
  int32_t m_nSiIResetGpio = -1;
  int32_t m_nSiIUprogGpio = -1;
  int16_t m_bScanOverride = 0;

 private:
  uint8_t* EngineBuffer(uint32_t& offset, uint32_t& length);
  // image_buffer, made (zeroed) when a caller first passes no buffer.
  uint8_t* ImageBuffer();
  friend class ChipDetector;
  friend class Identification;

  // A register BAR moved by the -alignreg step, put back when the device is
  // deselected or the engine ends.
  struct AlignedBar {
    bool moved = false;
    uint8_t bus = 0;
    uint8_t devfn = 0;
    uint32_t value = 0;
  };

  static void CopyName(char (&to)[kNameSize], const char* from);
  // The drivers, bound to this engine.
  FlashDriverTable& BoundDrivers();
  // Clears the SPI drivers' part when it is one of this engine's descriptors.
  void ForgetSpiPart(FlashDriverTable& drivers) const;
  // The row of cfg_type, and what its operations work on.
  const RomType& Row() const { return RomTypeOf(cfg_type); }
  RomTarget Target();
  void LoadSpiParts();
  int RefuseDevice(int32_t error);
  void AlignRegisterBar();
  void RestoreAlignedBar();

  void RunInitProgram(InitProgram& program, const char* name);
  void RestoreInitProgram(const InitProgram& program, const char* name);
  void RunWriteProgram(const WriteProgram& program, const char* name);
  InitProgram* TypeInitProgram();
  CGenSPI& SpiDriver();
  CQ9Serial& SerialDriver();

  bool WindowHolds(uint32_t offset, uint32_t length);
  bool ReadWindow(uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes);
  bool RedetectKeepingSize();
  void HandOverWriteSettings();
  void TakeRetries(const RomType& row, const RomTarget& target);
  void TraceEraseFields();
  bool ReachesWithoutWindow() const;
  bool ReadThreeBytes(uint32_t offset, const uint8_t* buffer, uint8_t (&bytes)[3]);
  bool StatusAccessReady();

  uint32_t asic_type_table = 0;
  uint32_t asic_preserve_table = 0;
  AlignedBar aligned_bar;
};

// Allocates and constructs an engine; an exception of the constructor frees
// the memory and reaches the caller.
CFlash* CreateFlash(FILE* table, uint32_t debugLevel);

}  // namespace flash
