/*
 * Drives a parallel flash or EEPROM seen through the adapter's ROM window. Commands go out as a
 * three-cycle unlock sequence to logical addresses 0x5555 and 0x2AAA, and each address and byte
 * passes through line maps built for the current attempt, so the same command suits straight and
 * alternative wiring. Data reads and writes in Read, Write, BlankLength and the write loops use
 * window offsets and bytes as they are. ReadID, BulkErase and Write each rebuild the maps first,
 * so a changed attempt takes effect. The erase and write loops share retry_count and stop once it
 * passes retry.
 */
#include "flash/drivers/CParallel.h"

#include <algorithm>

#include "flash/drivers/FlashErrors.h"

namespace flash {
namespace {

// The alternative wiring: the logical bit that data line k and address line
// k carry.
constexpr std::array<uint8_t, 8> kDataLine = {0x01, 0x02, 0x04, 0x10, 0x20, 0x40, 0x80, 0x08};
constexpr std::array<uint16_t, 16> kAddressLine = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                                                   0x0080, 0x1000, 0x4000, 0x2000, 0x0001, 0x0100,
                                                   0x8000, 0x0400, 0x0800, 0x0200};

constexpr uint16_t kUnlock1 = 0x5555;
constexpr uint16_t kUnlock2 = 0x2AAA;
constexpr uint8_t kIdEntry = 0x90;
constexpr uint8_t kIdExit = 0xF0;
constexpr uint8_t kProgram = 0xA0;
constexpr uint8_t kEraseSetup = 0x80;
constexpr uint8_t kChipErase = 0x10;

constexpr uint32_t kIdSettleMs = 10;
constexpr uint32_t kEraseSettleMs = 500;
constexpr uint32_t kErasePollMs = 50;
constexpr uint32_t kEraseTimeoutSeconds = 6;
constexpr uint32_t kProgramTimeoutSeconds = 1;

}  // namespace

// Builds the maps for the default attempt 0, the identity, so Command works before any settings
// are handed over.
CParallel::CParallel() { BuildLineMaps(); }

CParallel::~CParallel() = default;

void CParallel::BuildLineMaps() {
  for (uint32_t i = 0; i < 256; ++i) {
    // Attempt 0 gives identity maps, with the high map holding the byte shifted into bits 8-15.
    if (attempt == 0) {
      data_out_map[i] = data_in_map[i] = static_cast<uint8_t>(i);
      addr_low_map[i] = static_cast<uint16_t>(i);
      addr_high_map[i] = static_cast<uint16_t>(i << 8);
      continue;
    }
    // For the alternative wiring, data_out_map turns a logical byte into levels on the data lines
    // and data_in_map turns line levels back; the two are inverse. The address maps do the same
    // for the low and high address bytes, each giving a 16-line pattern.
    uint8_t out = 0, in = 0;
    for (uint32_t k = 0; k < kDataLine.size(); ++k) {
      if (i & kDataLine[k]) out |= static_cast<uint8_t>(1u << k);
      if (i & (1u << k)) in |= kDataLine[k];
    }
    uint16_t low = 0, high = 0;
    for (uint32_t k = 0; k < kAddressLine.size(); ++k) {
      if (i & kAddressLine[k]) low |= static_cast<uint16_t>(1u << k);
      if ((i << 8) & kAddressLine[k]) high |= static_cast<uint16_t>(1u << k);
    }
    data_out_map[i] = out;
    data_in_map[i] = in;
    addr_low_map[i] = low;
    addr_high_map[i] = high;
  }
}

uint32_t CParallel::LineAddress(uint16_t address) const {
  // With identity maps, 0x2AAA becomes 0x2A00 | 0xAA.
  return addr_high_map[address >> 8] | addr_low_map[address & 0xFF];
}

void CParallel::Command(uint16_t address, uint8_t value) {
  flash->WriteRomByte(LineAddress(address), data_out_map[value]);
}

void CParallel::Unlocked(uint8_t command) {
  Command(kUnlock1, 0xAA);
  Command(kUnlock2, 0x55);
  Command(kUnlock1, command);
}

// The part answers only what the ROM window reaches; a larger part is served
// in its lower part.
uint32_t CParallel::ReachableSize() const { return std::min(rom_size, COsDepend::kApertureSize); }

uint16_t CParallel::ReadID() {
  if (!flash->IsRomMapped()) return 0xFFFF;
  // The maps are rebuilt from the current attempt, so a caller that changes attempt between reads
  // gets the new wiring.
  BuildLineMaps();
  Unlocked(kIdEntry);
  flash->Delay(delay_ms + kIdSettleMs);
  // The manufacturer and device bytes come from logical addresses 0 and 1 and are mapped back to
  // logical bit order before packing.
  const uint8_t manufacturer = data_in_map[flash->ReadRomByte(LineAddress(0))];
  const uint8_t device = data_in_map[flash->ReadRomByte(LineAddress(1))];
  Unlocked(kIdExit);
  flash->Delay(delay_ms + kIdSettleMs);
  return static_cast<uint16_t>(device << 8 | manufacturer);
}

// Chip erase, then the wait until the part answers its ID again.
bool CParallel::ChipErase() {
  // The ID read before the erase is the reference. The loop below ends when ReadID matches it
  // again, polling every 50 ms under the 6-second timeout.
  const uint16_t reference = ReadID();
  if (delay_ms != 0) flash->Delay(delay_ms);
  Unlocked(kEraseSetup);
  Unlocked(kChipErase);
  flash->Delay(delay_ms + kEraseSettleMs);
  flash->SetTimeout(kEraseTimeoutSeconds);
  while (ReadID() != reference) {
    if (flash->IsTimedOut()) {
      flash->DebugPrint(1, "bulk erase not completed\n");
      return false;
    }
    flash->Delay(kErasePollMs);
  }
  return true;
}

