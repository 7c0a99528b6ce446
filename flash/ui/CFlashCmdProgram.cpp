// The programming state machine of the command object: one step per call,
// from selecting the adapter and reading its old ROM, through the checks of
// the new image against it, to erase, write and read-back, and the chunks
// and checksum of an SiI1930 firmware update.

#include <algorithm>
#include <cstdio>

#include "flash/drivers/CKentoI2C.h"
#include "flash/ui/CFlashCmd.h"
#include "flash/ui/Console.h"

namespace flash {
namespace {

// Programming sizes of the ROM types other than family 6: the image size up
// to the next of these steps, then in steps of 0x8000.
constexpr uint32_t kSmallStep = 0x10000;
constexpr uint32_t kMiddleStep = 0x18000;
constexpr uint32_t kLargeStep = 0x20000;
constexpr uint32_t kBlockStep = 0x8000;

constexpr uint32_t kPartNumberCompared = 10;
constexpr uint32_t kFirmwareFinish = 0xFFFF;  // the SiI1930 driver's finishing offset
constexpr uint32_t kSerialPageSize = 128;    // program granularity of a forced serial ROM type
constexpr uint32_t kFamily6WrapSize = 128;   // the smallest Kento EEPROM, which the others wrap onto

uint32_t ProgrammingSize(uint32_t size) {
  if (size <= kSmallStep) return kSmallStep;
  if (size <= kMiddleStep) return kMiddleStep;
  if (size <= kLargeStep) return kLargeStep;
  return (size + kBlockStep) & ~(kBlockStep - 1);
}

// Byte i of the image as it is programmed: 0xFF past its end.
uint8_t PaddedByte(const uint8_t* image, uint32_t size, uint32_t i) { return i < size ? image[i] : 0xFF; }

// The place of an image's ROM header, or null when it lies outside the image.
const uint8_t* HeaderPointer(bios_image::Image image) {
  const uint32_t offset = bios_image::RomHeaderOffset(image);
  return offset < image.size() ? image.data() + offset : nullptr;
}

// The old part number has the form 1xx-...; then its first characters (up
// to its end) must match the new one's.
bool PartNumbersDiffer(const char* oldPN, const char* newPN) {
  if (oldPN[0] != '1' || oldPN[1] == '\0' || oldPN[2] == '\0' || oldPN[3] != '-') return false;
  for (uint32_t i = 0; i < kPartNumberCompared && oldPN[i] != '\0'; ++i) {
    if (oldPN[i] != newPN[i]) return true;
  }
  return false;
}

}  // namespace

FlashStatus CFlashCmd::ProgramStep(uint32_t adapter, uint8_t* image, uint32_t size) {
  switch (m_nState) {
    case FLASH_MEM_OK: m_nState = CheckSubsystemId(image, size); break;
    case FLASH_SSID_OK: m_nState = CheckPartNumber(image, size); break;
    case FLASH_PN_OK: m_nState = FLASH_ERASE; break;
    case FLASH_ERASE: m_nState = EraseStep(image, size); break;
    case FLASH_WRITE: m_nState = WriteStep(image, size); break;
    case FLASH_SII_CHUNK: m_nState = FirmwareChunk(image, size); break;
    case FLASH_SII_CRC: m_nState = FirmwareCheck(image, size); break;
    case FLASH_SII_DONE: m_nState = FLASH_OK; break;
    default: m_nState = StartProgramming(adapter, image, size); break;
  }
  return m_nState;
}

FlashStatus CFlashCmd::ReadWholeROM(uint32_t adapter) {
  m_nChecksum = 0;
  if (const FlashStatus result = OpenForRead(adapter); result != FLASH_OK) return result;
  const uint32_t length = std::min(m_pFlash->rom_size, kImageBufferSize);
  m_nImageSize = ReadWholeAndClose(length);
  return m_nImageSize == length ? FLASH_OK : FLASH_READ_FAILED;
}

FlashStatus CFlashCmd::Refuse(FlashStatus state) {
  m_pFlash->CloseAccess();
  return state;
}

FlashStatus CFlashCmd::RefuseImage(ImageRefusal reason) {
  m_ImageRefusal = reason;
  return Refuse(FLASH_INVALID_IMAGE);
}

FlashStatus CFlashCmd::StartProgramming(uint32_t adapter, uint8_t* image, uint32_t size) {
  CFlash& engine = *m_pFlash;
  m_nDone = m_nVerified = 0;
  m_bNewValid = m_bOldValid = m_bMerged = 0;
  m_nNewBIOSSize = m_nOldBIOSSize = 0;
  m_ImageRefusal = ImageRefusal::None;
  if (SelectAdapter(adapter, kScanAllBuses) != 1) return FLASH_NO_ADAPTER;
  if (engine.cfg_type == TYPE_SII1930) return FLASH_SII_FIRMWARE;
  if (engine.rom_size == 0) return Refuse(FLASH_NOT_DETECTED);
  ApplySerialTypeOverride();

  // Nothing may be written past what the engine can address: an image that
  // does not fit is refused before the old ROM is even read.
  const bool family6 = engine.asic_family == qel_kento;
  m_nPartSize = std::min(WritableSize(), kImageBufferSize);
  if (size > m_nPartSize) return RefuseImage(ImageRefusal::LargerThanRom);
  engine.rom_size = family6 ? size : std::min(ProgrammingSize(size), m_nPartSize);

  m_nImageSize = engine.Read(0, engine.rom_size, m_pImage.get());
  if (m_nImageSize != engine.rom_size) return Refuse(FLASH_READ_FAILED);
  if (family6) {
    m_bNewValid = 1;
    return FLASH_ERASE;
  }
  CheckImages(image, size);
  MergePreserved(image, size);
  if (m_bForce != 1 && m_bCheckSame == 1 && RomHoldsImage(image, size)) return Refuse(FLASH_ALREADY_PROGRAMMED);
  if (m_bForce != 1 && m_bNewValid != 1) return RefuseImage(ImageRefusal::NotValid);
  return CheckMemSetting(image, size);
}

void CFlashCmd::ApplySerialTypeOverride() {
  CFlash& engine = *m_pFlash;
  if (engine.cfg_type != TYPE_Q9_AT25F && engine.cfg_type != TYPE_Q9_STM25P && engine.cfg_type != TYPE_Q9_SST) {
    return;
  }
  if (m_bForceSST == 1) {
    engine.cfg_type = TYPE_Q9_SST;
    engine.sec_size = 0;
  } else if (m_bForceST == 1) {
    engine.cfg_type = TYPE_Q9_STM25P;
    engine.sec_size = kSerialPageSize;
  } else if (m_bForceAtmel == 1) {
    engine.cfg_type = TYPE_Q9_AT25F;
    engine.sec_size = kSerialPageSize;
  }
}

uint32_t CFlashCmd::WritableSize() const {
  const CFlash& engine = *m_pFlash;
  if (engine.asic_family == qel_kento && engine.cfg_type == TYPE_KENTOI2C) return CKentoI2C::kAddressableBytes;
  return engine.rom_size;
}

void CFlashCmd::CheckImages(const uint8_t* image, uint32_t size) {
  CFlash& engine = *m_pFlash;
  const bios_image::Image old = ImageBytes(m_nImageSize);
  const bios_image::Image fresh(image, size);

  m_bNewValid = static_cast<int16_t>(engine.BIOSCheck(0, size, image));
  m_nNewBIOSSize = size >= 3 ? BIOSSize(image) : 0;
  // The old contents are checked over their own length.
  m_bOldValid = static_cast<int16_t>(engine.BIOSCheck(0, m_nImageSize, m_pImage.get()));
  m_nOldBIOSSize = BIOSSize(m_pImage.get());

  if (m_nOldBIOSSize != 0 && m_bOldValid == 1) {
    m_pOldHeader = HeaderPointer(old);
    m_bOldQupa = bios_image::IsQupaImage(old) ? 1 : 0;
    ReadTexts(m_nCurAdapter, m_nImageSize);
  }
  m_pQupaHeader = nullptr;
  m_bQupa = 0;
  if (m_nNewBIOSSize != 0 && m_bNewValid == 1) {
    GetImageInfo(fresh);
    m_pQupaHeader = HeaderPointer(fresh);
    m_bQupa = bios_image::IsQupaImage(fresh) ? 1 : 0;
  }
}

void CFlashCmd::MergePreserved(uint8_t* image, uint32_t size) {
  const CFlash& engine = *m_pFlash;
  const bool oldIsBios = m_nImageSize >= 2 && m_pImage[0] == 0x55 && m_pImage[1] == 0xAA;
  const uint32_t count = std::min(engine.preserve_count, CFlash::kMaxPreserve);
  if (!oldIsBios || m_bNewBIOS == 1 || count == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = engine.preserve_offset[i];
    const uint8_t mask = engine.preserve_mask[i];
    if (offset >= size || offset >= m_nImageSize) continue;
    image[offset] = static_cast<uint8_t>((image[offset] & ~mask) | (m_pImage[offset] & mask));
  }
  // The sums of a valid image are made right again; an image forced through
  // without valid sums keeps its own.
  if (m_bNewValid == 1) bios_image::RewriteImageSums(bios_image::MutableImage(image, size), m_nNewBIOSSize);
  m_bMerged = 1;
}

bool CFlashCmd::RomHoldsImage(const uint8_t* image, uint32_t size) {
  for (m_nDone = 0; m_nDone < m_nImageSize; ++m_nDone) {
    if (m_pImage[m_nDone] != PaddedByte(image, size, m_nDone)) return false;
  }
  return true;
}

bool CFlashCmd::BothImagesValid() const {
  return m_nNewBIOSSize != 0 && m_nOldBIOSSize != 0 && m_bNewValid == 1 && m_bOldValid == 1;
}

FlashStatus CFlashCmd::CheckMemSetting(const uint8_t* image, uint32_t size) {
  if (!BothImagesValid() || m_bOldQupa == 1 || m_bQupa == 1) return CheckSubsystemId(image, size);
  m_wOldMemSetting = bios_image::MemSetting(ImageBytes(m_nImageSize));
  m_wNewMemSetting = bios_image::MemSetting(bios_image::Image(image, size));
  if (m_wOldMemSetting != m_wNewMemSetting && m_bForce != 1 && m_bCheckMemSetting == 1) {
    return Refuse(FLASH_MEM_MISMATCH);
  }
  return FLASH_MEM_OK;
}

FlashStatus CFlashCmd::CheckSubsystemId(const uint8_t* image, uint32_t size) {
  if (!BothImagesValid()) return CheckPartNumber(image, size);
  m_wOldSSID = bios_image::HeaderSSID(ImageBytes(m_nImageSize), m_bOldQupa == 1);
  m_wNewSSID = bios_image::HeaderSSID(bios_image::Image(image, size), m_bQupa == 1);
  if (m_wOldSSID != m_wNewSSID && m_bForce != 1 && m_bCheckSSID == 1) return Refuse(FLASH_SSID_MISMATCH);
  return FLASH_SSID_OK;
}

FlashStatus CFlashCmd::CheckPartNumber(const uint8_t* image, uint32_t size) {
  if (!BothImagesValid()) return FLASH_ERASE;
  bios_image::GetCheckPartNumber(ImageBytes(m_nImageSize), m_szOldPN);
  bios_image::GetCheckPartNumber(bios_image::Image(image, size), m_szNewPN);
  if (m_bForce != 1 && m_bCheckPartNumber == 1 && PartNumbersDiffer(m_szOldPN, m_szNewPN)) {
    return Refuse(FLASH_PN_MISMATCH);
  }
  return FLASH_PN_OK;
}

FlashStatus CFlashCmd::EraseStep(const uint8_t* image, uint32_t size) {
  CFlash& engine = *m_pFlash;
  // A retry comes back here after a short read-back: program the whole
  // programming size again.
  m_nImageSize = engine.rom_size;
  for (uint32_t i = 0; i < m_nImageSize; ++i) m_pImage[i] = PaddedByte(image, size, i);
  if (engine.erase_required != 1) return WriteStep(image, size);
  m_nDone = engine.BulkErase();
  if (m_nDone != engine.rom_size) {
    char line[64];
    std::snprintf(line, sizeof line, "programmed = %x, romsize = %x\n", m_nDone, engine.rom_size);
    ConsoleText(line);
    // Closing would forget the part's type and the programming size that
    // the retry from the erase needs: with retries left it stays open.
    if (m_nRetries == 0) engine.CloseAccess();
    return FLASH_NOT_ERASED;
  }
  return FLASH_WRITE;
}

FlashStatus CFlashCmd::WriteStep(const uint8_t* image, uint32_t size) {
  CFlash& engine = *m_pFlash;
  m_nVerified = 0;
  m_nDone = engine.Write(0, m_nImageSize, m_pImage.get());
  if (m_nDone == m_nImageSize) {
    m_nImageSize = engine.Read(0, engine.rom_size, m_pImage.get());
    if (m_nImageSize == engine.rom_size) {
      while (m_nVerified < m_nImageSize && m_pImage[m_nVerified] == PaddedByte(image, size, m_nVerified)) {
        ++m_nVerified;
      }
      if (engine.asic_family == qel_kento && m_nVerified < engine.rom_size) CompareWrapped(image);
    }
  }
  const bool verified = engine.rom_size != 0 && m_nVerified >= engine.rom_size;
  // With retries left after a failure the access stays open for the erase.
  if (verified || m_nRetries == 0) engine.CloseAccess();
  return verified ? FLASH_OK : FLASH_FAILED;
}

void CFlashCmd::CompareWrapped(const uint8_t* image) {
  // An image no larger than the smallest part cannot have wrapped: its
  // difference stands.
  if (m_nImageSize < kFamily6WrapSize) return;
  CFlash& engine = *m_pFlash;
  const uint8_t* last = image + (m_nImageSize - kFamily6WrapSize);
  engine.rom_size = m_nDone = kFamily6WrapSize;
  m_nVerified = 0;
  while (m_nVerified < kFamily6WrapSize && m_pImage[m_nVerified] == last[m_nVerified]) ++m_nVerified;
  m_nImageSize = kFamily6WrapSize;
}

FlashStatus CFlashCmd::FirmwareChunk(const uint8_t* image, uint32_t size) {
  m_nLastWrite = m_pFlash->Write(m_nDone, size, image);
  m_nDone += m_nLastWrite;
  if (m_nLastWrite == size) return FLASH_SII_CHUNK;
  return Refuse(FLASH_FAILED);
}

FlashStatus CFlashCmd::FirmwareCheck(const uint8_t* image, uint32_t size) {
  CFlash& engine = *m_pFlash;
  m_nLastWrite = 0;
  const int flag = engine.GetSiIFlag();
  if (flag != 1) {
    m_nChecksum = engine.Checksum(0, m_nDone, nullptr);
    m_nChecksum2 = engine.Checksum(0, m_nDone, image);
  }
  FlashStatus state = FLASH_FAILED;
  if (m_bForce == 1 || m_nChecksum == m_nChecksum2 || flag == 1) {
    m_nLastWrite = engine.Write(kFirmwareFinish, size, image);
    state = m_nLastWrite == size ? FLASH_OK : FLASH_FAILED;
  }
  return Refuse(state);
}

}  // namespace flash
