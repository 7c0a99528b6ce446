#pragma once
// The command object: owns the flash engine and the 1 MB image buffer, keeps
// the table of the graphics adapters found on the PCI buses, the switches and
// -pa filters the command line sets, and the working fields of the
// programming and field-edit steps. It offers every per-adapter ROM operation
// that the command handlers call. The program entry builds one before the
// front end and destroys it last.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "flash/CFlash.h"
#include "flash/ui/BiosImage.h"
#include "flash/ui/FieldEdits.h"
#include "flash/ui/FlashStatus.h"

namespace flash {

class CFlashCmd {
 public:
  static constexpr uint32_t kMaxAdapters = 16;
  static constexpr uint32_t kImageBufferSize = 1024 * 1024;
  static constexpr uint16_t kNoSiIVersion = 0xFFFF;
  static constexpr uint8_t kScanAllBuses = 128;  // the bus limit every command passes

  // table: the open description-table text, or null for the built-in table.
  CFlashCmd(std::FILE* table, int16_t debugLevel);
  virtual ~CFlashCmd();
  CFlashCmd(const CFlashCmd&) = delete;
  CFlashCmd& operator=(const CFlashCmd&) = delete;

  CFlash& Engine() { return *m_pFlash; }

  virtual void ReportVarLengthOverflow();

  // Scans the PCI buses up to maxBus (raised by every bridge found) for the
  // maker's adapters and fills the adapter table from index 0; answers the
  // count. skipOpen 1 only identifies the chips; readRom 1 also runs the read
  // test and reads the BIOS texts.
  virtual uint32_t EnumerateAdapters(uint8_t maxBus, uint32_t maxCount, int16_t skipOpen, int16_t readRom);
  // 1 when the adapter exists, with its ROM access left open; 0 otherwise.
  virtual int16_t SelectAdapter(uint32_t adapter, uint8_t maxBus);

  // BIOS size of an image (null: the image buffer) as the engine reads it.
  virtual uint32_t BIOSSize(const uint8_t* image);
  virtual FlashStatus VerifyChecksum(const uint8_t* data, uint32_t length, uint32_t expected);
  virtual FlashStatus BIOSChecksum(uint32_t adapter, uint32_t expected);
  virtual FlashStatus ROMChecksum(uint32_t adapter, uint32_t length, uint32_t expected);
  // Length 0: the BIOS size of a ROM of at most 64 KB, else the whole ROM.
  virtual FlashStatus ReadROM(uint32_t adapter, uint32_t length);
  virtual FlashStatus CompareROM(uint32_t adapter, const uint8_t* data, uint32_t length);
  // Reads the ROM head repeatedly; the ROM access stays open.
  virtual FlashStatus TestROMAccess(uint32_t adapter);

  // Field edits -mi and -mb and the status-register commands. Each edit
  // step runs the step of m_nState (any other state starts a new edit),
  // leaves the next state there and answers it. START takes the new subsystem
  // IDs from *value and leaves the IDs found in the ROM there.
  virtual FlashStatus ModifySSIDStep(uint32_t adapter, uint32_t* value, int16_t write);
  virtual FlashStatus ModifyBIOSStep(uint32_t adapter, uint32_t* value);
  virtual FlashStatus ReadStatusRegister(uint32_t adapter, uint8_t* sr);
  virtual FlashStatus WriteStatusRegister(uint32_t adapter, uint8_t value);
  virtual FlashStatus LockHDCP(uint32_t adapter);
  virtual FlashStatus LockRom(uint32_t adapter);
  virtual FlashStatus UnlockRom(uint32_t adapter);
  // 0 when the register holds the lock and resists a write of 0; 29 when the
  // lock bits are not set, 30 when the write took (the value is written
  // back); 26 when writing it back failed. *sr: the value that decided.
  virtual FlashStatus CheckLock(uint32_t adapter, uint8_t* sr);

  // Image fields (see BiosImage.h). The version, configuration and product
  // getters also note the image's ROM header and its Qupa signature.
  virtual uint32_t GetBIOSPartNumber(bios_image::Image image, std::span<char> out, uint32_t max, int16_t raw);
  virtual uint32_t GetBIOSVersion(bios_image::Image image, std::span<char> out, std::span<char> configOut = {});
  virtual uint32_t GetProductName(bios_image::Image image, std::span<char> out);
  virtual uint32_t GetBIOSDate(bios_image::Image image, std::span<char> out);
  virtual uint32_t GetConfigName(bios_image::Image image, std::span<char> out);
  virtual uint32_t GetDeviceID(bios_image::Image image);
  // Fills the new-image fields from the image; answers 1.
  virtual int GetImageInfo(bios_image::Image image);
  virtual uint32_t DecodeVarLength(bios_image::Image image, uint32_t offset);
  virtual uint32_t VarLengthSize(bios_image::Image image, uint32_t offset);

