/*
 * Builds the command object and answers image-field queries by forwarding each one to bios_image.
 * Members are initialised in declaration order, so the zeroed megabyte buffer is allocated before
 * the engine is created; if calloc fails, bad_alloc is thrown before any engine exists. The
 * version, configuration, product and image-info getters first check that the image is valid and,
 * if so, record where its ROM header lies and whether it carries the Qupa signature. The other
 * getters leave that state alone.
 */
#include "flash/ui/CFlashCmd.h"

#include <algorithm>
#include <new>

namespace flash {

CFlashCmd::CFlashCmd(std::FILE* table, int16_t debugLevel)
    : m_bDebug(debugLevel),
      m_pImage(ZeroedImageBuffer()),
      m_pFlash(CreateFlash(table, static_cast<uint32_t>(debugLevel))) {
  // The SiI reset and programming GPIO fields are set to -1 right after the engine is built, so
  // every command object starts with both at -1 whatever CreateFlash put there.
  m_pFlash->m_nSiIResetGpio = -1;
  m_pFlash->m_nSiIUprogGpio = -1;
}

CFlashCmd::~CFlashCmd() = default;

std::unique_ptr<uint8_t[], CFlashCmd::FreeBytes> CFlashCmd::ZeroedImageBuffer() {
  auto* bytes = static_cast<uint8_t*>(std::calloc(kImageBufferSize, 1));
  // Throwing here means m_pImage is never null once the object exists, so no caller has to test
  // the buffer.
  if (bytes == nullptr) throw std::bad_alloc();
  return std::unique_ptr<uint8_t[], FreeBytes>(bytes);
}

bios_image::Image CFlashCmd::ImageBytes(uint32_t length) const {
  // The length is clamped to the buffer, so ImageBytes(0x200000) gives a 1 MB span and no span
  // ever runs past the allocation.
  return bios_image::Image(m_pImage.get(), std::min(length, kImageBufferSize));
}

void CFlashCmd::ReportVarLengthOverflow() { bios_image::ReportVarLengthOverflow(); }

void CFlashCmd::NoteRomHeader(bios_image::Image image) {
  const uint32_t offset = bios_image::RomHeaderOffset(image);
  // An offset at or past the end of the image gives a null header pointer, so m_pQupaHeader never
  // points outside the span it came from.
  m_pQupaHeader = offset < image.size() ? image.data() + offset : nullptr;
  m_bQupa = bios_image::IsQupaImage(image) ? 1 : 0;
}

uint32_t CFlashCmd::GetBIOSPartNumber(bios_image::Image image, std::span<char> out, uint32_t max, int16_t raw) {
  // Only raw == 1 selects the raw form; 0, 2 and every other value give the filtered one.
  const auto form = raw == 1 ? bios_image::PartNumberForm::Raw : bios_image::PartNumberForm::Filtered;
  return bios_image::GetBIOSPartNumber(image, out, max, form);
}

uint32_t CFlashCmd::GetBIOSVersion(bios_image::Image image, std::span<char> out, std::span<char> configOut) {
  if (bios_image::IsValidImage(image)) NoteRomHeader(image);
  return bios_image::GetBIOSVersion(image, out, configOut);
}

uint32_t CFlashCmd::GetProductName(bios_image::Image image, std::span<char> out) {
  if (bios_image::IsValidImage(image)) NoteRomHeader(image);
  return bios_image::GetProductName(image, out);
}

uint32_t CFlashCmd::GetBIOSDate(bios_image::Image image, std::span<char> out) {
  return bios_image::GetBIOSDate(image, out);
}

uint32_t CFlashCmd::GetConfigName(bios_image::Image image, std::span<char> out) {
  if (bios_image::IsValidImage(image)) NoteRomHeader(image);
  return bios_image::GetConfigName(image, out);
}

uint32_t CFlashCmd::GetDeviceID(bios_image::Image image) { return bios_image::GetDeviceID(image); }

int CFlashCmd::GetImageInfo(bios_image::Image image) {
  const bios_image::ImageInfo info = bios_image::GetImageInfo(image);
  if (bios_image::IsValidImage(image)) NoteRomHeader(image);
  m_NewDeviceID = info.deviceId;
  std::ranges::copy(info.partNumber, m_szNewPartNumber);
  std::ranges::copy(info.date, m_szNewDate);
  std::ranges::copy(info.configName, m_szNewConfigName);
  std::ranges::copy(info.version, m_szNewVersion);
  std::ranges::copy(info.productName, m_szNewProductName);
  return 1;
}

uint32_t CFlashCmd::DecodeVarLength(bios_image::Image image, uint32_t offset) {
  const bios_image::VarLength number = bios_image::ReadVarLength(image, offset);
  // An overflow is only reported; the decoded value is still returned.
  if (number.overflow) ReportVarLengthOverflow();
  return number.value;
}

uint32_t CFlashCmd::VarLengthSize(bios_image::Image image, uint32_t offset) {
  const bios_image::VarLength number = bios_image::ReadVarLength(image, offset);
  if (number.overflow) ReportVarLengthOverflow();
  return number.size;
}

}  // namespace flash
