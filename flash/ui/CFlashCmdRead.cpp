// The ROM operations of the command object that only read: save, compare,
// the byte sums and the stability test.

#include <algorithm>
#include <numeric>

#include "flash/ui/CFlashCmd.h"

namespace flash {
namespace {

constexpr uint32_t kProbeLength = 256;       // enough for the BIOS size byte
constexpr uint32_t kSmallRom = 0x10000;      // ROMs whose default read is the BIOS alone
constexpr uint32_t kRomBlock = 0x10000;      // -cr rounds the BIOS up to this
constexpr uint32_t kTestLength = 1024;
constexpr uint32_t kTestRepetitions = 64;
constexpr uint32_t kSlowTestRepetitions = 1;  // serial I2C and SiI1930 paths

bool SameLow16(uint32_t a, uint32_t b) { return (a & 0xFFFF) == (b & 0xFFFF); }

}  // namespace

uint32_t CFlashCmd::BIOSSize(const uint8_t* image) {
  return m_pFlash->BIOSSize(0, image != nullptr ? image : m_pImage.get());
}

uint32_t CFlashCmd::SumOfImage(uint32_t length) const {
  const bios_image::Image bytes = ImageBytes(length);
  return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0});
}

FlashStatus CFlashCmd::VerifyChecksum(const uint8_t* data, uint32_t length, uint32_t expected) {
  m_nChecksum = std::accumulate(data, data + length, uint32_t{0});
  return SameLow16(m_nChecksum, expected) ? FLASH_OK : FLASH_FAILED;
}

FlashStatus CFlashCmd::OpenForRead(uint32_t adapter) {
  if (SelectAdapter(adapter, kScanAllBuses) != 1) return FLASH_NO_ADAPTER;
  if (m_pFlash->rom_size == 0) return FLASH_NOT_DETECTED;
  return FLASH_OK;
}

uint32_t CFlashCmd::ReadWholeAndClose(uint32_t length) {
  CFlash& engine = *m_pFlash;
  // The part answers as far as it reaches, whatever size it was detected with.
  engine.rom_size = kImageBufferSize;
  const uint32_t count = engine.Read(0, std::min(length, kImageBufferSize), m_pImage.get());
  engine.CloseAccess();
  return count;
}

FlashStatus CFlashCmd::ReadROM(uint32_t adapter, uint32_t length) {
  CFlash& engine = *m_pFlash;
  m_nChecksum = 0;
  if (const FlashStatus result = OpenForRead(adapter); result != FLASH_OK) return result;
  if (length == 0) {
    if (engine.rom_size <= kSmallRom) {
      if (engine.Read(0, kProbeLength, m_pImage.get()) != kProbeLength) {
        engine.CloseAccess();
        return FLASH_READ_FAILED;
      }
      length = BIOSSize(m_pImage.get());
    }
    // A ROM without a BIOS image is read whole rather than not at all.
    if (length == 0) length = engine.rom_size;
  }
  length = std::min(length, kImageBufferSize);
  m_nImageSize = ReadWholeAndClose(length);
  if (m_nImageSize != length) return FLASH_READ_FAILED;
  m_nChecksum = SumOfImage(length);
  return FLASH_OK;
}

FlashStatus CFlashCmd::CompareROM(uint32_t adapter, const uint8_t* data, uint32_t length) {
  m_nVerified = 0;
  if (const FlashStatus result = OpenForRead(adapter); result != FLASH_OK) return result;
  length = std::min(length, kImageBufferSize);
  if (ReadWholeAndClose(length) != length) return FLASH_READ_FAILED;
  const auto [rom, file] = std::mismatch(m_pImage.get(), m_pImage.get() + length, data);
  m_nVerified = static_cast<uint32_t>(rom - m_pImage.get());
  return m_nVerified == length ? FLASH_OK : FLASH_FAILED;
}

FlashStatus CFlashCmd::BIOSChecksum(uint32_t adapter, uint32_t expected) {
  CFlash& engine = *m_pFlash;
  m_nChecksum = 0;
  if (const FlashStatus result = OpenForRead(adapter); result != FLASH_OK) return result;
  if (engine.Read(0, kProbeLength, m_pImage.get()) != kProbeLength) {
    engine.CloseAccess();
    return FLASH_READ_FAILED;
  }
  const uint32_t length = std::min(BIOSSize(m_pImage.get()), kImageBufferSize);
  if (ReadWholeAndClose(length) != length) return FLASH_READ_FAILED;
  m_nChecksum = SumOfImage(length);
  return SameLow16(m_nChecksum, expected) ? FLASH_OK : FLASH_FAILED;
}

FlashStatus CFlashCmd::ROMChecksum(uint32_t adapter, uint32_t length, uint32_t expected) {
  CFlash& engine = *m_pFlash;
  m_nChecksum = 0;
  if (const FlashStatus result = OpenForRead(adapter); result != FLASH_OK) return result;
  if (length == 0) {
    const uint32_t whole = std::min(engine.rom_size, kImageBufferSize);
    if (engine.Read(0, whole, m_pImage.get()) != whole) {
      engine.CloseAccess();
      return FLASH_READ_FAILED;
    }
    length = (BIOSSize(m_pImage.get()) + kRomBlock - 1) & ~(kRomBlock - 1);
  }
  length = std::min(length, kImageBufferSize);
  if (ReadWholeAndClose(length) != length) return FLASH_READ_FAILED;
  m_nChecksum = SumOfImage(length);
  return SameLow16(m_nChecksum, expected) ? FLASH_OK : FLASH_FAILED;
}

FlashStatus CFlashCmd::TestROMAccess(uint32_t adapter) {
  CFlash& engine = *m_pFlash;
  m_nChecksum = 0;
  m_nState = OpenForRead(adapter);
  if (m_nState != FLASH_OK) return m_nState;
  const uint32_t length = engine.asic_family == qel_kento ? engine.rom_size & 0xFFFF : kTestLength;
  const bool slow = engine.cfg_type == TYPE_SI2C || engine.cfg_type == TYPE_SII1930;
  engine.Read(0, length, m_pImage.get());
  m_nState = ReadsAreStable(length, slow ? kSlowTestRepetitions : kTestRepetitions) ? FLASH_OK : FLASH_FAILED;
  return m_nState;
}

}  // namespace flash
