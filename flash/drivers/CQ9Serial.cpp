/*
 * Drives a serial ROM through a SEPROM engine. Two control registers select the command class,
 * opcode and byte count, and a read or write at the ROM window then moves the bytes. Each
 * operation saves both control registers, programs them, triggers with a window access, waits for
 * the busy bit under timeout and restores the saved values. The wiring chooses how the engine is
 * idled and started, how much a failed write enable reports, and whether Read hides a protected
 * top. Program, the erases and SectorErase enable writing first and check the write-in-progress
 * and write-enable bits through PollStatus.
 */
#include "flash/drivers/CQ9Serial.h"

#include <algorithm>
#include <cstring>

#include "flash/drivers/FlashErrors.h"
#include "flash/drivers/SepromEngine.h"

namespace flash {
namespace {

using namespace seprom;

// Start of what a block protection of 1 hides from Read.
constexpr uint32_t kProtectedQuarter = 0x18000;
// BulkEraseSTM25P handles parts above 64 KiB separately when block protection is set.
constexpr uint32_t kLargeRom = 0x10000;

// The chip's own engine, its control registers in the register window.
constexpr SepromWiring kChipWiring = {
    .name = "CQ9Serial",
    .idle_writes_window = true,
    .start_reads_port_3b4 = false,
    .program_status_detail = true,
    .protection_hides_top = true,
};

}  // namespace

// Without a wiring the chip's own engine is assumed; CPontilSerial passes its bridge wiring to the
// other constructor.
CQ9Serial::CQ9Serial() : CQ9Serial(kChipWiring) {}

CQ9Serial::CQ9Serial(const SepromWiring& wiring) : wiring_(wiring) {}

CQ9Serial::~CQ9Serial() = default;

// These four are virtual so a subclass can reach the same registers another way; every step below
// goes through them.
uint32_t CQ9Serial::RdSepromCntl1() { return flash->ReadReg(kControl1); }
uint32_t CQ9Serial::RdSepromCntl2() { return flash->ReadReg(kControl2); }
void CQ9Serial::WrSepromCntl1(uint32_t value) { flash->WriteReg(kControl1, value); }
void CQ9Serial::WrSepromCntl2(uint32_t value) { flash->WriteReg(kControl2, value); }

void CQ9Serial::Fail(int32_t code, const char* message) {
  flash->DebugPrint(1, "%s", message);
  flash->last_error = code;
}

// The wait ends silently on timeout, so callers read the busy bit again to learn the outcome.
void CQ9Serial::BusyWait() {
  flash->SetTimeout(static_cast<uint32_t>(timeout));
  while ((RdSepromCntl1() & kBusy) != 0 && !flash->IsTimedOut()) {
  }
}

int CQ9Serial::ExeCommand(uint32_t commandClass, uint32_t opcode) {
  flash->DebugPrint(1, "%s::ExeCommand(%X,%X) begins\n", wiring_.name, commandClass, opcode);
  const uint32_t c1 = RdSepromCntl1();
  const uint32_t c2 = RdSepromCntl2();
  // Except for a write-status data byte, the engine is first put in run with no command class and
  // the window is touched before the command is loaded.
  if (commandClass != kClassDataByte || opcode != kWriteStatus) {
    WrSepromCntl1((c1 & kKept) | kRun);
    flash->ReadRomByte(0);
    if (wiring_.idle_writes_window) flash->WriteRomByte(0, 0);
  }
  WrSepromCntl1((c1 & kKept) | commandClass | kRun);
  // The opcode sits in bits 16 and up of control 2, beside the kept bits.
  WrSepromCntl2((c2 & kOpcodeKept) | opcode << 16);
  RdSepromCntl2();
  if (wiring_.start_reads_port_3b4) flash->ReadPort3B4();
  // The write to window byte 0 starts the command. The saved control values are put back even when
  // the wait timed out.
  flash->WriteRomByte(0, 0);
  BusyWait();
  WrSepromCntl2(c2);
  WrSepromCntl1(c1);
  const uint32_t busy = RdSepromCntl1() & kBusy;
  flash->DebugPrint(1, "%s::ExeCommand() %X ends\n", wiring_.name, busy);
  // The result is 1 when the engine is no longer busy and 0 after a timeout.
  return busy == 0 ? 1 : 0;
}

// Reads the status through window byte 0 until the bits under mask equal value, re-arming the
// status class after each miss. With mask 0 the first read matches, so PollStatus(0, 0) is a
// single status read. On timeout the last status is returned and callers test its bits.
uint32_t CQ9Serial::PollStatus(uint32_t value, uint32_t mask) {
  flash->DebugPrint(1, "CQ9Serial::PollStatus(%X,%X) begins\n", value, mask);
  const uint32_t c1 = RdSepromCntl1();
  const uint32_t c2 = RdSepromCntl2();
  flash->ReadRomByte(0);
  const uint32_t status_class = (c1 & kKept) | kRun | kClassStatus;
  WrSepromCntl1(status_class);
  WrSepromCntl2((c2 & kOpcodeKept) | kReadStatus << 16);
  RdSepromCntl2();
  flash->SetTimeout(static_cast<uint32_t>(timeout));
  uint32_t status = 0;
  for (;;) {
    status = flash->ReadRomByte(0);
    if ((status & mask) == (value & mask) || flash->IsTimedOut()) break;
    WrSepromCntl1(status_class);
    RdSepromCntl1();
  }
  WrSepromCntl1(c1);
  WrSepromCntl2(c2);
  RdSepromCntl2();
  flash->DebugPrint(1, "CQ9Serial::PollStatus() %X ends\n", status);
  return status;
}

int CQ9Serial::WriteEnable(bool statusDetail) {
  if (!ExeCommand(kClassCommand, kWriteEnableOp)) {
    Fail(FLASH_ERR_WREN_ENGINE_BUSY, "timeout polling ASIC idle after write enable\n");
    return 0;
  }
  // Waits for write enable set and write in progress clear. A status still busy is a ROM timeout.
  // One idle but without the latch stores its status in last_error_address only when statusDetail
  // is set.
  const uint32_t status = PollStatus(kWel, kWip | kWel);
  if ((status & kWip) != 0) {
    Fail(FLASH_ERR_WREN_ROM_BUSY, "timeout polling ROM idle after write enable\n");
    return 0;
  }
  if ((status & kWel) == 0) {
    if (statusDetail) {
      flash->DebugPrint(1, "write enable not set (status = %02xh)\n", status);
      flash->last_error_address = status;
    } else {
      flash->DebugPrint(1, "write enable not set\n");
    }
    flash->last_error = FLASH_ERR_WREN_NOT_SET;
    return 0;
  }
  return 1;
}

int CQ9Serial::WriteDisable() {
  if (!ExeCommand(kClassWriteDisable, kWriteDisableOp)) {
    Fail(FLASH_ERR_WRDI_ENGINE_BUSY, "ASIC not idle after write disable\n");
    return 0;
  }
  // Both write in progress and write enable must read clear.
  const uint32_t status = PollStatus(0, kWip | kWel);
  if ((status & kWip) != 0) {
    Fail(FLASH_ERR_WRDI_ROM_BUSY, "ROM not idle after write disable\n");
    return 0;
  }
  if ((status & kWel) != 0) {
    Fail(FLASH_ERR_WREN_NOT_RESET, "write enable not reset\n");
    return 0;
  }
  return 1;
}

int CQ9Serial::WriteStatusRegister(uint32_t value) {
  flash->DebugPrint(1, "CQ9Serial::WriteStatusRegister(%X) begins\n", value);
  // The write needs write enable; a failed enable returns 0 with its error already set.
  if (!WriteEnable(true)) return 0;
  const uint32_t c1 = RdSepromCntl1();
  const uint32_t c2 = RdSepromCntl2();
  WrSepromCntl1((c1 & kKept) | kRun | kClassDataByte);
  WrSepromCntl2((c2 & kOpcodeKept) | kWriteStatus << 16);
  RdSepromCntl2();
  // The status value travels as the data byte written to window byte 0.
  flash->WriteRomByte(0, static_cast<uint8_t>(value));
  BusyWait();
  WrSepromCntl2(c2);
  WrSepromCntl1(c1);
  if (!WriteDisable()) return 0;
  // If the written value carries the write-enable bit, the latch is set again after the closing
  // write disable.
  if ((value & kWel) != 0) WriteEnable(true);
  flash->DebugPrint(1, "CQ9Serial::WriteStatusRegister %X ends\n", value);
  return 1;
}

int CQ9Serial::ReadStatusRegister() { return static_cast<int>(PollStatus(0, 0) & 0xFF); }

// Takes bits 2 and 3 of the status, so status 0x0C gives 3 and 0x04 gives 1.
int CQ9Serial::GetBlockProtect() { return (ReadStatusRegister() >> 2) & 3; }

int CQ9Serial::Unprotect() {
  // Nothing is written when protection is already off; otherwise the status is zeroed and read
  // again.
  if (GetBlockProtect() == 0) return 1;
  WriteStatusRegister(0);
  return GetBlockProtect() == 0 ? 1 : 0;
}

uint32_t CQ9Serial::Verify(const uint8_t* data, uint32_t offset, uint32_t length) {
  flash->ReadRomByte(0);
  uint32_t n = 0;
  while (n < length && flash->ReadRomByte(offset + n) == (data != nullptr ? data[n] : 0xFF)) ++n;
  return n;
}

int CQ9Serial::WriteBlock(const uint8_t* source, uint32_t offset, uint32_t length, uint32_t control1) {
  const uint32_t c1 = RdSepromCntl1();
  // control1 brings the run mode and byte count, and the kept bits of the current value are merged
  // in.
  WrSepromCntl1(control1 | (c1 & kKept));
  RdSepromCntl1();
  flash->WriteRomBlock(offset, source, length);
  RdSepromCntl1();
  // The extra delay runs only when delay is above 1.
  if (delay > 1) flash->Delay(delay);
  BusyWait();
  WrSepromCntl1(c1);
  return (RdSepromCntl1() & kBusy) == 0 ? 1 : 0;
}

uint32_t CQ9Serial::Program(const uint8_t* data, uint32_t offset, uint32_t length) {
  timeout = kShortTimeout;
  attempts = 0;
  uint32_t page = page_size;
  uint32_t control = kRun | kPageMode;
  // A page size below 2 means byte mode: one byte per block and no page-mode bit.
  if (page < 2) {
    page = 1;
    control = kRun;
  }
  uint32_t done = 0;
  while (done < length) {
    flash->last_error = FLASH_ERR_NONE;
    uint32_t verified = 0;
    if (WriteEnable(wiring_.program_status_detail)) {
      const uint32_t pos = offset + done;
      // Up to the next page boundary, and never past the range.
      const uint32_t chunk = std::min(page - pos % page, length - done);
      // The count less one goes in bits 16 and up of control 1. With page 256, offset 0x1F0 and
      // length 0x40, the first block is 16 bytes (up to 0x200, count field 15) and the next is 48.
      if (!WriteBlock(data + done, pos, chunk, control | (chunk - 1) << 16)) {
        Fail(FLASH_ERR_WRITE_ENGINE_BUSY, "ASIC not idle after rom write\n");
      } else if ((PollStatus(0, kWip) & kWip) != 0) {
        Fail(FLASH_ERR_WRITE_ROM_BUSY, "ROM not idle after write\n");
      } else {
        verified = Verify(data + done, pos, chunk);
        // A verified block moves on without counting an attempt. attempts counts failures across
        // the whole program, not per block.
        if (verified >= chunk) {
          done += chunk;
          continue;
        }
        flash->last_error = FLASH_ERR_VERIFY;
        flash->DebugPrint(1, "seprom_cntl1 = %x, addr = %X\n", RdSepromCntl1(), pos);
        for (uint32_t i = 0; i < chunk; ++i) flash->DebugPrint(1, "%02X,%02X   ", data[done + i], flash->ReadRomByte(pos + i));
        flash->DebugPrint(1, "\n");
        flash->DebugPause(1);
        // The first mismatching address, with its wanted and read values, is recorded for the
        // caller.
        flash->last_error_address = pos + verified;
        flash->last_error_written = data[done + verified];
        flash->last_error_read = flash->ReadRomByte(pos + verified);
        flash->DebugPrint(1, "write error at 0x%X, wr[%08X], rd[%08X]\n", flash->last_error_address,
                          flash->last_error_written, flash->last_error_read);
      }
    }
    // Past retry, the result is the bytes done plus the verified part of the failed block.
    if (++attempts > retry) return done + verified;
  }
  // Write disable is tried with the attempts left over, and its failure does not change the count
  // returned.
  while (attempts <= retry) {
    flash->last_error = FLASH_ERR_NONE;
    if (WriteDisable()) break;
    ++attempts;
  }
  return done;
}

// All three part families share one program path.
uint32_t CQ9Serial::WriteAT25F(const uint8_t* data, uint32_t offset, uint32_t length) { return Program(data, offset, length); }
uint32_t CQ9Serial::WriteSTM25P(const uint8_t* data, uint32_t offset, uint32_t length) { return Program(data, offset, length); }
uint32_t CQ9Serial::WriteSST(const uint8_t* data, uint32_t offset, uint32_t length) { return Program(data, offset, length); }

uint32_t CQ9Serial::ChipErase(uint32_t opcode) {
  flash->last_error = FLASH_ERR_NONE;
  timeout = kShortTimeout;
  if (!WriteEnable(true)) return 0;
  if (!ExeCommand(kClassCommand, opcode)) {
    Fail(FLASH_ERR_ERASE_ENGINE_BUSY, "timeout polling ASIC idle after bulk erase\n");
    return 0;
  }
  // Enable and command run under the short timeout and the status wait under the erase timeout,
  // which stays set afterwards.
  timeout = kEraseTimeout;
  if ((PollStatus(0, kWip) & kWip) != 0) {
    Fail(FLASH_ERR_ERASE_ROM_BUSY, "timeout polling ROM idle after bulk erase\n");
    return 0;
  }
  // The whole ROM is checked for 0xFF and the count of leading erased bytes is returned, which is
  // rom_size on success.
  const uint32_t n = Verify(nullptr, 0, rom_size);
  if (n < rom_size) Fail(FLASH_ERR_NOT_BLANK, "data not erased\n");
  return n;
}

int CQ9Serial::SectorErase(uint32_t sector) {
  // The sector index times the sector size gives the byte address.
  const uint32_t address = sector * kStm25pSectorSize;
  int result = 0;
  for (uint32_t attempt = 0; attempt <= retry; ++attempt) {
    flash->last_error = FLASH_ERR_NONE;
    if (!WriteEnable(true)) continue;
    const uint32_t c1 = RdSepromCntl1();
    const uint32_t c2 = RdSepromCntl2();
    WrSepromCntl1((c1 & kKept) | kRun | kAddressed);
    // Address bits 16 to 23 go in bits 24 and up of control 2, and the opcode in bits 16 and up.
    WrSepromCntl2((c2 & kAddressKept) | (address >> 16) << 24 | kSectorErase << 16);
    RdSepromCntl2();
    // The engine takes the low address bits from the window offset written.
    flash->WriteRomByte(address & 0xFFFF, 0);
    BusyWait();
    const uint32_t busy = RdSepromCntl1() & kBusy;
    WrSepromCntl1(c1);
    WrSepromCntl2(c2);
    timeout = kEraseTimeout;
    const uint32_t status = PollStatus(0, kWip);
    // The result is the engine's idle state. The loop returns only when the ROM is idle and write
    // disable worked; otherwise it tries again, and a failed write enable skips straight to the
    // next attempt.
    result = busy == 0 ? 1 : 0;
    if ((status & kWip) == 0 && WriteDisable()) return result;
  }
  return result;
}

uint32_t CQ9Serial::BulkEraseAT25F() {
  uint32_t result = 0;
  // Every one of the retry + 1 passes erases, and the last pass's count is returned.
  for (attempts = 0; attempts <= retry; ++attempts) result = ChipErase(kChipEraseAt25f);
  return result;
}

uint32_t CQ9Serial::BulkEraseSTM25P() {
  uint32_t result = 0;
  for (attempts = 0; attempts <= retry; ++attempts) {
    const int protect = GetBlockProtect();
    if (protect != 0) {
      // With block protection set, no chip erase is sent. Above 64 KiB only level 1 is handled:
      // sectors 0 to 2 are erased, and a part blank up to its last sector is reported as rom_size.
      if (rom_size > kLargeRom) {
        if (protect != 1) return 0;
        for (uint32_t sector = 0; sector < 3; ++sector) SectorErase(sector);
        const uint32_t n = Verify(nullptr, 0, rom_size);
        if (n < rom_size - kStm25pSectorSize) {
          Fail(FLASH_ERR_NOT_BLANK, "data not erased\n");
          return n;
        }
        return rom_size;
      }
      // Smaller parts erase sectors 0 and 1 and must then be blank throughout.
      for (uint32_t sector = 0; sector < 2; ++sector) SectorErase(sector);
      const uint32_t n = Verify(nullptr, 0, rom_size);
      if (n < rom_size) Fail(FLASH_ERR_NOT_BLANK, "data not erased\n");
      return n;
    }
    // Unprotected parts get a chip erase, repeated until all of rom_size reads erased.
    result = ChipErase(kChipEraseStm25p);
    if (result == rom_size) return result;
  }
  return result;
}

uint32_t CQ9Serial::BulkEraseSST() {
  uint32_t result = 0;
  for (attempts = 0; attempts <= retry; ++attempts) {
    flash->last_error = FLASH_ERR_NONE;
    // Set block-protect bits are cleared first: enable write status, then a write status through
    // ExeCommand, whose trigger writes 0 to window byte 0, the byte WriteStatusRegister uses to
    // carry its value.
    if ((PollStatus(0, 0) & kBlockProtect) != 0) {
      if (!ExeCommand(kClassCommand, kEnableWriteStatus)) {
        Fail(FLASH_ERR_STATUS_TIMEOUT, "timeout polling ASIC idle after EWSR\n");
        continue;
      }
      if (!ExeCommand(kClassDataByte, kWriteStatus)) {
        Fail(FLASH_ERR_STATUS_TIMEOUT, "timeout polling ASIC idle after WRSR\n");
        continue;
      }
      if ((PollStatus(0, 0) & kBlockProtect) != 0) {
        Fail(FLASH_ERR_PROTECTED, "cannot disable block protection\n");
        continue;
      }
    }
    // Every pass that gets this far erases, also after a success, and the last result is returned.
    result = ChipErase(kChipEraseSst);
  }
  return result;
}

uint32_t CQ9Serial::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  // The sum is widened to 64 bits so offset + length cannot wrap; a range past rom_size reads
  // nothing.
  if (uint64_t{offset} + length > rom_size) return 0;
  const uint32_t limit = wiring_.protection_hides_top && GetBlockProtect() == 1 ? kProtectedQuarter : rom_size;
  // Bytes at or past the limit read as 0xFF. With protection level 1 on the chip's own wiring,
  // offset 0x17F00 and length 0x200 read 0x100 bytes and fill 0x100 with 0xFF, and length is
  // returned.
  const uint32_t visible = offset < limit ? std::min(length, limit - offset) : 0;
  flash->ReadRomBlock(offset, buffer, visible);
  std::memset(buffer + visible, 0xFF, length - visible);
  return length;
}

}  // namespace flash
