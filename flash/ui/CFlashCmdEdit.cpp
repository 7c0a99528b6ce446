// The field edits of the command object: -mi and -mb read the whole ROM of
// an adapter, patch its identifying fields in the image buffer, rewrite the
// image sums, erase the part, write the image back and verify it, one state
// per call.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flash/ui/CFlashCmd.h"

namespace flash {
namespace {

using field_edits::Editor;

constexpr uint16_t kSubsystemConfigDword = 0x2C;
constexpr uint16_t kIdConfigDword = 0x00;
constexpr uint32_t kDeviceIdShift = 16;

constexpr uint32_t kRomStep64K = 0x10000;
constexpr uint32_t kRomStep128K = 0x20000;
constexpr uint32_t kRomStepLarge = 0x8000;


// The ROM length for a BIOS of that size: 64 KB, 128 KB, or the BIOS plus
// 32 KB cut down to a multiple of 32 KB.
uint32_t RoundedUp(uint32_t size) {
  // Examples: 0x9000 gives 0x10000 and 0x18000 gives 0x20000. Above 128 KB, 0x30000 gives 0x38000
  // and 0x31000 also gives 0x38000, so the result always exceeds the BIOS size.
  if (size <= kRomStep64K) return kRomStep64K;
  if (size <= kRomStep128K) return kRomStep128K;
  return (size + kRomStepLarge) & ~(kRomStepLarge - 1);
}

}  // namespace

// Closes the access that SelectAdapter opened and passes the state through, so each failure can
// return in one expression.
FlashStatus CFlashCmd::CloseWith(FlashStatus state) {
  m_pFlash->CloseAccess();
  return state;
}

void CFlashCmd::SetEditRomSize() {
  CFlash& engine = *m_pFlash;
  // A Kento ROM keeps the size the engine already has.
  if (engine.asic_family == qel_kento) return;
  // A BIOS smaller than its ROM rounds only ROMs of at most 128 KB (0x18000 becomes 0x20000);
  // larger ROMs stay as they are. Otherwise the ROM length is derived from the BIOS.
  if (m_nNewBIOSSize < engine.rom_size) {
    if (engine.rom_size <= kRomStep128K) engine.rom_size = RoundedUp(engine.rom_size);
  } else {
    engine.rom_size = RoundedUp(m_nNewBIOSSize);
  }
  // The image buffer holds 1 MB.
  engine.rom_size = std::min(engine.rom_size, kImageBufferSize);
}

FlashStatus CFlashCmd::StartFieldEdit(uint32_t adapter, uint32_t* value, Editor editor, int16_t write,
                                      EditTarget& target) {
  CFlash& engine = *m_pFlash;
  const uint32_t newValue = *value;
  // The progress counters and flags are cleared at every start, so they describe only this edit.
  m_nDone = m_nVerified = 0;
  m_bNewValid = m_bMerged = 0;
  if (editor == Editor::ModifyBIOS) m_bSSID16Unsupported = 0;

  // No access is open yet on this path, so it returns without CloseWith.
  if (SelectAdapter(adapter, kScanAllBuses) != 1) return FLASH_NO_ADAPTER;
  if (engine.rom_size == 0) return CloseWith(FLASH_NOT_DETECTED);
  ApplySerialTypeOverride();
  m_nNewBIOSSize = engine.BIOSSize(0, nullptr);
  SetEditRomSize();
  // This check comes after the rounding, and the ROM length is capped at 1 MB. A BIOS larger than
  // 1 MB is therefore refused here.
  if (m_nNewBIOSSize == 0 || engine.rom_size < m_nNewBIOSSize) return CloseWith(FLASH_INVALID_IMAGE);
  m_nImageSize = engine.Read(0, engine.rom_size, m_pImage.get());
  // Anything shorter than the whole ROM length fails the edit, so the later write never covers
  // unread bytes.
  if (m_nImageSize != engine.rom_size) return CloseWith(FLASH_READ_FAILED);
  m_bNewValid = static_cast<int16_t>(engine.BIOSCheck(0, m_nImageSize, m_pImage.get()));
  if (m_bNewValid != 1) return CloseWith(FLASH_INVALID_IMAGE);
  const bios_image::Image bios = ImageBytes(m_nNewBIOSSize);
  NoteRomHeader(bios);

  const uint8_t bus = m_Bus[adapter];
  const uint8_t devfn = m_DevFn[adapter];
  const uint32_t config = engine.ReadPCI32(bus, devfn, kSubsystemConfigDword);
  // The device ID is the high half of configuration dword 0.
  const auto deviceId = static_cast<uint16_t>(engine.ReadPCI32(bus, devfn, kIdConfigDword) >> kDeviceIdShift);
  target.chip14 = field_edits::Is14BitChip(deviceId);
  // The new value is wide when its subsystem ID part exceeds the 14-bit maximum.
  const bool wideSsid = (newValue >> field_edits::kSsidShift) > field_edits::kMaxSsid14;
  if (target.chip14 && wideSsid) {
    // The BIOS keeps 14 bits of the subsystem ID; the bits above belong to
    // something else.
    if (editor == Editor::ModifyBIOS && m_bKeySSID == 1) {
      m_bSSID16Unsupported = 1;
      // FLASH_DECIDE returns with the access still open. The decision step in ModifyBIOSStep
      // closes it.
      return FLASH_DECIDE;
    }
    if (editor == Editor::ModifySSID && write == 1) {
      m_bSSID16Unsupported = 1;
      return CloseWith(FLASH_UNSUPPORTED);
    }
  }
  const auto found = field_edits::FindSubsystemCopy(bios, m_bQupa == 1, config, target.chip14, editor);
  if (!found) return CloseWith(FLASH_INVALID_IMAGE);
  target.form = found->form;
  *value = found->value;
  return FLASH_OK;
}

void CFlashCmd::PatchPartNumber() {
  const bios_image::Image bios = ImageBytes(m_nNewBIOSSize);
  // The raw read gives the space of the part-number field. The filtered read gives the shown text,
  // and its length is where the terminator goes.
  m_nPNSpace = GetBIOSPartNumber(bios, m_szNewPN, bios_image::kPartNumberMaxChars, 1);
  const uint32_t length = GetBIOSPartNumber(bios, m_szNewPN, bios_image::kPartNumberMaxChars, 0);
  m_szNewPN[length] = '\0';
  m_nPNSpace = field_edits::WritePartNumber({m_pImage.get(), m_nNewBIOSSize}, m_bQupa == 1, m_nPNSpace,
                                            m_szKeyPartNumber);
}

void CFlashCmd::PatchBootMessage() {
  const field_edits::BootMessageLine line = field_edits::FindBootMessage(ImageBytes(m_nNewBIOSSize));
  m_nBootMsgSpace = line.length;
  const std::string shown = field_edits::ShownBootMessage(ImageBytes(m_nNewBIOSSize), line);
  // snprintf keeps at most 127 characters of the shown message, terminated.
  std::snprintf(m_szOldBootMsg, sizeof m_szOldBootMsg, "%s", shown.c_str());
  field_edits::WriteBootMessage({m_pImage.get(), m_nNewBIOSSize}, line, m_szKeyBootMsg);
}

bool CFlashCmd::RewriteEditedSums() {
  // The sums are rewritten over the whole image read, not just the BIOS.
  return bios_image::RewriteImageSums({m_pImage.get(), m_nImageSize}, m_nNewBIOSSize, m_bQupa == 1);
}

FlashStatus CFlashCmd::EraseForEdit() {
  CFlash& engine = *m_pFlash;
  // The edits program only parts that are erased before they are written.
  if (engine.erase_required != 1) return CloseWith(FLASH_NOT_ERASED);
  m_nDone = engine.BulkErase();
  // An erase counts as done only when it covers exactly the ROM length.
  if (m_nDone != engine.rom_size) return CloseWith(FLASH_NOT_ERASED);
  return FLASH_WRITE;
}

FlashStatus CFlashCmd::WriteAndVerifyEdit() {
  CFlash& engine = *m_pFlash;
  m_nVerified = 0;
  // m_nImageSize equals the ROM length read at start, so the whole erased ROM is rewritten.
  m_nDone = engine.Write(0, m_nImageSize, m_pImage.get());
  if (m_nDone == m_nImageSize) {
    std::vector<uint8_t> readBack(m_nImageSize);
    const uint32_t count = engine.Read(0, m_nImageSize, readBack.data());
    const auto end = readBack.begin() + std::min(count, m_nImageSize);
    // m_nVerified is the index of the first differing byte, limited to the bytes actually read. If
    // only 0x8000 of 0x10000 bytes come back, it is at most 0x8000 and the step answers
    // FLASH_FAILED.
    m_nVerified = static_cast<uint32_t>(std::mismatch(readBack.begin(), end, m_pImage.get()).first - readBack.begin());
  }
  return CloseWith(m_nVerified == m_nImageSize ? FLASH_OK : FLASH_FAILED);
}

FlashStatus CFlashCmd::ModifySSIDStep(uint32_t adapter, uint32_t* value, int16_t write) {
  // ERASE and WRITE continue an edit already under way; any other state starts a new one.
  switch (m_nState) {
    case FLASH_ERASE: return m_nState = EraseForEdit();
    case FLASH_WRITE: return m_nState = WriteAndVerifyEdit();
    default: break;
  }
  // Saved because StartFieldEdit replaces *value with the IDs found.
  const uint32_t newValue = *value;
  EditTarget target;
  m_nState = StartFieldEdit(adapter, value, Editor::ModifySSID, write, target);
  if (m_nState != FLASH_OK) return m_nState;
  // Without write == 1 the call is a query: the access is closed and *value holds the IDs in the
  // ROM.
  if (write != 1) return m_nState = CloseWith(FLASH_OK);
  field_edits::WriteSubsystemIds({m_pImage.get(), m_nNewBIOSSize}, m_bQupa == 1, target.form, target.chip14,
                                 newValue, true, true);
  // On success the access stays open across calls until EraseForEdit fails or WriteAndVerifyEdit
  // closes it.
  return m_nState = RewriteEditedSums() ? FLASH_ERASE : CloseWith(FLASH_INVALID_IMAGE);
}

FlashStatus CFlashCmd::ModifyBIOSStep(uint32_t adapter, uint32_t* value) {
  switch (m_nState) {
    case FLASH_DECIDE:
      // The refusals are checked in order: an unsupported wide SSID, then a boot-message key on a
      // non-Qupa image. After those, only m_bEditAccepted == 1 leads on to the erase.
      if (m_bSSID16Unsupported == 1) return m_nState = CloseWith(FLASH_UNSUPPORTED);
      if (m_bKeyBootMsg == 1 && m_bQupa != 1) return m_nState = CloseWith(FLASH_UNSUPPORTED);
      return m_nState = m_bEditAccepted == 1 ? FLASH_ERASE : CloseWith(FLASH_UNSUPPORTED);
    case FLASH_ERASE: return m_nState = EraseForEdit();
    case FLASH_WRITE: return m_nState = WriteAndVerifyEdit();
    default: break;
  }
  const uint32_t newValue = *value;
  EditTarget target;
  m_nState = StartFieldEdit(adapter, value, Editor::ModifyBIOS, 1, target);
  if (m_nState != FLASH_OK) return m_nState;
  // Only the IDs whose key entry was accepted are written; the others keep their ROM values.
  if (m_bKeySSID == 1 || m_bKeySVID == 1) {
    field_edits::WriteSubsystemIds({m_pImage.get(), m_nNewBIOSSize}, m_bQupa == 1, target.form, target.chip14,
                                   newValue, m_bKeySSID == 1, m_bKeySVID == 1);
  }
  if (m_bKeyPartNumber == 1) PatchPartNumber();
  // The boot message is patched only on Qupa images; a non-Qupa image with that key is refused at
  // FLASH_DECIDE.
  if (m_bKeyBootMsg == 1 && m_bQupa == 1) PatchBootMessage();
  if (!RewriteEditedSums()) return m_nState = CloseWith(FLASH_INVALID_IMAGE);
  const bool anyKey = m_bKeySSID == 1 || m_bKeySVID == 1 || m_bKeyPartNumber == 1 || m_bKeyBootMsg == 1;
  // With no key entry there is nothing to write, so the edit closes with FLASH_OK and skips the
  // decision.
  return m_nState = anyKey ? FLASH_DECIDE : CloseWith(FLASH_OK);
}

}  // namespace flash