  // The image buffer as a span of its first length bytes.
  bios_image::Image ImageBytes(uint32_t length) const;

  // Command-line switches.
  int16_t m_bDebug = 0;
  int16_t m_bForce = 0;
  int16_t m_bForceSST = 0;
  int16_t m_bForceST = 0;
  int16_t m_bForceAtmel = 0;
  int16_t m_bNewBIOS = 0;
  int16_t m_bSuppress = 0;
  int16_t m_bExclMemTrainTable = 0;

  // Programming and field-edit state.
  uint32_t m_nNewBIOSSize = 0;
  int16_t m_bNewValid = 0;
  uint32_t m_nOldBIOSSize = 0;
  int16_t m_bOldValid = 0;
  int16_t m_bEditAccepted = 0;
  int16_t m_bOldQupa = 0;
  int16_t m_bQupa = 0;
  int16_t m_bMerged = 0;
  uint16_t m_wOldMemSetting = 0;
  uint16_t m_wNewMemSetting = 0;
  int16_t m_bSSID16Unsupported = 0;
  uint16_t m_wOldSSID = 0;
  uint16_t m_wNewSSID = 0;
  uint32_t m_nPNSpace = 0;
  uint32_t m_nBootMsgSpace = 0;
  uint32_t m_nLastWrite = 0;
  FlashStatus m_nState = FLASH_OK;
  char m_szOldPN[64] = {};
  char m_szNewPN[64] = {};
  char m_szOldBootMsg[128] = {};
  const uint8_t* m_pOldHeader = nullptr;
  const uint8_t* m_pQupaHeader = nullptr;

  // The adapter table.
  uint32_t m_nCurAdapter = 0;
  uint32_t m_nAdapters = 0;
  uint8_t m_Bus[kMaxAdapters] = {};
  uint8_t m_DevFn[kMaxAdapters] = {};
  uint8_t m_Instance[kMaxAdapters] = {};
  uint32_t m_DeviceID[kMaxAdapters] = {};
  uint32_t m_VendorID[kMaxAdapters] = {};
  uint32_t m_Subsystem[kMaxAdapters] = {};
  uint16_t m_SiIVersion[kMaxAdapters] = {};
  uint32_t m_bValidBIOS[kMaxAdapters] = {};
  char m_szAsicName[kMaxAdapters][16] = {};
  char m_szFlashName[kMaxAdapters][16] = {};
  char m_szPartNumber[kMaxAdapters][64] = {};
  char m_szProductName[kMaxAdapters][64] = {};
  char m_szVersion[kMaxAdapters][64] = {};
  char m_szDate[kMaxAdapters][64] = {};
  char m_szConfigName[kMaxAdapters][64] = {};

  // Fields of the new image.
  uint32_t m_NewDeviceID = 0;
  char m_szNewVersion[64] = {};
  char m_szNewConfigName[64] = {};
  char m_szNewDate[64] = {};
  char m_szNewPartNumber[64] = {};
  char m_szNewProductName[64] = {};

  uint32_t m_RomSize[kMaxAdapters] = {};
  uint32_t m_RomType[kMaxAdapters] = {};
  FlashStatus m_TestStatus[kMaxAdapters] = {};

  // The image buffer and the progress of the ROM operations. The buffer
  // comes zeroed from calloc, which leaves fresh pages untouched until they
  // are used: most commands use a small part of its megabyte.
  struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  static std::unique_ptr<uint8_t[], FreeBytes> ZeroedImageBuffer();
  std::unique_ptr<uint8_t[], FreeBytes> m_pImage;
  uint32_t m_nImageSize = 0;
  uint32_t m_nDone = 0;
  uint32_t m_nVerified = 0;
  uint32_t m_nChecksum = 0;
  uint32_t m_nChecksum2 = 0;

  // Image checks, -pa filters and retries.
  int16_t m_bCheckSame = 1;
  int16_t m_bCheckMemSetting = 1;
  int16_t m_bCheckSSID = 1;
  int16_t m_bCheckPartNumber = 1;
  uint16_t m_wPADeviceID = 0xFFFF;
  uint16_t m_wPASSID = 0xFFFF;
  uint16_t m_wPASVID = 0xFFFF;
  char m_szPAPartNumber[64] = {};
  uint16_t m_nRetries = 0;

  // The entries of the -mb key file: a flag set when the entry was read and
  // accepted, and its value.
  static constexpr size_t kKeyTextSize = 128;  // at most 127 characters
  int16_t m_bKeySSID = 0;
  int16_t m_bKeySVID = 0;
  int16_t m_bKeyPartNumber = 0;
  int16_t m_bKeyBootMsg = 0;
  uint16_t m_wKeySSID = 0;
  uint16_t m_wKeySVID = 0;
  char m_szKeyPartNumber[kKeyTextSize] = {};
  char m_szKeyBootMsg[kKeyTextSize] = {};