uint32_t CParallel::BlankLength() {
  const uint32_t size = ReachableSize();
  for (uint32_t i = 0; i < size; ++i) {
    if (flash->ReadRomByte(i) != 0xFF) return i;
  }
  // Only the reachable bytes are checked, yet a clean scan reports rom_size, so a part larger than
  // the window counts as wholly blank.
  return rom_size;
}

uint32_t CParallel::BulkErase() {
  if (!flash->IsRomMapped()) {
    flash->last_error = FLASH_ERR_NO_ROM_WINDOW;
    return 0;
  }
  BuildLineMaps();
  retry_count = 0;
  uint32_t blank = 0;
  while (retry_count <= retry) {
    flash->last_error = FLASH_ERR_NOT_BLANK;
    // The chip-erase command is sent only when both sec_size and erase_size are zero; otherwise
    // each pass just checks whether the part is already blank.
    if (sec_size == 0 && erase_size == 0 && !ChipErase()) {
      flash->last_error = FLASH_ERR_ERASE_ROM_BUSY;
      blank = 0;
      ++retry_count;
      continue;
    }
    blank = BlankLength();
    // Up to retry + 1 passes run. A failed pass leaves last_error at not blank or erase busy, and
    // the result is the blank length of the last pass.
    if (blank >= rom_size) {
      flash->last_error = FLASH_ERR_NONE;
      break;
    }
    ++retry_count;
  }
  return blank;
}

uint32_t CParallel::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  // The check subtracts rather than adds so offset + length cannot wrap. An out-of-range request
  // reads nothing and answers 0.
  if (offset > ReachableSize() || length > ReachableSize() - offset) return 0;
  flash->ReadRomBlock(offset, buffer, length);
  return length;
}

uint32_t CParallel::Write(const uint8_t* data, uint32_t offset, uint32_t length) {
  // last_error starts as a verify error and is cleared only when every byte was written, so a
  // range or alignment failure leaves it set.
  flash->last_error = FLASH_ERR_VERIFY;
  BuildLineMaps();
  retry_count = 0;
  uint32_t done = 0;
  if (offset <= ReachableSize() && length <= ReachableSize() - offset) {
    if (sec_size == 0) {
      done = WriteBytes(data, offset, length);
    } else if (offset % sec_size != 0 || length % sec_size != 0) {
      flash->DebugPrint(1, "address not aligned to sector boundary\n");
      return 0;
    } else {
      done = WritePages(data, offset, length);
    }
  }
  if (done < length) {
    flash->DebugPrint(1, "write failed at 0x%05X\n", offset + done);
  } else {
    flash->last_error = FLASH_ERR_NONE;
  }
  return done;
}

// A null source writes 0xFF to every byte.
uint8_t CParallel::DataByte(const uint8_t* data, uint32_t i) { return data != nullptr ? data[i] : 0xFF; }

uint32_t CParallel::WriteBytes(const uint8_t* data, uint32_t offset, uint32_t length) {
  uint32_t i = 0;
  while (i < length) {
    const uint8_t wanted = DataByte(data, i);
    // Bytes already holding the wanted value are skipped without a program cycle.
    if (flash->ReadRomByte(offset + i) == wanted) {
      ++i;
      continue;
    }
    Unlocked(kProgram);
    flash->WriteRomByte(offset + i, wanted);
    if (delay_ms != 0) flash->Delay(delay_ms);
    flash->SetTimeout(kProgramTimeoutSeconds);
    // The read-back is polled until it matches or the 1-second timeout ends. A failed byte is
    // tried again and counts against retry for the whole write.
    bool programmed = flash->ReadRomByte(offset + i) == wanted;
    while (!programmed && !flash->IsTimedOut()) programmed = flash->ReadRomByte(offset + i) == wanted;
    if (programmed) {
      ++i;
    } else if (++retry_count > retry) {
      break;
    }
  }
  return i;
}

void CParallel::Pause() {
  // The pause is delay_ms reads of port 0x3B4 rather than a timed delay.
  for (uint32_t i = 0; i < delay_ms; ++i) flash->ReadPort3B4();
}

// Leading bytes of the page that read back as wanted.
uint32_t CParallel::PageMatch(const uint8_t* data, uint32_t offset, uint32_t done) {
  uint32_t j = 0;
  while (j < sec_size && flash->ReadRomByte(offset + done + j) == DataByte(data, done + j)) ++j;
  return j;
}

uint32_t CParallel::WritePages(const uint8_t* data, uint32_t offset, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    // One program command precedes the whole page, whose bytes then follow with a pause after each
    // write.
    Unlocked(kProgram);
    Pause();
    for (uint32_t j = 0; j < sec_size; ++j) {
      flash->WriteRomByte(offset + done + j, DataByte(data, done + j));
      Pause();
    }
    flash->SetTimeout(kProgramTimeoutSeconds);
    // The part starts its write cycle only once its byte-load window has
    // closed; until then it reads its old contents, which match a page that
    // is rewritten unchanged. The first read-back waits the window out.
    uint32_t matched = 0;
    do {
      flash->Delay(1);
      matched = PageMatch(data, offset, done);
    } while (matched < sec_size && !flash->IsTimedOut());
    // A page that does not match in time is written again. Past retry, the result adds only that
    // page's matching leading bytes.
    if (matched == sec_size) {
      done += sec_size;
    } else if (++retry_count > retry) {
      return done + matched;
    }
  }
  return done;
}

}  // namespace flash