  // Programming: the state machine that -p, -pa and -isr drive.
  // Why the last run refused its image with FLASH_INVALID_IMAGE.
  enum class ImageRefusal { None, NotValid, LargerThanRom };
  ImageRefusal m_ImageRefusal = ImageRefusal::None;
  uint32_t m_nPartSize = 0;  // the most the last run could write
  // One step of the run that programs image (size bytes) into the adapter's
  // ROM, chosen by m_nState; answers the next state and leaves it there.
  // The image is the caller's: the preserve merge changes it.
  virtual FlashStatus ProgramStep(uint32_t adapter, uint8_t* image, uint32_t size);
  // Reads the adapter's whole ROM (at most 1 MB) into the image buffer.
  virtual FlashStatus ReadWholeROM(uint32_t adapter);

 private:
  FlashStatus StartProgramming(uint32_t adapter, uint8_t* image, uint32_t size);
  // The serial ROM type that -sst, -st or -atmel force.
  void ApplySerialTypeOverride();
  // The most the engine can write to the adapter's ROM: a family-6 image on
  // the Kento EEPROM goes at its own size as far as the EEPROM's offsets
  // reach, whatever the part (a smaller part wraps, and the read-back tells);
  // every other ROM up to the size of its part.
  uint32_t WritableSize() const;
  // Family 6 on a read-back difference: a part smaller than the image has
  // wrapped the writes, so its first bytes must hold the image's last ones.
  void CompareWrapped(const uint8_t* image);
  FlashStatus Refuse(FlashStatus state);
  FlashStatus RefuseImage(ImageRefusal reason);
  void CheckImages(const uint8_t* image, uint32_t size);
  void MergePreserved(uint8_t* image, uint32_t size);
  bool RomHoldsImage(const uint8_t* image, uint32_t size);
  bool BothImagesValid() const;
  FlashStatus CheckMemSetting(const uint8_t* image, uint32_t size);
  FlashStatus CheckSubsystemId(const uint8_t* image, uint32_t size);
  FlashStatus CheckPartNumber(const uint8_t* image, uint32_t size);
  FlashStatus EraseStep(const uint8_t* image, uint32_t size);
  FlashStatus WriteStep(const uint8_t* image, uint32_t size);
  FlashStatus FirmwareChunk(const uint8_t* image, uint32_t size);
  FlashStatus FirmwareCheck(const uint8_t* image, uint32_t size);

 private:
  // The device the previous adapter of a scan came from.
  struct ScanPosition {
    bool any = false;
    uint8_t bus = 0;
    uint8_t devfn = 0;
  };

  void RecordAdapter(uint32_t index, uint8_t instance, int16_t skipOpen, int16_t readRom);
  // Flash name, ROM size and type of an adapter from the engine's open access.
  void TakeAccessFields(uint32_t index);
  void ReadTestAndTexts(uint32_t index);
  uint32_t ReadRomHead(uint32_t index);
  void ReadTexts(uint32_t index, uint32_t length);
  // Notes the ROM header of the image that a text getter read.
  void NoteRomHeader(bios_image::Image image);
  // The common start of the ROM operations: 0 when the adapter is open with
  // a detected part, else the result to answer.
  FlashStatus OpenForRead(uint32_t adapter);
  // Reads length bytes (at most 1 MB, however large the part says it is)
  // into the image buffer and closes the access; the count read.
  uint32_t ReadWholeAndClose(uint32_t length);
  uint32_t SumOfImage(uint32_t length) const;
  // Reads the first length bytes again and again; false at the first read
  // that differs from the first one.
  bool ReadsAreStable(uint32_t length, uint32_t repetitions);

  // The field edits' own steps (CFlashCmdEdit.cpp).
  struct EditTarget {
    field_edits::CopyForm form = field_edits::CopyForm::A;
    bool chip14 = false;
  };
  // START up to the IDs found: answers FLASH_OK, with the copy of the IDs to
  // patch in target, or the state to answer.
  FlashStatus StartFieldEdit(uint32_t adapter, uint32_t* value, field_edits::Editor editor, int16_t write,
                             EditTarget& target);
  // The length read, erased and written: the ROM size or the BIOS rounded up.
  void SetEditRomSize();
  void PatchPartNumber();
  void PatchBootMessage();
  // False when the sums' places lie outside the BIOS.
  bool RewriteEditedSums();
  FlashStatus EraseForEdit();
  FlashStatus WriteAndVerifyEdit();
  FlashStatus CloseWith(FlashStatus state);

  std::unique_ptr<CFlash> m_pFlash;
};

}  // namespace flash
